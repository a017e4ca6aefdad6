#include "XmlReaderWalk.h"

#include <cstring>

namespace pelloran
{
namespace
{
// The reader's own steps (XmlDocument::parseDocumentElement and what it calls), with a depth
// count where it recurses and nothing built. Every byte of markup is ASCII, and UTF-8 never
// puts an ASCII byte inside a longer character, so byte positions serve for its characters.
// Where it would ask the locale about a non-ASCII character (a blank? a letter?) the walk stops,
// except in element content: there a character it took for a blank would lead it, after its
// roll-back, to the same next element, or into the endless loop the walk reports.
class Walk
{
public:
    Walk (const char* text, int length) : s (text), n (length) {}

    XmlReaderWalk run (int maxDepth)
    {
        if (n <= 0)
            return XmlReaderWalk::returns;   // nothing to parse

        // The header: skipping blanks already skips a finished "<?xml ...?>"; an unfinished one
        // is a malformed header, and the reader stops.
        skipBlanks (false);
        if (startsWith ("<?xml"))
            return ambiguous ? XmlReaderWalk::unknown : XmlReaderWalk::returns;

        if (startsWith ("<!DOCTYPE"))
        {
            i += 9;
            for (int open = 1; open > 0;)
            {
                const char c = readNextChar();
                if (outOfData)
                    return XmlReaderWalk::returns;   // malformed DTD
                open += c == '<' ? 1 : c == '>' ? -1 : 0;
            }
        }

        int depth = readTag() == Tag::open ? 1 : 0;
        if (ambiguous)
            return XmlReaderWalk::unknown;
        if (depth > maxDepth)
            return XmlReaderWalk::tooDeep;

        // Once out of data, every level of the reader's loop breaks at once.
        while (depth > 0 && ! outOfData)
        {
            const auto step = readChild();
            if (ambiguous)
                return XmlReaderWalk::unknown;

            switch (step)
            {
                case Child::next: break;
                case Child::up: --depth; break;
                case Child::down:
                    if (++depth > maxDepth)
                        return XmlReaderWalk::tooDeep;
                    break;
                case Child::stuck: return XmlReaderWalk::neverReturns;
            }
        }

        return XmlReaderWalk::returns;
    }

private:
    enum class Tag { none, leaf, open };           // no element; one without children read; one whose children come next
    enum class Child { next, up, down, stuck };    // one pass of XmlDocument::readChildElements' loop

    char at (int k) const { return i + k < n ? s[i + k] : 0; }
    bool startsWith (const char* literal) const
    {
        const auto length = std::strlen (literal);
        return i + (int) length <= n && std::memcmp (s + i, literal, length) == 0;
    }

    int find (const char* literal) const
    {
        const auto length = (int) std::strlen (literal);
        for (int k = i; k + length <= n; ++k)
            if (std::memcmp (s + k, literal, (size_t) length) == 0)
                return k;
        return -1;
    }

