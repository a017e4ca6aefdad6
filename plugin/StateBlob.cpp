#include "StateBlob.h"

#include <cstring>

namespace pelloran
{
namespace
{
// JUCE's XML reader loops for ever on a processing instruction followed by text inside an
// element ("<STATE><?x?>a</STATE>"). A state of ours holds none but the leading declaration.
bool hasInnerProcessingInstruction (const char* text, int length)
{
    for (int i = 1; i + 1 < length; ++i)
        if (text[i] == '<' && text[i + 1] == '?')
            return true;

    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    // The wrapper: a 4-byte magic, the text's length, the text (getXmlFromBinary checks both
    // numbers again and reads at most this much of it, up to the first zero byte).
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto* text = static_cast<const char*> (data) + 8;
    const int available = juce::jmin (sizeInBytes - 8, storedLength);

    if (available > 0)
    {
        const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) available));
        const int length = zero != nullptr ? (int) (zero - text) : available;

        if (! juce::CharPointer_UTF8::isValidString (text, length) || hasInnerProcessingInstruction (text, length))
            return {};
    }

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

} // namespace pelloran
