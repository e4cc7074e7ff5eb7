#include "state/StateFormat.h"

#include "state/PresetFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

namespace stateformat
{
namespace
{
bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isAsciiLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Names are kept to ASCII, a subset of what the framework's parser takes as one name.
bool isNameStart (char c) noexcept { return isAsciiLetter (c) || c == '_' || c == ':'; }
bool isNameChar (char c) noexcept { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

// The grammar accepted, a strict subset of XML 1.0 that every document the framework writes from a value tree
// falls into:
//   document  = space* declaration? misc* element misc*
//   misc      = space | comment
//   element   = "<" name (space+ attribute)* space* ("/>" | ">" (misc | element)* "</" name space* ">")
//   attribute = name space* "=" space* quoted value (no '<', no raw control characters, '&' only in a known
//               reference)
// Text content, CDATA, DOCTYPE and processing instructions other than the leading declaration are refused.
class PlainXmlScanner
{
public:
    PlainXmlScanner (const char* text, size_t length) noexcept : p (text), end (text + length) {}

    bool document() noexcept
    {
        skipSpace();
        if (startsWith ("<?xml") && p + 5 < end && isSpace (p[5]) && ! declaration())
            return false;
        if (! misc())
            return false;
        if (! atStartTag())
            return false;
        if (! elementTree())
            return false;
        return misc() && p == end;
    }

private:
    bool startsWith (std::string_view s) const noexcept
    {
        return (size_t) (end - p) >= s.size() && std::memcmp (p, s.data(), s.size()) == 0;
    }

    bool skipSpace() noexcept
    {
        const auto* start = p;
        while (p < end && isSpace (*p))
            ++p;
        return p != start;
    }

    bool atStartTag() const noexcept { return end - p >= 2 && p[0] == '<' && isNameStart (p[1]); }

    std::string_view name() noexcept
    {
        const auto* start = p;
        if (p < end && isNameStart (*p))
            while (p < end && isNameChar (*p))
                ++p;
        return { start, (size_t) (p - start) };
    }

    // The '=' between an attribute's name and its value, with the space around it.
    bool equalsSign() noexcept
    {
        skipSpace();
        if (p == end || *p != '=')
            return false;
        ++p;
        skipSpace();
        return true;
    }

    // Space and comments.
    bool misc() noexcept
    {
        for (;;)
        {
            skipSpace();
            if (! startsWith ("<!--"))
                return true;
            if (! comment())
                return false;
        }
    }

    bool comment() noexcept
    {
        p += 4;
        for (; end - p >= 3; ++p)
            if (p[0] == '-' && p[1] == '-' && p[2] == '>')
            {
                p += 3;
                return true;
            }
        return false;
    }

    // "<?xml" followed by plain attributes: the framework skips the declaration up to the first "?>", so its
    // values may hold nothing that could end it early, and the encoding must be UTF-8.
    bool declaration() noexcept
    {
        p += 5;
        for (;;)
        {
            const bool spaced = skipSpace();
            if (startsWith ("?>"))
            {
                p += 2;
                return true;
            }
            const auto attributeName = name();
            if (! spaced || attributeName.empty() || ! equalsSign())
                return false;
            if (p == end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            const auto* valueStart = p;
            while (p < end && (isAsciiLetter (*p) || isDigit (*p) || *p == '.' || *p == '-' || *p == '_'))
                ++p;
            if (p == end || *p != quote)
                return false;
            const std::string_view value (valueStart, (size_t) (p - valueStart));
            ++p;
            if (attributeName == "encoding" && ! juce::String (value.data(), value.size()).equalsIgnoreCase ("UTF-8"))
                return false;
        }
    }

    // "&" at p: one of the five named references or a character reference of a character a text can hold.
    bool reference() noexcept
    {
        ++p;
        for (const char* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (startsWith (named))
            {
                p += std::strlen (named);
                return true;
            }
        if (p == end || *p != '#')
            return false;
        ++p;
        const bool hex = p < end && *p == 'x';
        if (hex)
            ++p;
        long code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            if (digits == (hex ? 6 : 7) || ! (hex ? isHexDigit (*p) : isDigit (*p)))
                return false;
            code = code * (hex ? 16 : 10) + (isDigit (*p) ? *p - '0' : (*p | 0x20) - 'a' + 10);
        }
        if (p == end || digits == 0)
            return false;
        ++p;
        // The framework writes every character it does not print as such as a reference, control characters
        // included; only what no text can hold (NUL, a surrogate, beyond U+10FFFF) is refused.
        return code >= 1 && code <= 0x10FFFF && ! (code >= 0xD800 && code <= 0xDFFF);
    }

    bool attributeValue() noexcept
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        while (p < end && *p != quote)
        {
            const auto c = (unsigned char) *p;
            if (c == '<' || (c < 0x20 && ! isSpace ((char) c)))
                return false;
            if (c == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++p;
            }
        }
        if (p == end)
            return false;
        ++p;
        return true;
    }

    // At "<" name: the start tag and its attributes; false when malformed, else `selfClosing` tells whether it
    // also ended the element.
    bool startTag (std::string_view& tagName, bool& selfClosing) noexcept
    {
        ++p;
        tagName = name();
        // Names seen so far: a repeated attribute is no XML, and readers would disagree on which one counts.
        std::string_view names[maxAttributesPerElement];
        for (int attributes = 0;; ++attributes)
        {
            const bool spaced = skipSpace();
            if (startsWith ("/>"))
            {
                p += 2;
                selfClosing = true;
                return true;
            }
            if (p < end && *p == '>')
            {
                ++p;
                selfClosing = false;
                return true;
            }
            if (! spaced || attributes == maxAttributesPerElement)
                return false;
            const auto attributeName = name();
            if (attributeName.empty() || std::find (names, names + attributes, attributeName) != names + attributes)
                return false;
            names[attributes] = attributeName;
            if (! equalsSign() || ! attributeValue())
                return false;
        }
    }

    // The root element and everything inside it, without recursion.
    bool elementTree() noexcept
    {
        std::string_view open[maxDepth];
        int depth = 0;

        for (;;)
        {
            std::string_view tagName;
            bool selfClosing = false;
            if (! startTag (tagName, selfClosing))
                return false;
            if (! selfClosing)
            {
                if (depth == maxDepth)
                    return false;
                open[depth++] = tagName;
            }
            if (depth == 0)
                return true;

            // Content of the innermost open element up to the next start tag.
            for (;;)
            {
                if (! misc() || p == end)
                    return false;
                if (atStartTag())
                    break;
                if (! startsWith ("</"))
                    return false;
                p += 2;
                if (name() != open[depth - 1])
                    return false;
                skipSpace();
                if (p == end || *p != '>')
                    return false;
                ++p;
                if (--depth == 0)
                    return true;
            }
        }
    }

    const char* p;
    const char* const end;
};
} // namespace

void encode (const juce::XmlElement& xml, juce::MemoryBlock& destination)
{
    juce::AudioProcessor::copyXmlToBinary (xml, destination);
}

bool isValidUtf8 (const char* text, size_t length) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < length)
    {
        const unsigned c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        unsigned low = 0x80, high = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0; // no overlong forms
            if (c == 0xED)
                high = 0x9F; // no surrogates
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            extra = 3;
            if (c == 0xF0)
                low = 0x90;
            if (c == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        }
        else
            return false;

        if (length - i <= extra)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

bool isPlainXmlDocument (const char* text, size_t length) noexcept
{
    return PlainXmlScanner (text, length).document();
}

std::unique_ptr<juce::XmlElement> decode (const void* data, size_t size)
{
    if (data == nullptr || size < 9)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return {};
    const auto declared = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared <= 0)
        return {};

    const auto* text = bytes + 8;
    auto length = juce::jmin ((size_t) declared, size - 8);
    // The framework reads the text as a C string: a NUL ends it.
    if (const auto* nul = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (nul - text);
    if (length == 0 || length > maxTextBytes || ! isValidUtf8 (text, length) || ! isPlainXmlDocument (text, length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}

bool readContainerFile (const juce::File& file, juce::MemoryBlock& data)
{
    return statefiles::readRegularFileStart (file, (juce::int64) maxContainerBytes, data);
}

size_t containerExtent (const void* data, size_t size) noexcept
{
    if (data == nullptr || size < 9)
        return size;
    const auto declared = (juce::int32) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    return declared > 0 ? juce::jmin (size, 8 + (size_t) declared + 1) : size;
}

std::unique_ptr<juce::XmlElement> decodeState (const void* data, size_t size)
{
    auto xml = decode (data, size);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootTag))
        return {};
    xml->setTagName (rootTag);
    return xml;
}

juce::String currentValueText (juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
{
    const auto* raw = parameters.getRawParameterValue (id);
    return raw != nullptr ? juce::String (raw->load()) : juce::String();
}

void prepareParameterChildren (juce::XmlElement& state, juce::AudioProcessorValueTreeState& parameters)
{
    std::set<juce::String> present;
    for (auto* child : state.getChildIterator())
    {
        // The parameter state takes only children of exactly this type.
        if (child->getTagName() != "PARAM")
            continue;
        const auto id = child->getStringAttribute ("id");
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;
        present.insert (id);
        if (! child->hasAttribute ("value"))
            continue;
        // The same reading of the text as the parameter state's own.
        const auto value = child->getStringAttribute ("value").getDoubleValue();
        const auto& range = parameter->getNormalisableRange();
        if (! std::isfinite (value))
            child->removeAttribute ("value");
        else if (value < range.start || value > range.end)
            child->setAttribute ("value", juce::jlimit ((double) range.start, (double) range.end, value));
    }

    for (auto* p : parameters.processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (const auto id = parameter->getParameterID(); present.count (id) == 0)
            {
                auto* child = state.createNewChildElement ("PARAM");
                child->setAttribute ("id", id);
                child->setAttribute ("value", currentValueText (parameters, id));
            }
}
} // namespace stateformat
