// The tokens XMLParser hands to scripts through an XMLTag: each kind with its text, the
// attributes as a fresh Object, decoded references, the statuses of malformed input
// (never an exception), the white-space option, and the null checks of the natives.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

// Every test reads its tokens through one shared tag, m_tag, which each getNext call fills again.
// A token's fields must therefore be read before the next call, while parsers are made anew for
// each source.
class XMLTokenStreamTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        m_tag = newInternal(abcblock::Api::vantor_xml_XMLTag::classIndex);
    }
    Atom newInternal(uint32_t classIndex) {
        return keep(constructBlockClass(toplevel, ClassBlock::Api, classIndex, {})->toAtom());
    }
    // The white-space choice is handed over once, in startParse, and holds for every token read
    // from the parser this returns.
    Atom parser(const char* source, bool ignoreWhite = false) {
        const Atom made = newInternal(abcblock::Api::vantor_xml_XMLParser::classIndex);
        call(made, "startParse", {text(source), boolToAtom(ignoreWhite)});
        return made;
    }
    int32_t next(Atom from) { return core->toInt32(call(from, "getNext", {m_tag})); }
    // "type:value" per token, "/" after an empty tag's value, then the final status.
    std::vector<std::string> tokens(const char* source, bool ignoreWhite = false) {
        const Atom from = parser(source, ignoreWhite);
        std::vector<std::string> out;
        int32_t status;
        // Status 0 means the tag holds a new token; any other status ends the loop and becomes the
        // last entry. So "<a>t</a>" gives "1:a", "3:t", "1:/a" and then "-1", and a source that
        // breaks off lists its good tokens before the error.
        while ((status = next(from)) == 0) {
            std::string token =
                std::to_string(core->toInt32(get(m_tag, "type"))) + ":" + textOf(get(m_tag, "value"));
            // The comparison is with the true atom itself, so a merely truthy value would not add
            // the slash.
            if (get(m_tag, "empty") == kTrueAtom) token += "/";
            out.push_back(token);
        }
        out.push_back(std::to_string(status));
        return out;
    }
    Atom m_tag = kUndefinedAtom;
};

using Tokens = std::vector<std::string>;

