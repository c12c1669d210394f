// The E4X node tree as the parser builds it and the writer prints it: round trips with
// pretty printing on and off, references, namespaces and prefixes, malformed text with
// its error, and the tree operations the E4X methods are built from. The writer's
// output is checked by an independent XML reader (xmllint) for well-formedness and, in
// canonical form, against the input.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include <unistd.h>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "vm/builtins/xml/E4XNode.h"
#include "vm/builtins/xml/E4XScanner.h"
#include "vm/builtins/xml/E4XTreeBuilder.h"
#include "vm/builtins/xml/E4XWriter.h"
#include "vm/core/ErrorId.h"
#include "vm/core/ErrorMessageTable.h"

namespace Quenvar {
namespace {

// Exercises the XML node tree from both ends: text goes through the builder into nodes, the writer
// turns nodes back into text, and the tests compare strings, node fields or the error raised. The
// fixture's helpers read one shared settings object at the moment they are called, so a test
// changes a flag first and then parses or prints. Parsing normally yields a wrapper element, from
// which a helper takes the single child and clears its parent. Where xmllint is installed, printed
// text is also passed to it through a temporary file, so that builder and writer cannot merely
// agree with each other on a mistake.
class E4XTreeTest : public BuiltinWorldTest {
protected:
    // Messages carry the core's own templates, as with a debugger attached.
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        // The hook captures the fixture and reads core when an error is raised, not when the hook
        // is installed. The table in MalformedTextRaisesItsError relies on the exact text it
        // builds, such as "Error #1091: " followed by the template.
        host->errorMessages = [this](int32_t errorId) -> String* {
            String* text =
                core->findErrorText(errorId, ErrorMessageTable::entries(), ErrorMessageTable::kMessageCount,
                                    ErrorMessageTable::textsOf(0));
            const std::string prefix = "Error #" + std::to_string(errorId) + ": ";
            return core->concatStrings(core->newStringLatin1(prefix.c_str()), text);
        };
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, so it is cleared before the base class takes
        // its own state down.
        host->errorMessages = nullptr;
        BuiltinWorldTest::TearDown();
    }

    String* string(const std::string& utf8) {
        // The length is passed explicitly, so a NUL inside the text does not cut it short here;
        // ANulEndsTheTextOnlyUnderTheOldCompatibilityLevel needs that.
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size()));
    }
    Namespace* publicNs() { return core->findPublicNamespace(); }
    // The wrapper element of `text`, as XML conversions parse it.
    E4XNode* parseWrapped(const std::string& text) {
        // The first publicNs() is the default namespace for the parse, and passing one is what
        // yields a wrapper. WithoutADefaultNamespaceTheFirstNodeIsTheRoot passes null in that
        // place and gets the root node itself.
        return E4XTreeBuilder::build(core, toplevel, string(text), publicNs(), settings, publicNs());
    }
    // The single node of `text`, detached from the wrapper.
    E4XNode* parse(const std::string& text) {
        E4XNode* wrapper = parseWrapped(text);
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a node. A failed count is recorded and the code goes on, hence the
        // null check below.
        EXPECT_EQ(wrapper->numChildren(), 1u) << text;
        E4XNode* node = wrapper->childAt(0);
        if (node) node->setParent(nullptr);
        return node;
    }
    // Settings are read at each call, so one tree can be printed several ways by changing flags
    // between calls, without parsing again.
    std::string print(const E4XNode* node) {
        return utf8Of(E4XWriter::toXMLString(core, node, settings, publicNs()));
    }
    // This differs from print() for simple content: "<a>x<!--c-->y</a>" gives "xy" here, while an
    // element holding other elements gives its markup.
    std::string valueOf(const E4XNode* node) {
        return utf8Of(E4XWriter::toString(core, node, settings, publicNs()));
    }
    std::string utf8Of(const String* text) {
        std::string out;
        // A null string skips the loop and gives "". Each 16-bit unit is encoded by itself into
        // one to three bytes.
        for (int32_t i = 0; text && i < text->length(); ++i) {
            const char16_t unit = text->charAt(i);
            if (unit < 0x80) {
                out += char(unit);
            } else if (unit < 0x800) {
                // The two-byte form covers 0x80 to 0x7FF. For 0xA0 the lead byte is 0xC0 | 2 =
                // 0xC2 and the next is 0x80 | 0x20 = 0xA0, the pair the &nbsp; rows expect.
                out += char(0xC0 | (unit >> 6));
                out += char(0x80 | (unit & 0x3F));
            } else {
                // The three-byte form takes the rest, up to 0xFFFF, which becomes EF BF BF as in
                // the &#65535; row of the reference cases.
                out += char(0xE0 | (unit >> 12));
                out += char(0x80 | ((unit >> 6) & 0x3F));
                out += char(0x80 | (unit & 0x3F));
            }
        }
        return out;
    }
    // A null prefix becomes the undefined atom, meaning that no prefix has been chosen. The writer
    // then has to reuse or make one, which several namespace tests depend on.
    Namespace* namespaceOf(const char* prefix, const char* uri) {
        return core->newNamespaceFromAtoms(
            prefix ? stringToAtom(core->internStringLatin1(prefix)) : kUndefinedAtom,
            stringToAtom(core->internStringLatin1(uri)), Namespace::kPublic);
    }

    // GoogleTest builds a new fixture object for each test, so changes made here do not carry over
    // to the next test. Within a test they stay until set again. By default pretty printing is on,
    // and blank text, comments and processing instructions are dropped.
    E4XSettings settings;
};

// ----- an independent reader