    static bool isBlank (char c) { return c == ' ' || (c >= 9 && c <= 13); }
    static bool isNonAscii (char c) { return (unsigned char) c >= 0x80; }
    static bool isIdentifier (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    // One whole character, as the reader's readNextChar; zero at the end, where it stays.
    char readNextChar()
    {
        if (i >= n)
        {
            outOfData = true;
            return 0;
        }
        const char c = s[i];
        do
            ++i;
        while (i < n && (s[i] & 0xc0) == 0x80);
        return c;
    }

    // XmlDocument::skipNextWhiteSpace: blanks, comments and processing instructions.
    void skipBlanks (bool inContent)
    {
        for (;;)
        {
            while (i < n && isBlank (s[i]))
                ++i;

            if (! inContent && isNonAscii (at (0)))
                ambiguous = true;

            if (i >= n)
            {
                outOfData = true;
                return;
            }

            if (at (0) == '<' && (startsWith ("<!--") || at (1) == '?'))
            {
                const bool comment = at (1) == '!';
                i += comment ? 4 : 2;
                const int end = find (comment ? "-->" : "?>");
                if (end < 0)
                {
                    outOfData = true;
                    return;
                }
                i = end + (comment ? 3 : 2);
                continue;
            }

            return;
        }
    }

    void skipName()
    {
        while (isIdentifier (at (0)))
            ++i;
        if (isNonAscii (at (0)))
            ambiguous = true;
    }

    // The caller has checked that each '&' starts a known reference that ends at its ';'. Without
    // one the reader is out of data, and every level it is in ends: the walk goes to the end, so
    // that none of its loops comes back to the same '&'.
    void skipReference()
    {
        const int end = find (";");
        if (end < 0)
        {
            outOfData = true;
            i = n;
        }
        else
            i = end + 1;
    }

    // XmlDocument::readQuotedString.
    void skipQuoted()
    {
        const char quote = s[i++];
        while (i < n)
        {
            if (s[i] == quote)
            {
                ++i;
                return;
            }
            if (s[i] == '&')
                skipReference();
            else
                while (i < n && s[i] != quote && s[i] != '&')
                    ++i;
        }
        outOfData = true;
    }

    // XmlDocument::readNextElement up to where it reads the children.
    Tag readTag()
    {
        skipBlanks (false);
        if (outOfData || at (0) != '<')
            return Tag::none;

        ++i;
        if (! isIdentifier (at (0)))
        {
            skipBlanks (false);   // a blank between '<' and the name is let through
            if (! isIdentifier (at (0)))
            {
                ambiguous = ambiguous || isNonAscii (at (0));
                return Tag::none;
            }
        }
        skipName();

        for (;;)
        {
            skipBlanks (false);
            const char c = at (0);

            if (c == '/' && at (1) == '>')
            {
                i += 2;
                return Tag::leaf;
            }
            if (c == '>')
            {
                ++i;
                return Tag::open;
            }
            if (! isIdentifier (c))
            {
                ambiguous = ambiguous || isNonAscii (c);
                return Tag::leaf;   // an error, but the element made so far stays and the parent goes on
            }

            skipName();
            skipBlanks (false);
            if (readNextChar() != '=')
                return Tag::leaf;
            skipBlanks (false);
            if (at (0) != '"' && at (0) != '\'')
                return Tag::leaf;
            skipQuoted();
        }
    }

    Child readChild()
    {
        const int before = i;
        skipBlanks (true);
        if (outOfData)
            return Child::up;

        if (at (0) == '<')
        {
            if (at (1) == '/')
            {
                const int close = find (">");
                if (close >= 0)
                    i = close + 1;
                return Child::up;
            }

            if (startsWith ("<![CDATA["))
            {
                i += 9;
                const int end = find ("]]>");
                if (end < 0)
                    outOfData = true;
                else
                    i = end + 3;
                return Child::next;
            }

            switch (readTag())
            {
                case Tag::none: return Child::up;
                case Tag::leaf: return Child::next;
                case Tag::open: return Child::down;
            }
        }

        // Text: the reader goes back to before the blanks and reads up to the next '<' that
        // starts no comment. A processing instruction it skipped above stops it right there, and
        // reading nothing, it comes back here for ever.
        i = before;
        for (;;)
        {
            if (startsWith ("<!--"))
            {
                i += 4;
                const int end = find ("-->");
                if (end < 0)
                {
                    outOfData = true;
                    return Child::up;
                }
                i = end + 3;
                continue;
            }
            if (at (0) == '<')
                break;
            if (i >= n)
            {
                outOfData = true;
                return Child::up;
            }

            if (s[i] == '&')
                skipReference();
            else
                while (i < n && s[i] != '<' && s[i] != '&')
                    ++i;
        }

        return i == before ? Child::stuck : Child::next;
    }

    const char* const s;
    const int n;
    int i = 0;
    bool outOfData = false;
    bool ambiguous = false;
};
} // namespace

XmlReaderWalk walkXmlAsJuceReads (const char* text, int length, int maxDepth)
{
    return Walk (text, length).run (maxDepth);
}

} // namespace pelloran
