#include "StateBlob.h"
#include "XmlReaderWalk.h"

#include <cctype>
#include <cstring>
#include <string>

namespace pelloran
{
namespace
{
// Our own state nests two elements, with no children under the inner one. The reader recurses
// once per level: a few thousand levels overflow a 1 MB stack, as a host's restore thread may have.
constexpr int maxNesting = 16;

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF). JUCE's own test
// lets overlong forms through, and its reader decodes them: an overlong '<' or '&' would pass
// the byte checks below and still be markup to JUCE.
bool isStrictUtf8 (const char* text, int length)
{
    const auto* s = reinterpret_cast<const unsigned char*> (text);

    for (int i = 0; i < length;)
    {
        const unsigned lead = s[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const int extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;
        if (extra == 0 || i + extra >= length)
            return false;

        const unsigned low = lead == 0xe0 ? 0xa0u : lead == 0xf0 ? 0x90u : 0x80u;
        const unsigned high = lead == 0xed ? 0x9fu : lead == 0xf4 ? 0x8fu : 0xbfu;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;

        for (int k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xc0) != 0x80)
                return false;

        i += extra + 1;
    }

    return true;
}

// A character reference that runs into something other than ';' makes JUCE's reader step over
// that character, even the text's end ("&#x" at the end reads past it). Well-formed XML has
// '&' only in front of a reference closed by ';', and JUCE writes only the predefined names
// and numeric ones.
bool hasMalformedReference (const char* text, int length)
{
    for (int i = 0; i < length; ++i)
    {
        if (text[i] != '&')
            continue;

        int j = i + 1;
        if (j < length && text[j] == '#')
        {
            const bool hex = ++j < length && (text[j] == 'x' || text[j] == 'X');
            if (hex)
                ++j;

            const int digitsStart = j;
            while (j < length && (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[j]) >= 0
                                      : (text[j] >= '0' && text[j] <= '9')))
                ++j;

            if (j == digitsStart || j - digitsStart > 8)
                return true;
        }
        else
        {
            // Only the five predefined names: others would be looked up in the text's own DTD.
            std::string name;
            for (; j < length && std::isalpha ((unsigned char) text[j]); ++j)
                name += (char) std::tolower ((unsigned char) text[j]);

            if (name != "amp" && name != "quot" && name != "apos" && name != "lt" && name != "gt")
                return true;
        }

        if (j >= length || text[j] != ';')
            return true;
    }

    return false;
}

bool hasTooManyAttributesOrReferences (const char* text, int length)
{
    int references = 0, attributes = 0;
    for (int i = 0; i < length; ++i)
    {
        references += text[i] == '&';
        attributes += text[i] == '=';
    }
    return references > maxStateReferences || attributes > maxStateAttributes;
}
} // namespace

std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    // The wrapper: a 4-byte magic, the text's length, the text (getXmlFromBinary checks both
    // numbers again and reads at most this much of it, up to the first zero byte).
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxStateBlobBytes)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto* text = static_cast<const char*> (data) + 8;
    const int available = juce::jmin (sizeInBytes - 8, storedLength);

    if (available > 0)
    {
        const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) available));
        const int length = zero != nullptr ? (int) (zero - text) : available;

        if (hasTooManyAttributesOrReferences (text, length) || ! isStrictUtf8 (text, length)
             || hasMalformedReference (text, length) || walkXmlAsJuceReads (text, length, maxNesting) != XmlReaderWalk::returns)
            return {};
    }

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

std::unique_ptr<juce::XmlElement> readStateTree (const void* data, int sizeInBytes)
{
    auto xml = readStateBlob (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName ("STATE"))
        return {};
    return xml;
}

} // namespace pelloran