// Runs xmllint over `xml`; answers its canonical form, or "" when the text is not
// well-formed XML with namespaces.
std::string canonicalByXmllint(const std::string& xml, bool dropBlankText = false) {
    // mkstemp writes the chosen name into this array in place, so it has to be a writable array
    // and not a pointer to a literal.
    char path[] = "/tmp/e4x-tree-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    {
        // The inner scope closes the stream, which flushes the text to disk before the command
        // below opens the file.
        std::ofstream out(path, std::ios::binary);
        out << xml;
    }
    // Canonical form puts attributes and declarations in a fixed order, writes "<b/>" as a start
    // and end tag and turns CDATA into escaped text. Differences of spelling between input and
    // output therefore vanish, and differences of content remain.
    const std::string command =
        std::string("xmllint --nonet --c14n ") + (dropBlankText ? "--noblanks " : "") + path + " 2>/dev/null";
    std::string canonical;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) canonical.append(buffer, n);
        // pclose waits for xmllint and gives its exit status. After a failure any partial output
        // is thrown away, so callers can read "" as a rejection.
        if (pclose(pipe) != 0) canonical.clear();
    }
    std::remove(path);
    close(fd);
    return canonical;
}

// Whether xmllint reads `xml` as well-formed XML with namespaces.
bool wellFormedByXmllint(const std::string& xml) {
    const std::string path = "/tmp/e4x-tree-" + std::to_string(getpid()) + ".xml";
    {
        std::ofstream out(path, std::ios::binary);
        out << xml;
    }
    // The result is 0 only when the shell ran and xmllint accepted the text. A missing xmllint
    // would look the same as malformed text, which is why callers ask xmllintPresent() first.
    const bool wellFormed = std::system(("xmllint --nonet --noout " + path + " 2>/dev/null").c_str()) == 0;
    std::remove(path.c_str());
    return wellFormed;
}

bool xmllintPresent() {
    return std::system("xmllint --version >/dev/null 2>&1") == 0;
}

// ----- round trips

struct RoundTrip {
    // Input is parsed under the default settings for the two expected strings, so blank text and
    // the spaces around other text are already gone from both.
    const char* input;
    // Expected output with pretty printing on and an indent of two spaces per level.
    const char* pretty;
    // Expected output with pretty printing off, and also with it on but a negative indent.
    const char* compact;
};

// Rows show what the tree does not keep as written: single quotes become double, &#9; in an
// attribute comes back as &#x9;, and the XML declaration and DOCTYPE disappear. A ">" is escaped
// in text but left alone in an attribute value. CDATA is kept as CDATA.
const RoundTrip kRoundTrips[] = {
    {"<a>text</a>", "<a>text</a>", "<a>text</a>"},
    {"<a><b/><c>x</c></a>", "<a>\n  <b/>\n  <c>x</c>\n</a>", "<a><b/><c>x</c></a>"},
    {"<a><b><c/></b></a>", "<a>\n  <b>\n    <c/>\n  </b>\n</a>", "<a><b><c/></b></a>"},
    {"<a>t<b/>u</a>", "<a>\n  t\n  <b/>\n  u\n</a>", "<a>t<b/>u</a>"},
    {"<a x='1' y=\"2\"/>", "<a x=\"1\" y=\"2\"/>", "<a x=\"1\" y=\"2\"/>"},
    {"<a v=\"&quot;&#9;&gt;&lt;&amp;\"/>", "<a v=\"&quot;&#x9;>&lt;&amp;\"/>",
     "<a v=\"&quot;&#x9;>&lt;&amp;\"/>"},
    {"<a>&lt;&#97;&gt;&amp;</a>", "<a>&lt;a&gt;&amp;</a>", "<a>&lt;a&gt;&amp;</a>"},
    {"<a><![CDATA[<x>&]]></a>", "<a><![CDATA[<x>&]]></a>", "<a><![CDATA[<x>&]]></a>"},
    {"<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]><a/>", "<a/>", "<a/>"},
    {"<a>\n  <b> x </b>\n</a>", "<a>\n  <b>x</b>\n</a>", "<a><b>x</b></a>"},
    {"<p:a xmlns:p=\"urn:u\"><p:b q:c=\"1\" xmlns:q=\"urn:v\"/></p:a>",
     "<p:a xmlns:p=\"urn:u\">\n  <p:b q:c=\"1\" xmlns:q=\"urn:v\"/>\n</p:a>",
     "<p:a xmlns:p=\"urn:u\"><p:b q:c=\"1\" xmlns:q=\"urn:v\"/></p:a>"},
    {"<a xmlns=\"urn:u\"><b/></a>", "<a xmlns=\"urn:u\">\n  <b/>\n</a>", "<a xmlns=\"urn:u\"><b/></a>"},
    {"<a>\xC3\xA9&nbsp;</a>", "<a>\xC3\xA9\xC2\xA0</a>", "<a>\xC3\xA9\xC2\xA0</a>"},
};

TEST_F(E4XTreeTest, ParsedTextPrintsWithAndWithoutPrettyPrinting) {
    for (const RoundTrip& trip : kRoundTrips) {
        // Resetting gives each row the default settings for its parse; after that only print
        // settings change, so the same tree is printed three times.
        settings = E4XSettings();
        E4XNode* node = parse(trip.input);
        EXPECT_EQ(print(node), trip.pretty) << trip.input;
        settings.set(E4XSettings::kPrettyPrinting, false);
        EXPECT_EQ(print(node), trip.compact) << trip.input;
        settings.set(E4XSettings::kPrettyPrinting, true);
        settings.prettyIndent = -1;
        EXPECT_EQ(print(node), trip.compact) << "a negative indent is no pretty printing: " << trip.input;
        settings.prettyIndent = 2;
        // The indentation added by the first print is blank text or sits at the ends of text, so
        // parsing under the default settings drops it: "\n  t\n  " is read back as "t". Were it
        // kept, each round would indent further.
        EXPECT_EQ(print(parse(print(node))), trip.pretty) << "printing is stable: " << trip.input;
    }
}

