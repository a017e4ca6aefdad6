#include "StateBlob.h"

namespace pelloran
{

std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    // The wrapper: a 4-byte magic, the text's length, the text (getXmlFromBinary checks both
    // numbers again and reads at most this much of it, up to the first zero byte).
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto* text = static_cast<const char*> (data) + 8;

    if (storedLength > 0 && ! juce::CharPointer_UTF8::isValidString (text, juce::jmin (sizeInBytes - 8, storedLength)))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

} // namespace pelloran
