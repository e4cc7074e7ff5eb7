/*
 * Exercises the binary state container in both directions, from XML to bytes with encode and back
 * with decode, then the two steps that ready a state for use: decodeState, which checks the root
 * tag, and prepareParameterChildren, which repairs and completes the parameter entries. Blocks are
 * mostly built by hand with container, so that the magic, the declared length and the text can
 * each be wrong on their own. Refusal shows as a null pointer. Two tests also compare accepted
 * input with what JUCE's getXmlFromBinary makes of the same bytes.
 */
#include "state/StateFormat.h"
#include "tests/state/StateTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using statetest::container;

std::unique_ptr<juce::XmlElement> decode (const juce::MemoryBlock& block)
{
    return stateformat::decode (block.getData(), block.getSize());
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
// The length and magic cases are damaged forms of this text. It is accepted unchanged further
// down, which shows that the damage is what gets refused.
const std::string plain = declaration + "<VESKA_STATE a=\"1\"><PARAM id=\"odDrive\" value=\"0.25\"/></VESKA_STATE>";

TEST (StateFormat, RefusesDamagedContainers)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // Eight bytes are the magic and a length of 0, with no text and no closing NUL.
    juce::MemoryBlock tooShort ("VC2!\0\0\0\0", 8);
    auto wrongMagic = container (plain);
    static_cast<char*> (wrongMagic.getData())[2] = '3';
    // One element more than maxDepth, with every tag closed, so that depth is the only thing
    // wrong.
    std::string deep = declaration;
    for (int i = 0; i < stateformat::maxDepth + 1; ++i)
        deep += "<a>";
    for (int i = 0; i < stateformat::maxDepth + 1; ++i)
        deep += "</a>";

    // container takes a negative length to mean the text's own, so 0xffffffff is passed instead
    // and becomes -1 when it is cast to int. The byte sequences sit at the edges of UTF-8: e0 80
    // af is a long form of '/', ed a0 80 is U+D800, and f4 90 80 80 is U+110000. The same limit
    // appears as a reference, since 1114112 is 0x110000, one past the last code point.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "header only", tooShort },
        { "wrong magic", wrongMagic },
        { "length 0", container (plain, 0) },
        { "negative length", container (plain, 0xffffffffLL) },
        { "length cuts the text", container (plain, (juce::int64) plain.size() - 5) },
        { "no root", container (declaration) },
        { "lone lead byte", container (declaration + "<V a=\"\xc3\"/>") },
        { "overlong form", container (declaration + "<V a=\"\xe0\x80\xaf\"/>") },
        { "surrogate", container (declaration + "<V a=\"\xed\xa0\x80\"/>") },
        { "beyond U+10FFFF", container (declaration + "<V a=\"\xf4\x90\x80\x80\"/>") },
        { "stray continuation", container (declaration + "<V a=\"\x80\"/>") },
        { "processing instruction in content", container ("<V> <?a?>x</V>") },
        { "processing instruction after child", container ("<V><P id=\"a\"/><?x?></V>") },
        { "unterminated comment", container ("<V><!-- </V>") },
        { "doctype", container ("<!DOCTYPE V [<!ENTITY e \"x\">]><V a=\"&e;\"/>") },
        { "cdata", container ("<V><![CDATA[x]]></V>") },
        { "text content", container ("<V>text</V>") },
        { "unknown entity", container ("<V a=\"&nbsp;\"/>") },
        { "character reference 0", container ("<V a=\"&#0;\"/>") },
        { "surrogate reference", container ("<V a=\"&#xD800;\"/>") },
        { "reference beyond U+10FFFF", container ("<V a=\"&#1114112;\"/>") },
        { "unterminated reference", container ("<V a=\"&#x41\"/>") },
        { "unquoted attribute", container ("<V a=1/>") },
        { "attributes without space", container ("<V a=\"1\"b=\"2\"/>") },
        { "repeated attribute", container ("<V><P id=\"odDrive\" value=\"0.1\" value=\"nan\"/></V>") },
        { "'<' in attribute", container ("<V a=\"<\"/>") },
        { "control character in attribute", container ("<V a=\"\x01\"/>") },
        { "mismatched end tag", container ("<V><P></Q></V>") },
        { "two roots", container ("<V/><W/>") },
        { "unclosed root", container ("<V><P/>") },
        { "too deep", container (deep) },
        { "other encoding", container ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><V/>") },
        { "'?>' inside declaration", container ("<?xml version=\"?>\"?><V/>") },
    };
    for (const auto& c : cases)
        EXPECT_EQ (decode (c.bytes), nullptr) << c.name;

    // Random bodies behind a valid header never decode and never crash.
    juce::Random random (20261221);
    // The seed is fixed, so each run tries the same 200 bodies and the printed index is enough to
    // find a failing one again.
    for (int i = 0; i < 200; ++i)
    {
        std::string body ((size_t) random.nextInt (300), ' ');
        for (auto& ch : body)
            ch = (char) random.nextInt (256);
        // Every other body starts inside an attribute value, so that random bytes get past the
        // first tag instead of failing at once.
        if (i % 2 == 0)
            body = "<V a=\"" + body;
        EXPECT_EQ (decode (container (body)), nullptr) << i;
    }
}