TEST_F(E4XTreeTest, TheWriterOutputIsTheInputsInfosetForAnIndependentReader) {
    if (!xmllintPresent()) GTEST_SKIP() << "xmllint is not installed";
    // With these flags off the tree keeps everything the canonical form shows. If blank text were
    // dropped, the row "<a>\n  <b> x </b>\n</a>" could not match the canonical form of its input.
    settings.set(E4XSettings::kIgnoreWhitespace, false);
    settings.set(E4XSettings::kIgnoreComments, false);
    settings.set(E4XSettings::kIgnoreProcessingInstructions, false);
    settings.set(E4XSettings::kPrettyPrinting, false);
    for (const RoundTrip& trip : kRoundTrips) {
        if (std::string(trip.input).find("&nbsp;") != std::string::npos) continue;  // not an XML entity
        const std::string expected = canonicalByXmllint(trip.input);
        // An empty result must stop the test here, because two rejected texts would both give ""
        // and compare as equal.
        ASSERT_FALSE(expected.empty()) << "not XML: " << trip.input;
        EXPECT_EQ(canonicalByXmllint(print(parse(trip.input))), expected) << trip.input;
    }
    // Pretty printing only adds blank text between elements: xmllint reads the pretty
    // output as well-formed and, blank text dropped, as the compact output's infoset.
    // Text beside elements is trimmed and indented by design, so mixed content is left out.
    const std::regex mixedContent(R"(>[^<]+<[^/!?]|/>[^<]|</[^>]+>[^<])");
    for (const RoundTrip& trip : kRoundTrips) {
        settings.set(E4XSettings::kPrettyPrinting, true);
        const std::string pretty = print(parse(trip.input));
        settings.set(E4XSettings::kPrettyPrinting, false);
        const std::string compact = print(parse(trip.input));
        // The pattern looks for text before an opening tag, after an empty element or after an end
        // tag. "<a>t<b/>u</a>" matches at ">t<b". Blank text counts too, and whitespace is being
        // kept here, so the row with newlines around <b> also takes this branch and is checked for
        // well-formedness alone.
        if (std::regex_search(compact, mixedContent)) {
            EXPECT_TRUE(wellFormedByXmllint(pretty)) << pretty;
            continue;
        }
        const std::string canonical = canonicalByXmllint(pretty, true);
        // Needed beside the comparison below, which would pass if both sides were rejected.
        EXPECT_FALSE(canonical.empty()) << "not XML: " << pretty;
        EXPECT_EQ(canonical, canonicalByXmllint(compact, true)) << trip.input;
    }
    // The first input holds a comment, an instruction and text with spaces around it, all to be
    // kept. In the second, p means urn:v inside the inner element and urn:u again for p:c after
    // it, so a writer that lost track of scope would change the canonical form.
    const char* const kept[] = {
        "<a><!-- note --><?do it now?> x <b/></a>",
        "<r xmlns:p=\"urn:u\"><p:a xmlns:p=\"urn:v\"><p:b/></p:a><p:c/></r>",
    };
    // The loop above ends each pass with pretty printing off, which this comparison needs: added
    // indentation would be new text in the canonical form.
    for (const char* input : kept)
        EXPECT_EQ(canonicalByXmllint(print(parse(input))), canonicalByXmllint(input)) << input;
}

// Namespace URIs, values and text holding every character XML treats specially are
// escaped, so the output stays well-formed and reads back as the same tree.
TEST_F(E4XTreeTest, HostileStringsStayInsideTheirQuotes) {
    // A reader turns a raw carriage return into a newline, and raw tabs and newlines in attribute
    // values into spaces, so those must be written as references to survive. "]]>" is not allowed
    // literally in element text.
    const std::string special = "\"<&>'\t\n\r]]>";
    E4XElementNode* root = E4XElementNode::create(gc, nullptr);
    Namespace* ns = core->newNamespaceFromAtoms(stringToAtom(core->internStringLatin1("p")),
                                                stringToAtom(string("urn:" + special)), Namespace::kPublic);
    root->addInScopeNamespace(core, ns, publicNs());
    root->setQName(core, core->internStringLatin1("a"), ns);
    E4XNode* attribute = E4XAttributeNode::create(gc, root, string(special));
    attribute->setQName(core, core->internStringLatin1("v"), publicNs());
    root->addAttribute(attribute);
    root->appendChild(E4XTextNode::create(gc, root, string("x" + special + "y")));
    settings.set(E4XSettings::kPrettyPrinting, false);
    const std::string text = print(root);
    // The namespace URI begins with urn: and a quote. A raw quote there would end the
    // declaration's value early and let the rest be read as markup.
    EXPECT_EQ(text.find("urn:\""), std::string::npos) << text;
    if (xmllintPresent()) {
        EXPECT_TRUE(wellFormedByXmllint(text)) << text;
    }
    settings.set(E4XSettings::kIgnoreWhitespace, false);
    E4XNode* reread = parse(text);
    // This runs with or without xmllint, and compares the hand-built tree with the one parsed from
    // its own output.
    EXPECT_TRUE(root->equals(core, reread)) << text << "\nreads back as\n" << print(reread);
}

// ----- references and the scanner

TEST_F(E4XTreeTest, ReferencesDecodeOrStayAsWritten) {
    struct Case {
        const char* text;
        const char* value;
    };
    // What is not recognised stays as written: the capital X form, empty or broken numbers, and
    // unknown names. 65535 is decoded but 65536 is not. Decoding happens once, so "&amp;lt;" gives
    // "&lt;" and is not decoded again to "<".
    const Case cases[] = {
        {"&lt;&#97;&gt;", "<a>"}, {"&#x41;&#65;", "AA"},  {"&#X41;", "&#X41;"},
        {"&#;", "&#;"},           {"&#x;", "&#x;"},       {"&unknown;", "&unknown;"},
        {"&quote;", "&quote;"},   {"&nbsp;", "\xC2\xA0"}, {"&#65535;&#65536;", "\xEF\xBF\xBF&#65536;"},
        {"&#x4g;", "&#x4g;"},     {"a&b", "a&b"},         {"&apos;&quot;&amp;lt;", "'\"&lt;"},
    };
    settings.set(E4XSettings::kIgnoreWhitespace, false);
    for (const Case& c : cases) {
        E4XNode* text = parse(c.text);
        ASSERT_EQ(text->getKind(), uint32_t(E4XNode::kText)) << c.text;
        EXPECT_EQ(utf8Of(text->getValue()), c.value) << c.text;
    }
}