TEST_F(XMLTokenStreamTest, EachKindOfTokenCarriesItsText) {
    struct Case {
        const char* source;
        Tokens expected;
    };
    // The slash of an end tag belongs to its value ("/a"), while that of "<a/>" comes from the
    // empty flag. CDATA keeps "&lt;" undecoded. In plain text "&#65;" and "&#x42;" become A and B,
    // but an unknown name, a capital X, 65536 and a lone ampersand stay as written. The ">" inside
    // the DOCTYPE's brackets does not end that token.
    const Case cases[] = {
        {"<a b='1' c=\"2\"/>", {"1:a/", "-1"}},
        {"<a>t</a>", {"1:a", "3:t", "1:/a", "-1"}},
        {"<![CDATA[a&lt;<b>]]>", {"4:a&lt;<b>", "-1"}},
        {"<?target data?>", {"7:target data", "-1"}},
        {"<!-- note -->", {"8: note ", "-1"}},
        {"<!DOCTYPE r [<!ENTITY e \"<v>\">]>x", {"10:<!DOCTYPE r [<!ENTITY e \"<v>\">]>", "3:x", "-1"}},
        {"<?XML version='1.0'?>", {"13:XML version='1.0'", "-1"}},
        {"a &lt; b &amp;&zz; &#65;&#x42;&#X43;&#65536;&", {"3:a < b &&zz; AB&#X43;&#65536;&", "-1"}},
        {"<n&amp;m/>", {"1:n&m/", "-1"}},
        {"<1a/>", {"1:1a/", "-1"}},
        {"", {"-1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.source), c.expected) << c.source;
}

TEST_F(XMLTokenStreamTest, MalformedInputAnswersAStatusAndLeavesTheTagAsItWas) {
    struct Case {
        const char* source;
        Tokens expected;
    };
    // The first case shows that a complete token before the fault is still delivered. Status -6
    // covers a missing name, a missing or unquoted value and a tag that never closes; -8 covers a
    // value that contains "<" or lacks its end quote.
    const Case cases[] = {
        {"<a><![CDATA[x", {"1:a", "-2"}},
        {"<?xml version", {"-3"}},
        {"<!DOCTYPE a [<b>", {"-4"}},
        {"<!-- x", {"-5"}},
        {"<a b=1>", {"-6"}},
        {"<a b>", {"-6"}},
        {"<a", {"-6"}},
        {"<>", {"-6"}},
        {"<a =\"1\">", {"-6"}},
        {"<a b='<'>", {"-8"}},
        {"<a b='1", {"-8"}},
        {"<?pi", {"-11"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.source), c.expected) << c.source;

    // The complete tag comes first so that the failing call has a name and an attribute it could
    // overwrite; both must still be readable after the -5.
    const Atom from = parser("<k v='1'/><!-- open");
    EXPECT_EQ(next(from), 0);
    EXPECT_EQ(next(from), -5);
    EXPECT_EQ(textOf(get(m_tag, "value")), "k");
    EXPECT_EQ(textOf(get(get(m_tag, "attrs"), "v")), "1");
    EXPECT_EQ(next(from), -5);  // the position stays where the scan stopped
}

TEST_F(XMLTokenStreamTest, AttributesArriveAsAFreshObjectOrNull) {
    const Atom from = parser("<a b='1' c='x&amp;y' b='2'><c/>");
    EXPECT_TRUE(isUndefinedAtom(get(m_tag, "attrs")));
    EXPECT_EQ(next(from), 0);
    const Atom first = get(m_tag, "attrs");
    // The source gives b twice: the name is listed once and the later value, 2, wins.
    EXPECT_EQ(forInNames(first), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(textOf(get(first, "b")), "2");
    EXPECT_EQ(textOf(get(first, "c")), "x&y");
    EXPECT_EQ(next(from), 0);
    // A tag without attributes resets the property to null, so nothing of the previous tag shows
    // through. Before the first token it was undefined.
    EXPECT_TRUE(isNullAtom(get(m_tag, "attrs")));

    set(m_tag, "attrs", intToAtom(7));
    set(m_tag, "type", intToAtom(99));
    // The tag's properties take what a script writes, without conversion: attrs accepts an
    // integer.
    EXPECT_EQ(get(m_tag, "attrs"), intToAtom(7));
    EXPECT_EQ(core->toInt32(get(m_tag, "type")), 99);
}

TEST_F(XMLTokenStreamTest, IgnoringWhiteSkipsOnlyLeadingWhiteSpace) {
    // Text made only of white space yields no token at all. Text with other characters loses just
    // its leading part, so " text " becomes "text " with the trailing blank kept.
    EXPECT_EQ(tokens("<a>  \n\t</a>", true), (Tokens{"1:a", "1:/a", "-1"}));
    EXPECT_EQ(tokens(" text <b/>", true), (Tokens{"3:text ", "1:b/", "-1"}));
    EXPECT_EQ(tokens("<a>  </a>", false), (Tokens{"1:a", "3:  ", "1:/a", "-1"}));
    EXPECT_EQ(tokens("   ", true), (Tokens{"-1"}));
}

TEST_F(XMLTokenStreamTest, ANulEndsTheSourceOnlyUnderTheOldCompatibilityLevel) {
    // The units are passed with an explicit count of nine, since a C string would already end at
    // the NUL.
    const char16_t units[] = {u'<', u'a', u'/', u'>', 0, u'<', u'b', u'/', u'>'};
    const Atom source = keep(core->newStringUTF16(units, 9)->toAtom());
    // Version 1 stops at the NUL and reads only the first tag; version 12 reads the tag, the NUL
    // as text and the second tag, three tokens.
    for (const auto& [version, tokensRead] : {std::pair{1, 1}, std::pair{12, 3}}) {  // the NUL is a text
        runAsContentVersion(version);
        const Atom from = newInternal(abcblock::Api::vantor_xml_XMLParser::classIndex);
        call(from, "startParse", {source, kFalseAtom});
        int read = 0;
        while (next(from) == 0) ++read;
        EXPECT_EQ(read, tokensRead) << "content version " << version;
    }
}

TEST_F(XMLTokenStreamTest, NullArgumentsAndAnUnstartedParserAreRefused) {
    const Atom unstarted = newInternal(abcblock::Api::vantor_xml_XMLParser::classIndex);
    struct Case {
        std::function<void()> body;
        const char* parameter;
    };
    // The last case relies on the first: a startParse refused for its null source must leave the
    // parser unstarted, so that getNext on it is refused too. The strings only label failures.
    const Case cases[] = {
        {[&] {
             call(unstarted, "startParse", {kNullObjectAtom, kFalseAtom});
         },
         "source"},
        {[&] { call(parser("<a/>"), "getNext", {kNullObjectAtom}); }, "tag"},
        {[&] { call(unstarted, "getNext", {m_tag}); }, "parser"},
    };
    for (const Case& c : cases) {
        const Raised error = raised(c.body);
        EXPECT_EQ(error.errorId, ErrorId::NullPointer) << c.parameter;
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << c.parameter;
    }
}

}  // namespace
}  // namespace Quenvar