TEST (StateFormat, ReadsWhatTheFrameworkWrites)
{
    juce::XmlElement xml ("VESKA_STATE");
    xml.setAttribute ("cab_IRid", "Cabs/Brit & \"Green\" <4x12>.wav");
    // The last three characters take two, three and four bytes in UTF-8.
    xml.setAttribute ("note", juce::String::fromUTF8 ("line\nbreak\ttab \xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xb8"));
    // Control characters are written as numeric character references.
    xml.setAttribute ("control", juce::String ("bell\a esc\x1b[31m \x01\x1f\x7f"));
    auto* child = xml.createNewChildElement ("PARAM");
    child->setAttribute ("id", "odDrive");
    child->setAttribute ("value", 0.25);
    juce::MemoryBlock block;
    stateformat::encode (xml, block);

    auto decoded = decode (block);
    ASSERT_NE (decoded, nullptr);
    // With false the order of attributes has to match too.
    EXPECT_TRUE (decoded->isEquivalentTo (&xml, false));

    auto viaFramework = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (viaFramework, nullptr);
    EXPECT_TRUE (decoded->isEquivalentTo (viaFramework.get(), false));
}

TEST (StateFormat, AcceptsPlainDocumentsTheFrameworkReadsAlike)
{
    // The last text puts comments before, inside and after the root, spaces around '=', both quote
    // forms and a CRLF. The value of b must come out as "&AB".
    const std::string cases[] = {
        plain,
        "<VESKA_STATE/>",
        "  <!-- before --><VESKA_STATE a = '1' b=\"&amp;&#65;&#x42;\"><!-- inside -->\r\n <PARAM id=\"x\"/></VESKA_STATE>"
        "<!-- after -->\n",
    };
    for (const auto& text : cases)
    {
        const auto block = container (text);
        auto decoded = decode (block);
        ASSERT_NE (decoded, nullptr) << text;
        auto viaFramework = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (viaFramework, nullptr) << text;
        EXPECT_TRUE (decoded->isEquivalentTo (viaFramework.get(), false)) << text;
    }
}

// The declared length is only an upper bound. In the second case the NUL and "<junk" add 1 + 5 = 6
// bytes, so the length takes them in, and only stopping at the NUL makes the text a valid
// document.
TEST (StateFormat, ReadsOnlyTheBytesPresent)
{
    // A length larger than the data: the text present is the document.
    auto longer = decode (container (plain, (juce::int64) plain.size() + 1000));
    ASSERT_NE (longer, nullptr);
    EXPECT_EQ (longer->getChildByName ("PARAM")->getStringAttribute ("value"), "0.25");

    // A NUL inside the declared text ends it, as it ends the framework's C string.
    EXPECT_NE (decode (container (plain + std::string (1, '\0') + "<junk", (juce::int64) plain.size() + 6)), nullptr);
}

TEST (StateFormat, StateRootTagIgnoresLetterCase)
{
    const auto lower = container (declaration + "<veska_state x=\"1\"/>");
    auto state = stateformat::decodeState (lower.getData(), lower.getSize());
    ASSERT_NE (state, nullptr);
    // A root in other letter case is not just accepted but renamed, so later code can rely on the
    // exact tag.
    EXPECT_EQ (state->getTagName(), "VESKA_STATE");

    const auto other = container (declaration + "<OTHER_STATE/>");
    EXPECT_EQ (stateformat::decodeState (other.getData(), other.getSize()), nullptr);
}

TEST (StateFormat, PreparesParameterChildren)
{
    auto processor = statetest::freshProcessor();
    juce::XmlElement state ("VESKA_STATE");
    struct Case
    {
        const char* id;
        const char* value;
        const char* expected; // nullptr: the value is removed
    };
    // Values that are not finite lose their attribute, finite ones are brought into the
    // parameter's range (7 becomes 1.0, -40 becomes -12.0), and one already in range keeps its
    // text. An id that is no parameter is left alone, even with "nan".
    const Case cases[] = {
        { "odDrive", "nan", nullptr },    { "odTone", "inf", nullptr },    { "odLevel", "-inf", nullptr },
        { "gain_1", "7", "1.0" },         { "volume_1", "-40", "-12.0" },  { "tunerPitch", "441.5", "441.5" },
        { "unknownId", "nan", "nan" },
    };
    for (const auto& c : cases)
    {
        auto* child = state.createNewChildElement ("PARAM");
        child->setAttribute ("id", c.id);
        child->setAttribute ("value", c.value);
    }
    // Changed beforehand to show that a child added for a missing parameter carries the current
    // value.
    processor->apvts.getParameter ("reverbLevel")->setValueNotifyingHost (0.7f);
    stateformat::prepareParameterChildren (state, processor->apvts);
    // Six of the seven cases name real parameters, so 85 - 6 = 79 children are added, which makes
    // 86.
    ASSERT_EQ (state.getNumChildElements(), (int) std::size (cases) + 85 - 6) << "the missing ones are added";
    EXPECT_EQ (state.getChildByAttribute ("id", "reverbLevel")->getStringAttribute ("value").getFloatValue(), 0.7f);
    // Children that were already there keep their places and the added ones follow, so index i
    // still belongs to case i.
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto* child = state.getChildElement (i);
        if (c.expected == nullptr)
            EXPECT_FALSE (child->hasAttribute ("value")) << c.id;
        else
            EXPECT_EQ (child->getStringAttribute ("value"), c.expected) << c.id;
    }
}
} // namespace