TEST_F(E4XTreeTest, WhitespaceIsDroppedOrKeptByTheSetting) {
    E4XNode* element = parse("<a> <b/>  x  <c/>\n</a>");
    // The three are b, the text and c; the blank before b and the newline after c leave no node.
    ASSERT_EQ(element->numChildren(), 3u);
    EXPECT_EQ(utf8Of(element->childAt(1)->getValue()), "x") << "trimmed at both ends";
    settings.set(E4XSettings::kIgnoreWhitespace, false);
    element = parse("<a> <b/>  x  <c/>\n</a>");
    // Now the blank before b is child 0 and the newline after c is child 4, which moves the text
    // from index 1 to index 2.
    ASSERT_EQ(element->numChildren(), 5u);
    EXPECT_EQ(utf8Of(element->childAt(2)->getValue()), "  x  ");
    EXPECT_EQ(utf8Of(element->childAt(4)->getValue()), "\n");
}

TEST_F(E4XTreeTest, CommentsAndProcessingInstructionsFollowTheSettings) {
    EXPECT_EQ(parse("<a><!--c--><?t v?><b/></a>")->numChildren(), 1u);
    settings.set(E4XSettings::kIgnoreComments, false);
    settings.set(E4XSettings::kIgnoreProcessingInstructions, false);
    // "<?xmlish?>" begins with the same five characters as an XML declaration, so the scanner has
    // to look past them to tell the two apart.
    E4XNode* element = parse("<a><!--c--><?t  v w?><?xmlish?><b/></a>");
    ASSERT_EQ(element->numChildren(), 4u);
    EXPECT_EQ(element->childAt(0)->getKind(), uint32_t(E4XNode::kComment));
    const E4XNode* instruction = element->childAt(1);
    EXPECT_EQ(utf8Of(instruction->localName()), "t");
    EXPECT_EQ(utf8Of(instruction->getValue()), "v w") << "whitespace after the target's space is skipped";
    EXPECT_EQ(utf8Of(element->childAt(2)->localName()), "xmlish") << "not an XML declaration";
    EXPECT_EQ(utf8Of(element->childAt(2)->getValue()), "");
    settings.set(E4XSettings::kPrettyPrinting, false);
    // An instruction without a value is printed with a space after its target, giving "<?xmlish
    // ?>".
    EXPECT_EQ(print(element), "<a><!--c--><?t v w?><?xmlish ?><b/></a>");
}

TEST_F(E4XTreeTest, ANulEndsTheTextOnlyUnderTheOldCompatibilityLevel) {
    settings.set(E4XSettings::kIgnoreWhitespace, false);
    // The length of 10 is given because construction from the literal alone would stop at the NUL.
    const std::string text("<a>x\0y</a>", 10);
    // Under this version the parser sees just "<a>x", so the element is never closed. Under
    // version 12 the NUL is an ordinary character and the value has three characters.
    runAsContentVersion(1);
    EXPECT_EQ(raised([&] { parse(text); }).errorId, ErrorId::EndTagMismatch)
        << "the text ends inside the open element";
    runAsContentVersion(12);
    EXPECT_EQ(utf8Of(parse(text)->childAt(0)->getValue()), std::string("x\0y", 3));
}

// ----- malformed text

TEST_F(E4XTreeTest, MalformedTextRaisesItsError) {
    struct Case {
        const char* text;
        int errorId;
        const char* message;
    };
    // Which error a wrong end tag raises depends on depth. "</b>" closing the outermost <a> gives
    // 1088, while "</c>" closing the nested <b> gives 1085 and names b. Text that simply ends, as
    // in "<a><b>", is reported against the innermost open element. Declaring a prefix with an
    // empty URI leaves it unbound, hence 1083 for xmlns:p="".
    const Case cases[] = {
        {"<a><![CDATA[x</a>", 1091, "XML parser failure: Unterminated CDATA section."},
        {"<?xml version=\"1.0\"", 1092, "XML parser failure: Unterminated XML declaration."},
        {"<!DOCTYPE a [<!ELEMENT a ANY>", 1093, "XML parser failure: Unterminated DOCTYPE declaration."},
        {"<!DOCTYPE a [<<<>", 1093, "XML parser failure: Unterminated DOCTYPE declaration."},
        {"<a><!-- x</a>", 1094, "XML parser failure: Unterminated comment."},
        {"<a b=\"1<2\"/>", 1095, "XML parser failure: Unterminated attribute."},
        {"<a b=\"1", 1095, "XML parser failure: Unterminated attribute."},
        {"<a b=1/>", 1090, "XML parser failure: element is malformed."},
        {"<a b/>", 1090, "XML parser failure: element is malformed."},
        {"<a", 1090, "XML parser failure: element is malformed."},
        {"<>", 1090, "XML parser failure: element is malformed."},
        {"<a b=\"1\"", 1090, "XML parser failure: element is malformed."},
        {"<a><?pi x</a>", 1097, "XML parser failure: Unterminated processing instruction."},
        {"<a></b>", 1088, "The markup in the document following the root element must be well-formed."},
        {"</a>", 1088, "The markup in the document following the root element must be well-formed."},
        {"<a><b></c></a>", 1085,
         "The element type \"b\" must be terminated by the matching end-tag \"</b>\"."},
        {"<a><b>", 1085, "The element type \"b\" must be terminated by the matching end-tag \"</b>\"."},
        {"<a x=\"1\" x=\"2\"/>", 1104, "Attribute \"x\" was already specified for element \"a\"."},
        {"<a p:x=\"1\" xmlns:q=\"u\" q:x=\"2\"/>", 1083, "The prefix \"p\" for element \"x\" is not bound."},
        {"<a xmlns:p=\"\" p:x=\"1\"/>", 1083, "The prefix \"p\" for element \"x\" is not bound."},
        {"<p:a/>", 1083, "The prefix \"p\" for element \"a\" is not bound."},
        {"<:a/>", 1084,
         "Element or attribute (\":a\") does not match QName production: QName::=(NCName':')?NCName."},
        {"<a xmlns:=\"u\"/>", 1084,
         "Element or attribute (\"xmlns:\") does not match QName production: QName::=(NCName':')?NCName."},
    };
    for (const Case& c : cases) {
        // parseWrapped is enough, as the error is raised before a tree comes back and parse()'s
        // child count would add nothing.
        const Raised error = raised([&] { parseWrapped(c.text); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << c.text;
        EXPECT_EQ(error.errorId, c.errorId) << c.text;
        EXPECT_EQ(error.message, std::string("Error #") + std::to_string(c.errorId) + ": " + c.message)
            << c.text;
    }
}

// Names are taken as written and must be XML names, so that every parsed tree prints as
// markup that parses back to the same tree; a reference in a name is no escape.
TEST_F(E4XTreeTest, TagAndAttributeNamesAreXmlNamesAsWritten) {
    // These put a reference, a quote, a bad first character or a control character in element and
    // attribute names, and one reference in an end tag. All must give the malformed element error
    // rather than a tree that prints differently.
    const char* malformed[] = {
        "<a&#10;b/>",
        "<a&#x3c;b/>",
        "<a&amp;b/>",
        "<a><b></b&#10;></a>",
        "<a x&#10;y=\"1\"/>",
        "<a x&#61;=\"1\"/>",
        "<a\"b/>",
        "<a x\"y=\"1\"/>",
        "<1a/>",
        "<a -x=\"1\"/>",
        "<a\x01b/>",
        "<a x\x7fy=\"1\"/>",
    };
    for (const char* text : malformed) {
        const Raised error = raised([&] { parseWrapped(text); });
        EXPECT_EQ(error.errorId, 1090) << text;
    }
    struct Valid {
        const char* text;
        const char* printed;
    };
    // The last row shows that a reference is still decoded in an attribute value, even though
    // names refuse it: "&#10;" comes back as "&#xA;". It also shows declarations printed after the
    // attributes.
    const Valid valid[] = {
        {"<a.b-c_d x.y-z=\"1\"/>", "<a.b-c_d x.y-z=\"1\"/>"},
        {"<_a/>", "<_a/>"},
        {"<\xc3\xa9t\xc3\xa9 \xc3\xa0=\"1\"/>", "<\xc3\xa9t\xc3\xa9 \xc3\xa0=\"1\"/>"},
        {"<p:a xmlns:p=\"u\" p:x=\"&#10;\"/>", "<p:a p:x=\"&#xA;\" xmlns:p=\"u\"/>"},
    };
    for (const Valid& c : valid) {
        const std::string printed = print(parse(c.text));
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(print(parse(printed)), printed) << "reads back: " << c.text;
    }
}

// Repeated-name checks and declarations stay linear in the markup: a tag of many
// attributes or declarations parses in one pass, and a repeat is still found.
TEST_F(E4XTreeTest, ManyAttributesAndDeclarationsParseInOnePass) {
    // Comparing each name with all earlier ones would take about 40000 * 40000 / 2 = 800 million
    // comparisons here, and 128 million for the 16000 declarations, so a quadratic check shows up
    // as a very slow test.
    constexpr int kAttributes = 40000;
    constexpr int kDeclarations = 16000;
    std::string attributes = "<a";
    for (int i = 0; i < kAttributes; ++i)
        attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    // The tag is left open in the string so that the same text can be extended with a repeated
    // name for the second parse below.
    E4XNode* element = parse(attributes + "/>");
    ASSERT_EQ(element->numAttributes(), uint32_t(kAttributes));
    EXPECT_EQ(utf8Of(element->getAttributeAt(kAttributes - 1)->getValue()), std::to_string(kAttributes - 1));
    const Raised repeat = raised([&] { parseWrapped(attributes + " a17=\"x\"/>"); });
    EXPECT_EQ(repeat.errorId, 1104);

    std::string declarations = "<a";
    for (int i = 0; i < kDeclarations; ++i)
        declarations += " xmlns:p" + std::to_string(i) + "=\"u" + std::to_string(i) + "\"";
    // p7 is repeated with its own URI and p9 is given a new one. The first adds an entry and the
    // second swaps one, so the count becomes 16000 + 1.
    declarations += " xmlns:p7=\"u7\" xmlns:p9=\"w\" p9:x=\"1\"/>";
    element = parse(declarations);
    EXPECT_EQ(element->numNamespaces(), uint32_t(kDeclarations + 1))
        << "an identical declaration stays, another URI for a prefix replaces it";
    EXPECT_EQ(utf8Of(element->getAttributeAt(0)->nameUri(core)), "w");
}

// Nesting beyond the builder's limit is an error, never a deep recursion later.
TEST_F(E4XTreeTest, DeepNestingEndsInAnError) {
    std::string deep;
    // The loop includes the limit itself, so there is one more opening tag than the limit, and no
    // tag is closed. The depth error therefore has to come before the end of the text is reached,
    // or an unclosed tag would be reported instead.
    for (uint32_t i = 0; i <= E4XTreeBuilder::kMaxNestingDepth; ++i) deep += "<a>";
    EXPECT_EQ(raised([&] { parseWrapped(deep); }).errorId, ErrorId::StackOverflow);
    std::string allowed;
    for (uint32_t i = 0; i + 1 < E4XTreeBuilder::kMaxNestingDepth; ++i) allowed += "<a>";
    for (uint32_t i = 0; i + 1 < E4XTreeBuilder::kMaxNestingDepth; ++i) allowed += "</a>";
    E4XNode* node = parse(allowed);
    // One level below the limit the tree must still be usable: copying and comparing both go down
    // through the whole depth.
    EXPECT_TRUE(node->equals(core, node->deepCopy(core, settings, publicNs())));
}

// ----- names and namespaces

TEST_F(E4XTreeTest, PrefixesResolveThroughTheDeclarationsInScope) {
    // Attribute indexes count p:x, y and xml:lang only, since declarations are held separately.
    // The prefix xml works without being declared.
    E4XNode* element = parse("<p:a xmlns:p=\"u\" xmlns=\"d\" p:x=\"1\" y=\"2\" xml:lang=\"en\"><b/></p:a>");
    EXPECT_EQ(utf8Of(element->localName()), "a");
    EXPECT_EQ(utf8Of(element->nameUri(core)), "u");
    EXPECT_EQ(utf8Of(element->getAttributeAt(0)->nameUri(core)), "u");
    EXPECT_EQ(utf8Of(element->getAttributeAt(1)->nameUri(core)), "")
        << "an unprefixed attribute has no namespace";
    EXPECT_EQ(utf8Of(element->getAttributeAt(2)->nameUri(core)), utf8Of(core->xmlPrefixUriString));
    EXPECT_EQ(utf8Of(element->childAt(0)->nameUri(core)), "d") << "the default namespace applies to children";
}

TEST_F(E4XTreeTest, NamespacesArePrintedWithTheirPrefixes) {
    struct Case {
        const char* input;
        const char* child;  // a namespace URI given to the first child, or null
        const char* childPrefix;
        const char* printed;
    };
    // A child given URI "w" without a prefix takes the first form that fits: a prefix already
    // bound to it (q), a default declaration when its parent has no namespace, or else a made-up
    // prefix. That starts at aaa and moves to aab when aaa is already declared. In the last row
    // the attribute takes p although the default namespace has the same URI, because a default
    // does not apply to attributes.
    const Case cases[] = {
        {"<a xmlns:p=\"u\"><p:b/><p:c xmlns:p=\"v\"/></a>", nullptr, nullptr,
         "<a xmlns:p=\"u\"><p:b/><p:c xmlns:p=\"v\"/></a>"},
        {"<a><b/></a>", "w", nullptr, "<a><b xmlns=\"w\"/></a>"},
        {"<a xmlns=\"v\"><b/></a>", "w", nullptr, "<a xmlns=\"v\"><aaa:b xmlns:aaa=\"w\"/></a>"},
        {"<a xmlns=\"v\" xmlns:aaa=\"x\"><b/></a>", "w", nullptr,
         "<a xmlns=\"v\" xmlns:aaa=\"x\"><aab:b xmlns:aab=\"w\"/></a>"},
        {"<a xmlns:q=\"w\"><b/></a>", "w", nullptr, "<a xmlns:q=\"w\"><q:b/></a>"},
        {"<a><b/></a>", "w", "r", "<a><r:b xmlns:r=\"w\"/></a>"},
        {"<a xml:lang=\"en\" xmlns:p=\"u\" p:x=\"1\"/>", nullptr, nullptr,
         "<a xml:lang=\"en\" p:x=\"1\" xmlns:p=\"u\"/>"},
        {"<a xmlns=\"u\" xmlns:p=\"u\" p:x=\"1\"/>", nullptr, nullptr,
         "<a p:x=\"1\" xmlns=\"u\" xmlns:p=\"u\"/>"},
    };
    settings.set(E4XSettings::kPrettyPrinting, false);
    for (const Case& c : cases) {
        E4XNode* element = parse(c.input);
        if (c.child) {
            E4XNode* child = element->childAt(0);
            Namespace* ns = namespaceOf(c.childPrefix, c.child);
            child->setQName(core, child->localName(), ns);
            // Only a namespace with a prefix is declared on the child. One with an undefined
            // prefix would declare nothing, so the writer is left to settle it while printing.
            if (c.childPrefix) static_cast<E4XElementNode*>(child)->addInScopeNamespace(core, ns, publicNs());
        }
        const std::string printed = print(element);
        EXPECT_EQ(printed, c.printed) << c.input;
        if (xmllintPresent()) {
            EXPECT_TRUE(wellFormedByXmllint(printed)) << printed;
        }
    }
}

// An attribute without a prefix reads back as having no namespace, so declaring "u" as the default
// would not do, as it does for an element. The writer has to make up a prefix and declare it.
TEST_F(E4XTreeTest, AnAttributeInANamespaceNeverLosesItsPrefix) {
    E4XElementNode* element = E4XElementNode::create(gc, nullptr);
    element->setQName(core, core->internStringLatin1("a"), publicNs());
    E4XNode* attribute = E4XAttributeNode::create(gc, element, core->internStringLatin1("1"));
    attribute->setQName(core, core->internStringLatin1("x"), namespaceOf(nullptr, "u"));
    element->addAttribute(attribute);
    settings.set(E4XSettings::kPrettyPrinting, false);
    EXPECT_EQ(print(element), "<a aaa:x=\"1\" xmlns:aaa=\"u\"/>");
}

TEST_F(E4XTreeTest, InScopeNamespacesAreOnePerPrefixInnermostFirst) {
    E4XNode* outer = parse("<a xmlns:p=\"u\" xmlns:q=\"v\"><b xmlns:p=\"w\"/></a>");
    Zunder::RCList<Namespace> inScope(gc, 4);
    outer->childAt(0)->collectInScopeNamespaces(core, inScope);
    // The child's p hides the outer p, so "u" is missing and the two entries are p for "w" and q
    // for "v".
    ASSERT_EQ(inScope.length(), 2u);
    EXPECT_EQ(utf8Of(inScope.get(0)->getURI()), "w");
    EXPECT_EQ(utf8Of(inScope.get(1)->getURI()), "v");
    // An undefined prefix matches on the URI alone; a given prefix must match as well, so r with
    // "v" is not found although q has that URI.
    EXPECT_EQ(outer->findNamespaceIndex(namespaceOf(nullptr, "v")), 1);
    EXPECT_EQ(outer->findNamespaceIndex(namespaceOf("q", "v")), 1);
    EXPECT_EQ(outer->findNamespaceIndex(namespaceOf("r", "v")), -1);
}

TEST_F(E4XTreeTest, DeclaringAPrefixAgainReplacesADifferentUriAndKeepsAnEqualOne) {
    E4XElementNode* element = E4XElementNode::create(gc, nullptr);
    element->setQName(core, core->internStringLatin1("a"), namespaceOf("p", "u"));
    element->addInScopeNamespace(core, namespaceOf("p", "u"), publicNs());
    element->addInScopeNamespace(core, namespaceOf("p", "u"), publicNs());
    EXPECT_EQ(element->numNamespaces(), 2u) << "an identical declaration is kept twice";
    element->addInScopeNamespace(core, namespaceOf("p", "v"), publicNs());
    // The list held p for "u" twice. One of them goes and p for "v" is added, 2 - 1 + 1 = 2.
    EXPECT_EQ(element->numNamespaces(), 2u) << "the last declaration with another URI goes";
    EXPECT_TRUE(namespacePrefixIsUndefined(element->nameNamespace()))
        << "the element's name keeps its URI without the redeclared prefix";
    EXPECT_EQ(utf8Of(element->nameUri(core)), "u");
    element->addInScopeNamespace(core, namespaceOf(nullptr, "x"), publicNs());
    EXPECT_EQ(element->numNamespaces(), 2u) << "an undefined prefix declares nothing";
}

// ----- tree operations

TEST_F(E4XTreeTest, ASecondChildMovesTheInlineChildIntoAList) {
    E4XElementNode* element = E4XElementNode::create(gc, nullptr);
    E4XNode* first = E4XTextNode::create(gc, nullptr, core->internStringLatin1("1"));
    element->appendChild(first);
    EXPECT_EQ(element->numChildren(), 1u);
    // Both nodes are created without a parent, so the parent checked below is one that appendChild
    // has set. The first child must remain the same object at index 0 after the move.
    element->appendChild(E4XTextNode::create(gc, nullptr, core->internStringLatin1("2")));
    ASSERT_EQ(element->numChildren(), 2u);
    EXPECT_EQ(element->childAt(0), first);
    EXPECT_EQ(first->getParent(), element);
    // A node without a parent has no position and answers -1.
    EXPECT_EQ(element->childIndex(), -1);
    EXPECT_EQ(element->childAt(1)->childIndex(), 1);
    element->removeChildAndDetach(0);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(valueOf(element), "2");
}

TEST_F(E4XTreeTest, ReplacingPastTheEndAppendsAndAnyOtherValueBecomesText) {
    E4XNode* node = parse("<a><b/><c/></a>");
    auto* element = static_cast<E4XElementNode*>(node);
    E4XNode* b = element->childAt(0);
    // Index 9 lies past the two children, so the text lands at index 2 rather than 9, and null is
    // returned because nothing was replaced.
    EXPECT_EQ(element->replaceChild(core, toplevel, 9, text("end")), nullptr);
    ASSERT_EQ(element->numChildren(), 3u);
    EXPECT_EQ(utf8Of(element->childAt(2)->getValue()), "end");
    // Replacing inside the range returns the old child, already without a parent, so the caller
    // may put it elsewhere.
    EXPECT_EQ(element->replaceChild(core, toplevel, 0, number(5)), b);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(element->childAt(0)->getKind(), uint32_t(E4XNode::kText));
    settings.set(E4XSettings::kPrettyPrinting, false);
    EXPECT_EQ(print(element), "<a>5<c/>end</a>");
    element->insertChildren(core, toplevel, 1, text("mid"));
    EXPECT_EQ(print(element), "<a>5mid<c/>end</a>");
}

TEST_F(E4XTreeTest, CopiesAreEqualAndEqualityIgnoresAttributeOrderOnly) {
    settings.set(E4XSettings::kIgnoreComments, false);
    E4XNode* node = parse("<a x=\"1\" y=\"2\"><b>t</b><!--c--><c/></a>");
    EXPECT_TRUE(node->equals(core, node->deepCopy(core, settings, publicNs())));
    EXPECT_TRUE(node->equals(core, parse("<a y=\"2\" x=\"1\"><b>t</b><!--c--><c/></a>")));
    // The same children in another order are not equal; the lines after it change one attribute
    // value and then the element's namespace.
    EXPECT_FALSE(node->equals(core, parse("<a x=\"1\" y=\"2\"><c/><!--c--><b>t</b></a>")));
    EXPECT_FALSE(node->equals(core, parse("<a x=\"1\" y=\"3\"><b>t</b><!--c--><c/></a>")));
    EXPECT_FALSE(node->equals(core, parse("<a xmlns=\"u\" x=\"1\" y=\"2\"><b>t</b><!--c--><c/></a>")));
    settings.set(E4XSettings::kIgnoreComments, true);
    E4XNode* copy = node->deepCopy(core, settings, publicNs());
    // The setting at the time of the copy decides which children are taken, so the comment kept by
    // the parse is left out. It does not apply to the node being copied itself, as the next check
    // shows.
    EXPECT_EQ(copy->numChildren(), 2u) << "comments are dropped under ignoreComments";
    EXPECT_EQ(node->childAt(1)->deepCopy(core, settings, publicNs())->getKind(), uint32_t(E4XNode::kComment))
        << "a copied comment stays a comment";
}

TEST_F(E4XTreeTest, ContentKindsAndStringValues) {
    settings.set(E4XSettings::kIgnoreComments, false);
    E4XNode* simple = parse("<a>x<!--c-->y</a>");
    // A comment does not make content complex, and it adds nothing to the string value. A child
    // element does, even beside text, and then the value is the element's markup.
    EXPECT_TRUE(simple->hasSimpleContent());
    EXPECT_FALSE(simple->hasComplexContent());
    EXPECT_EQ(valueOf(simple), "xy");
    E4XNode* complex = parse("<a>x<b/></a>");
    EXPECT_TRUE(complex->hasComplexContent());
    settings.set(E4XSettings::kPrettyPrinting, false);
    EXPECT_EQ(valueOf(complex), "<a>x<b/></a>");
    EXPECT_EQ(valueOf(simple->childAt(1)), "<!--c-->");
    EXPECT_EQ(utf8Of(simple->childAt(1)->nodeKindName(core)), "comment");
    EXPECT_EQ(utf8Of(simple->childAt(0)->nodeKindName(core)), "text");
}

// The relation is tested in both directions, and nothing is inserted. An insert that skipped this
// check could make a node its own ancestor, and a walk up or down the tree would then not end.
TEST_F(E4XTreeTest, AnElementIsNeverInsertedBelowItself) {
    E4XNode* node = parse("<a><b/></a>");
    auto* inner = static_cast<E4XElementNode*>(node->childAt(0));
    EXPECT_TRUE(node->isSelfOrAncestorOf(inner));
    EXPECT_FALSE(inner->isSelfOrAncestorOf(node));
}

TEST_F(E4XTreeTest, WithoutADefaultNamespaceTheFirstNodeIsTheRoot) {
    E4XNode* root = E4XTreeBuilder::build(core, toplevel, string("<app><id>x</id></app><!--after-->"),
                                          nullptr, settings, publicNs());
    ASSERT_TRUE(root);
    EXPECT_EQ(utf8Of(root->localName()), "app");
    EXPECT_EQ(root->getParent(), nullptr);
    // The one child is <id>; the trailing comment is dropped under the default settings and so
    // does not join the root.
    EXPECT_EQ(root->numChildren(), 1u);
    E4XNode* late = E4XTreeBuilder::build(core, toplevel, string("<a/><b/>"), nullptr, settings, publicNs());
    EXPECT_EQ(late->numChildren(), 1u) << "nodes after the root element join it";
    EXPECT_EQ(raised([&] {
                  // Text cannot be the root that later nodes join, so an element following it is
                  // an error.
                  E4XTreeBuilder::build(core, toplevel, string("text<b/>"), nullptr, settings, publicNs());
              }).errorId,
              ErrorId::MalformedMarkupAfterRoot);
    // The first null is the text: no string gives no tree, and no error.
    EXPECT_EQ(E4XTreeBuilder::build(core, toplevel, nullptr, nullptr, settings, publicNs()), nullptr);
}

// ----- strings converted to XML and to XML lists

TEST_F(E4XTreeTest, AStringConvertsToItsOneNode) {
    auto single = [&](const char* text) {
        return E4XTreeBuilder::buildSingleNode(core, toplevel, string(text), publicNs(), settings,
                                               publicNs());
    };
    // The empty string gives a text node with an empty value, not null, so callers always have a
    // node to work with.
    E4XNode* empty = single("");
    EXPECT_EQ(empty->getKind(), uint32_t(E4XNode::kText));
    EXPECT_EQ(utf8Of(empty->getValue()), "");
    // Keeping whitespace makes the blanks around the element reach the choice of the single node,
    // where they must still be passed over.
    settings.set(E4XSettings::kIgnoreWhitespace, false);
    E4XNode* spaced = single("  <a/>\n");
    EXPECT_EQ(utf8Of(spaced->localName()), "a") << "whitespace text around the element is dropped";
    EXPECT_EQ(spaced->getParent(), nullptr);
    settings.set(E4XSettings::kIgnoreComments, false);
    EXPECT_EQ(utf8Of(single("<!--c--><a/>")->localName()), "a") << "comments kept";
    settings.set(E4XSettings::kIgnoreComments, true);
    EXPECT_EQ(utf8Of(single("<!--c--><a/>")->localName()), "a") << "comments ignored";
    // Two elements, or real text beside an element, leave no single node to choose, so an error is
    // raised instead of dropping one of them.
    EXPECT_EQ(raised([&] { single("<a/><b/>"); }).errorId, ErrorId::MalformedMarkupAfterRoot);
    EXPECT_EQ(raised([&] { single("x<a/>"); }).errorId, ErrorId::MalformedMarkupAfterRoot);
}

TEST_F(E4XTreeTest, AListTextMayBeEnclosedInItsMarkers) {
    auto list = [&](const char* text) {
        return E4XTreeBuilder::buildListWrapper(core, toplevel, string(text), publicNs(), settings,
                                                publicNs());
    };
    E4XNode* two = list("<><a/><b>x</b></>");
    ASSERT_EQ(two->numChildren(), 2u);
    // The wrapper still lists the items while their own parent is null, so it serves as a
    // container to read them from and not as their place in a tree.
    EXPECT_EQ(two->childAt(0)->getParent(), nullptr) << "items are detached";
    EXPECT_EQ(utf8Of(two->childAt(1)->localName()), "b");
    EXPECT_EQ(list("<a/>text")->numChildren(), 2u);
    EXPECT_EQ(list("<></>")->numChildren(), 0u);
    // The markers are taken off only as a pair. Here "<>" is left in the text and read as a tag
    // without a name.
    EXPECT_EQ(raised([&] { list("<><a/>"); }).errorId, ErrorId::XmlMalformedElement)
        << "without the closing marker the text is parsed as written";
}

}  // namespace
}  // namespace Quenvar
