/*
 * Tests two XML tokenizers, one over bytes and one over 16-bit units, by running whole texts
 * through them and comparing a readable description of each token. The scan helpers call for
 * tokens until a result other than a token comes back, then keep calling until the end of the text
 * is reported, which shows that errors neither hang the tokenizer nor move its cursor outside the
 * text. Both versions share the table of malformed inputs. Further tests cover entity decoding,
 * attribute lookup, buffer ownership and failed allocations.
 */
#include "base/text/XMLTokenizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/memory/SystemAlloc.h"
#include "base/text/ByteString.h"
#include "base/text/XMLToken.h"
#include "base/text/XMLToken16.h"
#include "base/text/XMLTokenizer16.h"
#include "tests/base/FailingPlatformMemory.h"

namespace Zunder {
namespace {

// The player's standard table: amp, quot, apos, lt, gt, nbsp.
const char kStandardEntities[] = "&amp\0\"quot\0'apos\0<lt\0>gt\0\xA0nbsp\0";

// Turns bytes outside 0x20 to 0x7E into "\xHH", so expectations can spell out control characters
// and broken multi-byte text in plain ASCII.
std::string printable(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // The cast matters where char is signed: a high byte would otherwise be negative and index
        // the digit table out of range.
        const auto byte = uint8_t(*p);
        if (byte >= 0x20 && byte < 0x7F) {
            out += char(byte);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

// "tag:name{a=1,b=2}/" with the attributes in list order and "/" for an empty element;
// "text:", "decl:", "doctype:" and "cdata:" followed by the token text.
std::string describe(const XMLToken& token) {
    switch (token.kind) {
        case XMLToken::kTag: {
            std::string out = "tag:" + printable(token.text);
            if (token.attributes) {
                out += "{";
                // New attributes are put at the front of the list, so expectations name them in
                // reverse: b then c in the source reads as "{c=2,b=1}".
                for (const XMLToken::Attribute* a = token.attributes; a; a = a->next) {
                    out += printable(a->name) + "=" + printable(a->value);
                    if (a->next) out += ",";
                }
                out += "}";
            }
            if (token.emptyElement) out += "/";
            return out;
        }
        case XMLToken::kText:
            return "text:" + printable(token.text);
        case XMLToken::kXmlDeclaration:
            return "decl:" + printable(token.text);
        case XMLToken::kDoctype:
            return "doctype:" + printable(token.text);
        case XMLToken::kCData:
            return "cdata:" + printable(token.text);
        default:
            // An unexpected kind is named by its number, so it shows up in the failure message
            // instead of passing as something else.
            return "kind" + std::to_string(token.kind);
    }
}

struct Scan {
    std::vector<std::string> tokens;
    int result = 0;
    // Calls after the first non-zero result until the end of the text was reported.
    int callsToEnd = 0;
    // Turns false for good once the cursor is seen before the first byte or beyond the terminator.
    // Standing on the terminator is allowed.
    bool cursorInsideText = true;
};

struct Options {
    int contentVersion = 7;
    bool ignoreWhite = false;
    bool condenseWhite = false;
};

// Collects tokens up to the first other result, then goes on calling to measure how the tokenizer
// recovers. The result kept is that first one, even if later calls return something else.
Scan scanAll(const char* text, Options options = {}) {
    XMLTokenizer tokenizer;
    tokenizer.init(text, options.contentVersion, false, true, options.ignoreWhite);
    tokenizer.setCondenseWhite(options.condenseWhite);
    // The tokenizer works on its own copy of the text, so the cursor has to be compared with that
    // copy and not with the argument.
    const char* begin = tokenizer.text();
    const char* end = begin + std::strlen(begin);
    Scan scan;
    XMLToken token;
    int calls = 0;
    // The limit turns a tokenizer that no longer advances into a failed test instead of an endless
    // loop.
    for (; calls < 1000; ++calls) {
        scan.result = tokenizer.nextToken(&token, kStandardEntities);
        // Checked before the loop is left, so the cursor is also examined after the call that
        // reports an error.
        if (tokenizer.cursor() < begin || tokenizer.cursor() > end) scan.cursorInsideText = false;
        if (scan.result != XMLTokenizer::kToken) break;
        scan.tokens.push_back(describe(token));
    }
    EXPECT_LT(calls, 1000) << "no end reported for " << printable(text);
    // Whatever the error, going on calling must reach the end of the text.
    int result = scan.result;
    // Skipped when the first phase already ended with the end of the text, which leaves the count
    // at zero.
    while (result != XMLTokenizer::kEndOfText && scan.callsToEnd < 1000) {
        result = tokenizer.nextToken(&token, kStandardEntities);
        if (tokenizer.cursor() < begin || tokenizer.cursor() > end) scan.cursorInsideText = false;
        ++scan.callsToEnd;
    }
    EXPECT_LT(scan.callsToEnd, 1000) << "tokenizer stuck after an error in " << printable(text);
    return scan;
}

using Tokens = std::vector<std::string>;

struct DocumentCase {
    const char* text;
    Tokens tokens;
};

TEST(XMLTokenizerTest, WellFormedDocumentsGiveTheirTokens) {
    // A '/' closes an element only right before '>', so "a/b" is a name. Entity names match in any
    // case, but the hexadecimal mark must be a small 'x', so "&#X41;" stays. Unknown or empty
    // references are left as written. "]]]>" closes CDATA with its last three characters, keeping
    // one ']' as content. The '>' of a nested ENTITY does not end the doctype. Tag names are
    // decoded too: "&lt;b" becomes "<b".
    const DocumentCase cases[] = {
        {"<a>hi</a>", {"tag:a", "text:hi", "tag:/a"}},
        {"<br/><br />", {"tag:br/", "tag:br/"}},
        {"<a/b>", {"tag:a/b"}},
        {"<img src=\"x.png\" alt='y'/>", {"tag:img{alt=y,src=x.png}/"}},
        {"<a  b = \"1\"\tc\n=\r'2' >", {"tag:a{c=2,b=1}"}},
        {"<a t=\"it's\" u='say \"hi\"'>", {"tag:a{u=say \"hi\",t=it's}"}},
        {"<a t=\"\">", {"tag:a{t=}"}},
        {"<p>a &amp; b &lt;c&gt; &quot;&apos;</p>", {"tag:p", "text:a & b <c> \"'", "tag:/p"}},
        {"<a t=\"&lt;&amp;&gt;\" &amp;=\"x\"/>", {"tag:a{&=x,t=<&>}/"}},
        {"<&lt;b>", {"tag:<b"}},
        {"x&nbsp;y", {"text:x\\xA0y"}},
        {"&AMP;&Lt;", {"text:&<"}},
        {"&#65;&#x41;&#X41;&#x;&#;&bogus;&;", {"text:AA&#X41;&#x;&#;&bogus;&;"}},
        {"&#233;&#x20AC;", {"text:\\xC3\\xA9\\xE2\\x82\\xAC"}},
        {"a & b; c", {"text:a & b; c"}},
        {"a &amp b", {"text:a &amp b"}},
        {"<!-- first --><a/>", {"tag:a/"}},
        {"x<!-- a -- b -->y<!---->z", {"text:x", "text:y", "text:z"}},
        {"<![CDATA[<b>&amp;]]]>", {"cdata:<b>&amp;]"}},
        {"<![CDATA[]]>", {"cdata:"}},
        {"<!DOCTYPE r [<!ENTITY e \"v\"><!ENTITY f \"w\">]><r/>",
         {"doctype:<!DOCTYPE r [<!ENTITY e \"v\"><!ENTITY f \"w\">]>", "tag:r/"}},
        {"<!doctype html>", {"doctype:<!doctype html>"}},
        {"<!foo bar='1'>", {"tag:!foo{bar=1}"}},
        {"<?xml version=\"1.0\"?><r/>", {"decl:<?xml version=\"1.0\"?>", "tag:r/"}},
        {"<?XML version='1.0' encoding='UTF-8'?>", {"decl:<?XML version='1.0' encoding='UTF-8'?>"}},
        {"<?xml-stylesheet href=\"s.css\"?>", {"decl:<?xml-stylesheet href=\"s.css\"?>"}},
        {"<?pi?>", {"tag:?pi?"}},
    };
    for (const DocumentCase& c : cases) {
        const Scan scan = scanAll(c.text);
        EXPECT_EQ(scan.tokens, c.tokens) << c.text;
        // Comparing the result as well catches input that gives the right tokens and then fails.
        EXPECT_EQ(scan.result, XMLTokenizer::kEndOfText) << c.text;
    }
}

TEST(XMLTokenizerTest, DeclarationsAndByteOrderMarksAreReturnedAsTheyAre) {
    // The encoding named in a declaration has no effect on what follows; the declaration is handed
    // back as text, with its original spelling.
    const DocumentCase cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>",
         {"decl:<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "tag:r/"}},
        {"<?xml version=\"1.0\" ENCODING=\"shift-jis\"?><r/>",
         {"decl:<?xml version=\"1.0\" ENCODING=\"shift-jis\"?>", "tag:r/"}},
        // A mark before the declaration is not interpreted: it is text.
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><r/>",
         {"text:\\xEF\\xBB\\xBF", "decl:<?xml version=\"1.0\"?>", "tag:r/"}},
        {"\xFF\xFE<r/>", {"text:\\xFF\\xFE", "tag:r/"}},
    };
    for (const DocumentCase& c : cases) {
        // The two versions differ in character references and white space, neither of which these
        // texts exercise, so the tokens must be the same.
        for (int version : {5, 7}) {
            const Scan scan = scanAll(c.text, {.contentVersion = version});
            EXPECT_EQ(scan.tokens, c.tokens) << c.text << " version " << version;
            EXPECT_EQ(scan.result, XMLTokenizer::kEndOfText) << c.text;
        }
    }
}

struct MalformedCase {
    const char* text;
    Tokens tokens;
    int result;
};

// Used for both tokenizers. The code depends on what is cut off: a value without its closing quote
// is a bad value, but a closed value with no '>' is a bad tag. A '<' inside a value is an error
// too. "<!-->" and "<!--->" stay open because the closing "-->" may not reuse the opening dashes.
// Tokens completed before the error are still delivered.
const MalformedCase kMalformedCases[] = {
    {"<", {}, XMLTokenizer::kMalformedTag},
    {"<>", {}, XMLTokenizer::kMalformedTag},
    {"< a>", {}, XMLTokenizer::kMalformedTag},
    {"<a", {}, XMLTokenizer::kMalformedTag},
    {"<a>x</a", {"tag:a", "text:x"}, XMLTokenizer::kMalformedTag},
    {"<a ", {}, XMLTokenizer::kMalformedTag},
    {"<a b>", {}, XMLTokenizer::kMalformedTag},
    {"<a b", {}, XMLTokenizer::kMalformedTag},
    {"<a =\"1\">", {}, XMLTokenizer::kMalformedTag},
    {"<a b=>", {}, XMLTokenizer::kMalformedTag},
    {"<a b=c>", {}, XMLTokenizer::kMalformedTag},
    {"<a b=", {}, XMLTokenizer::kMalformedTag},
    {"<a b=\"1\"", {}, XMLTokenizer::kMalformedTag},
    {"<a b=\"1", {}, XMLTokenizer::kMalformedAttributeValue},
    {"<a b='1\">", {}, XMLTokenizer::kMalformedAttributeValue},
    {"<a b=\"1<c\">", {}, XMLTokenizer::kMalformedAttributeValue},
    {"<!--", {}, XMLTokenizer::kUnterminatedComment},
    {"<!-->", {}, XMLTokenizer::kUnterminatedComment},
    {"<!--->", {}, XMLTokenizer::kUnterminatedComment},
    {"x<!-- never closed --", {"text:x"}, XMLTokenizer::kUnterminatedComment},
    {"<![CDATA[x]]", {}, XMLTokenizer::kUnterminatedCData},
    {"<?xml version=\"1.0\"", {}, XMLTokenizer::kUnterminatedDeclaration},
    {"<?xml encoding=", {}, XMLTokenizer::kUnterminatedDeclaration},
    {"<?xml encoding=\"", {}, XMLTokenizer::kUnterminatedDeclaration},
    {"<?xml encoding=\"Shift-JIS", {}, XMLTokenizer::kUnterminatedDeclaration},
    {"<!DOCTYPE r [<!ENTITY e \"v\">]", {}, XMLTokenizer::kUnterminatedDoctype},
    {"<!DOCTYPE", {}, XMLTokenizer::kUnterminatedDoctype},
    // Processing instructions other than the declaration read as tags.
    {"<?pi data?>", {}, XMLTokenizer::kMalformedTag},
};

TEST(XMLTokenizerTest, MalformedInputEndsWithItsCodeAndNeverRunsPastTheText) {
    for (const MalformedCase& c : kMalformedCases) {
        for (int version : {5, 7}) {
            const Scan scan = scanAll(c.text, {.contentVersion = version});
            EXPECT_EQ(scan.tokens, c.tokens) << c.text << " version " << version;
            EXPECT_EQ(scan.result, c.result) << c.text << " version " << version;
            EXPECT_TRUE(scan.cursorInsideText) << c.text;
        }
    }
}

TEST(XMLTokenizerTest, StrayMarkupCharactersAndCutMultiByteTextEndCleanly) {
    // In "x&;y&&amp;" the empty reference stays, and of the last two ampersands the second one
    // starts a reference, giving "x&;y&&". Multi-byte characters that are cut short are copied
    // byte by byte and not replaced or dropped.
    const DocumentCase cases[] = {
        {"a < b", {"text:a "}},
        {"&", {"text:&"}},
        {"&#", {"text:&#"}},
        {"&#x41", {"text:&#x41"}},
        {"x&;y&&amp;", {"text:x&;y&&"}},
        {"caf\xC3", {"text:caf\\xC3"}},
        {"<a t=\"\xE2\x82\">\xF0\x9F", {"tag:a{t=\\xE2\\x82}", "text:\\xF0\\x9F"}},
    };
    for (const DocumentCase& c : cases) {
        const Scan scan = scanAll(c.text);
        // Text after an error is scanned on; only the tokens before it are compared.
        EXPECT_EQ(scan.tokens, c.tokens) << c.text;
        EXPECT_TRUE(scan.cursorInsideText) << c.text;
    }
}

TEST(XMLTokenizerTest, LineBreakInAttributeValueIsAcceptedFromVersion7) {
    for (const char* text : {"<a t=\"1\n2\"/>", "<a t='1\r2'/>"}) {
        // Up to version 6 a line feed or carriage return inside a value is rejected; the same text
        // is a single tag from version 7 on.
        EXPECT_EQ(scanAll(text, {.contentVersion = 6}).result, XMLTokenizer::kMalformedAttributeValue)
            << printable(text);
        const Scan scan = scanAll(text, {.contentVersion = 7});
        ASSERT_EQ(scan.tokens.size(), 1u) << printable(text);
        EXPECT_EQ(scan.result, XMLTokenizer::kEndOfText);
    }
}

TEST(XMLTokenizerTest, IgnoreWhiteDropsOnlyWhiteSpaceBetweenTags) {
    // A text is dropped whole or kept whole: " x " holds a letter, so its surrounding spaces stay.
    const char* text = "  <a>\n\t<b/> x <c/>\r\n";
    EXPECT_EQ(scanAll(text, {.ignoreWhite = true}).tokens, (Tokens{"tag:a", "tag:b/", "text: x ", "tag:c/"}));
    EXPECT_EQ(scanAll(text).tokens, (Tokens{"text:  ", "tag:a", "text:\\x0A\\x09", "tag:b/", "text: x ",
                                            "tag:c/", "text:\\x0D\\x0A"}));
}

TEST(XMLTokenizerTest, TrailingWhiteBelowVersion6GivesOneEmptyTextToken) {
    const char* text = "<a/>  \n";
    // Version 5 still reports the white space after the last tag, but as a text token with nothing
    // in it. Version 6 reports none.
    EXPECT_EQ(scanAll(text, {.contentVersion = 5, .ignoreWhite = true}).tokens, (Tokens{"tag:a/", "text:"}));
    EXPECT_EQ(scanAll(text, {.contentVersion = 6, .ignoreWhite = true}).tokens, (Tokens{"tag:a/"}));
}

TEST(XMLTokenizerTest, CondenseWhiteCollapsesRunsInTextTokens) {
    // Runs at the start or end shrink to one space and are not removed, so the text still begins
    // and ends with a space.
    EXPECT_EQ(scanAll("<a> x \t\n y  </a>", {.condenseWhite = true}).tokens,
              (Tokens{"tag:a", "text: x y ", "tag:/a"}));
    // Needs a writable array, because the runs are collapsed in place. No tokenizer object is
    // needed for this.
    char text[] = "\t\ta \r\n b\x0B c  ";
    XMLTokenizer::condenseWhite(text);
    // Vertical tab is not white space here.
    EXPECT_STREQ(text, " a b\x0B c ");
}

TEST(XMLTokenizerTest, CharacterReferencesFollowTheContentVersion) {
    struct Case {
        int version;
        const char* text;
        const char* decoded;
    };
    // Version 7 writes UTF-8 and version 5 writes code-page bytes. For 0x8140 that is E8 85 80
    // against 81 40, the second byte being '@'. Reduced to 16 bits, 0x10041 is 0x41, or 'A', and
    // -191 is 65536 - 191 = 0xFF41, which is EF BD 81 in UTF-8.
    const Case cases[] = {
        {7, "&#233;", "\\xC3\\xA9"},
        {5, "&#233;", "\\xE9"},
        // From 256 up the code-page form is two bytes, high first.
        {5, "&#x8140;", "\\x81@"},
        {7, "&#x8140;", "\\xE8\\x85\\x80"},
        // Only the low 16 bits count.
        {7, "&#x10041;", "A"},
        {7, "&#-191;", "\\xEF\\xBD\\x81"},
    };
    for (const Case& c : cases) {
        const Scan scan = scanAll(c.text, {.contentVersion = c.version});
        ASSERT_EQ(scan.tokens.size(), 1u) << c.text;
        EXPECT_EQ(scan.tokens[0], std::string("text:") + c.decoded) << c.text << " v" << c.version;
    }
}

TEST(XMLTokenizerTest, DecodeEntitiesUsesOnlyTheGivenTable) {
    XMLTokenizer tokenizer;
    tokenizer.init("", 7, false, true, false);
    // An entry is the replacement byte, then the name, then a zero. The zero that the compiler
    // adds to the literal forms an empty entry, which ends the table.
    const char kTable[] = "*star\0";
    char text[] = "&star;&amp;&STAR;";
    tokenizer.decodeEntities(text, kTable);
    // "&amp;" is left alone because this table does not list it; no built-in names are added.
    EXPECT_STREQ(text, "*&amp;*");
    char untouched[] = "&amp;&#65;";
    // Without a table named references stay, but numeric ones are still decoded, since they need
    // no lookup.
    tokenizer.decodeEntities(untouched, nullptr);
    EXPECT_STREQ(untouched, "&amp;A");
}

TEST(XMLTokenizerTest, TokensOfUpTo31BytesUseTheInlineBuffer) {
    struct Case {
        size_t length;
        bool inlineBuffer;
    };
    // The inline buffer holds 32 bytes with the terminator, so 31 and 32 are the lengths on each
    // side of the limit.
    for (auto [length, inlineBuffer] : {Case{0, true}, {31, true}, {32, false}, {200, false}}) {
        // Plain text and CDATA are both tried, since both put their content into the token's text.
        for (const char* wrap : {"", "<![CDATA["}) {
            const std::string body(length, 'x');
            const std::string text = std::string(wrap) + body + (*wrap ? "]]>" : "");
            XMLTokenizer tokenizer;
            tokenizer.init(text.c_str(), 7, false, true, false);
            XMLToken token;
            // Empty plain text gives no token at all, unlike an empty CDATA section, which is a
            // token with empty text.
            if (length == 0 && !*wrap) {
                EXPECT_EQ(tokenizer.nextToken(&token, kStandardEntities), XMLTokenizer::kEndOfText);
                continue;
            }
            ASSERT_EQ(tokenizer.nextToken(&token, kStandardEntities), XMLTokenizer::kToken);
            EXPECT_EQ(std::string(token.text), body);
            EXPECT_EQ(token.usesInlineBuffer(), inlineBuffer) << length << " " << wrap;
        }
    }
}

TEST(XMLTokenizerTest, FindAttributeMatchesNamesInAnyCaseAndParsesNumbers) {
    XMLTokenizer tokenizer;
    tokenizer.init("<a Width=\"12.5px\" h=' 7x' n=\"abc\" e=\"-2e3\" width=\"9\"/>", 7, false, true, false);
    XMLToken token;
    ASSERT_EQ(tokenizer.nextToken(&token, kStandardEntities), XMLTokenizer::kToken);
    // The newest attribute comes first, so the later "width" wins.
    EXPECT_STREQ(token.findAttribute("WIDTH"), "9");
    EXPECT_STREQ(token.findAttribute("N"), "abc");
    EXPECT_EQ(token.findAttribute("missing"), nullptr);

    double number = 0;
    // An exponent is understood: "-2e3" is -2000.
    EXPECT_TRUE(token.findAttributeNumber("e", &number));
    EXPECT_EQ(number, -2000.0);
    // A value with no leading number makes the lookup fail just like a missing attribute.
    EXPECT_FALSE(token.findAttributeNumber("n", &number));
    EXPECT_FALSE(token.findAttributeNumber("missing", &number));

    int integer = 0;
    // White space before the number is skipped and the letters after it are ignored, so " 7x"
    // gives 7.
    EXPECT_TRUE(token.findAttributeInt("h", &integer));
    EXPECT_EQ(integer, 7);
    EXPECT_FALSE(token.findAttributeInt("n", &integer));
    EXPECT_FALSE(token.findAttributeInt("missing", &integer));

    XMLToken built;
    // Name and value are passed as allocated copies that the test never frees: the token takes
    // them over.
    built.addAttribute(copyCString("x"), copyCString("12.5px"));
    EXPECT_TRUE(built.findAttributeNumber("X", &number));
    EXPECT_EQ(number, 12.5);
    EXPECT_TRUE(built.findAttributeInt("x", &integer));
    // The integer form of "12.5px" drops the fraction.
    EXPECT_EQ(integer, 12);
}

TEST(XMLTokenizerTest, AttributeNumbersBeyondTheDoubleRangeKeepTheirSignAndSizeAndTakeOneSign) {
    const double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* value;
        bool ok;
        double number;
    };
    // Values too large become infinity and values too small become zero, both with their sign and
    // both counted as success. The exponent alone does not decide it: 123456.7e305 is about
    // 1.2e310 and overflows, though 1e308 still fits. A second sign in front makes the value
    // invalid, while trailing letters are ignored, so "-3.5e1x" is -35.
    for (const Case& c : {Case{"1e999", true, kInf},
                          {"-1e999", true, -kInf},
                          {"+1e999", true, kInf},
                          {"123456.7e305", true, kInf},
                          {"0.000001e-320", true, 0},
                          {"1e-400", true, 0},
                          {"-1e-400", true, -0.0},
                          {"-0.00e-400", true, -0.0},
                          {"1e308", true, 1e308},
                          {"4.9e-324", true, 4.9e-324},
                          {"-0", true, -0.0},
                          {"+.5", true, 0.5},
                          {"-3.5e1x", true, -35},
                          {"+-5", false, 0},
                          {"-+5", false, 0},
                          {"--5", false, 0},
                          {"++5", false, 0}}) {
        XMLToken token;
        token.addAttribute(copyCString("v"), copyCString(c.value));
        double number = 99;
        EXPECT_EQ(token.findAttributeNumber("v", &number), c.ok) << c.value;
        // After a failed lookup the number has no meaning, so it is not compared.
        if (!c.ok) continue;
        EXPECT_EQ(number, c.number) << c.value;
        // Needed for zero: -0.0 equals 0.0 in the comparison above, so a lost sign would go
        // unnoticed.
        EXPECT_EQ(std::signbit(number), std::signbit(c.number)) << c.value;
    }
}

TEST(XMLTokenizerTest, ClearResetsTheTokenAndTheNextCallClearsIt) {
    XMLTokenizer tokenizer;
    tokenizer.init("<a b=\"1\" c=\"2\"/>text that is longer than the inline buffer", 7, false, true, false);
    XMLToken token;
    ASSERT_EQ(tokenizer.nextToken(&token, kStandardEntities), XMLTokenizer::kToken);
    ASSERT_NE(token.attributes, nullptr);
    // The same token is passed again without being cleared. The call must drop the two attributes
    // and the empty-element mark, or the text token would seem to have them.
    ASSERT_EQ(tokenizer.nextToken(&token, kStandardEntities), XMLTokenizer::kToken);
    EXPECT_EQ(token.attributes, nullptr);
    EXPECT_EQ(token.emptyElement, 0);
    // The text is longer than 31 bytes, so it lies in an allocated buffer. Clearing must release
    // that and return to the inline one.
    EXPECT_FALSE(token.usesInlineBuffer());
    token.clear();
    EXPECT_EQ(token.kind, XMLToken::kNone);
    EXPECT_TRUE(token.usesInlineBuffer());
    EXPECT_STREQ(token.text, "");
}

TEST(XMLTokenizerTest, FailedAllocationsGiveOutOfMemoryOrDropTheAttribute) {
    memfail::FailingPlatformMemory platform;
    // Declared before the tokenizer and the token, so it is destroyed after them and their memory
    // goes back through the same platform it came from.
    memfail::ScopedPlatformMemory installed(platform);
    XMLTokenizer tokenizer;
    XMLToken token;

    // Initialising copies the text and so allocates. The failure is armed afterwards, so that it
    // hits the token's allocation and not this copy.
    tokenizer.init("a text token too long for the inline buffer", 7, false, true, false);
    platform.failOn(memfail::MemoryCall::Alloc, 1);
    EXPECT_EQ(tokenizer.nextToken(&token, kStandardEntities), XMLTokenizer::kOutOfMemory);

    // Each attribute allocates its name, its value and its node, in that order.
    tokenizer.init("<a b=\"1\" c=\"2\" d=\"3\">", 7, false, true, false);
    // The second allocation is the value of b. That attribute is dropped as a whole, and the tag
    // goes on with c and d instead of failing.
    platform.failOn(memfail::MemoryCall::Alloc, 2);
    ASSERT_EQ(tokenizer.nextToken(&token, kStandardEntities), XMLTokenizer::kToken);
    EXPECT_EQ(describe(token), "tag:a{d=3,c=2}");

    tokenizer.init("<a b=\"1\" c=\"2\">", 7, false, true, false);
    // With three allocations per attribute the sixth is the node of c. Its name and value exist by
    // then, but without a node the attribute is left out and b remains.
    platform.failOn(memfail::MemoryCall::Alloc, 6);
    ASSERT_EQ(tokenizer.nextToken(&token, kStandardEntities), XMLTokenizer::kToken);
    EXPECT_EQ(describe(token), "tag:a{b=1}");
}

TEST(XMLTokenizerTest, InitOwnsTheTextAndSetsTheEncodingByVersion) {
    XMLTokenizer tokenizer;
    XMLToken token;
    // A tokenizer that was never initialised reports the end of the text at once.
    EXPECT_EQ(tokenizer.nextToken(&token, kStandardEntities), XMLTokenizer::kEndOfText);

    // Taken over without a copy: the tokenizer frees it on re-initialisation.
    tokenizer.init(copyCString("<a/>"), 5, true, false, false);
    // Version 5 does not honour the code-page request: the setting stays off and the encoding is
    // 6. With version 6 the same request is honoured and the encoding is 0.
    EXPECT_EQ(tokenizer.encoding(), 6);
    EXPECT_FALSE(tokenizer.useCodePage());
    ASSERT_EQ(tokenizer.nextToken(&token, kStandardEntities), XMLTokenizer::kToken);
    EXPECT_STREQ(token.text, "a");

    const char* source = "<b/>";
    tokenizer.init(source, 6, true, true, false);
    // Here the fourth argument asks for a copy, so the caller keeps its own text and the
    // tokenizer's pointer differs.
    EXPECT_NE(tokenizer.text(), source);
    EXPECT_EQ(tokenizer.encoding(), 0);
    EXPECT_TRUE(tokenizer.useCodePage());
    EXPECT_EQ(tokenizer.cursor(), tokenizer.text());

    // Re-initialising with the held text itself keeps it alive.
    tokenizer.init(tokenizer.text(), 7, false, false, false);
    ASSERT_EQ(tokenizer.nextToken(&token, kStandardEntities), XMLTokenizer::kToken);
    EXPECT_STREQ(token.text, "b");

    // Null is accepted and acts like empty text.
    tokenizer.init(nullptr, 7, false, true, false);
    EXPECT_EQ(tokenizer.nextToken(&token, kStandardEntities), XMLTokenizer::kEndOfText);
}

// Each byte of `text` widened to one unit.
std::u16string widen(const char* text) {
    std::u16string units;
    // Going through the unsigned byte keeps 0xC3 as 0x00C3; a signed char would be extended to
    // 0xFFC3.
    for (const char* p = text; *p; ++p) units += char16_t(uint8_t(*p));
    return units;
}

std::string narrow(const char16_t* units, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (units[i] >= 0x20 && units[i] < 0x7F) {
            out += char(units[i]);
        } else {
            // A backslash, the 'u', four digits and the terminator take seven characters; a 16-bit
            // unit never needs more digits.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(units[i]));
            out += escape;
        }
    }
    return out;
}

std::string narrow(const char16_t* units) {
    return narrow(units, std::char_traits<char16_t>::length(units));
}

// As `describe`, with "&" after text that holds entities and "end:" before end tags.
std::string describe16(const XMLToken16& token, const char16_t* text) {
    // These tokens hold a position and a length and no characters, so the text passed in must be
    // the very one that was scanned.
    const std::string range = narrow(text + token.start, size_t(token.length));
    switch (token.kind) {
        case XMLToken::kTag: {
            std::string out = std::string(token.isEndTag ? "end:" : "tag:") + range;
            if (token.attributes) {
                out += "{";
                // Attributes are the exception: they carry their own terminated strings, in which
                // entities are already decoded.
                for (const XMLToken16::Attribute* a = token.attributes; a; a = a->next) {
                    out += narrow(a->name) + "=" + narrow(a->value);
                    if (a->next) out += ",";
                }
                out += "}";
            }
            if (token.emptyElement) out += "/";
            return out;
        }
        case XMLToken::kText:
            return "text:" + range + (token.hasEntities ? "&" : "");
        case XMLToken::kXmlDeclaration:
            return "decl:" + range;
        case XMLToken::kDoctype:
            return "doctype:" + range;
        case XMLToken::kCData:
            return "cdata:" + range;
        default:
            return "kind" + std::to_string(token.kind);
    }
}

// Follows the same two phases as the byte version, so the results of both can be compared
// directly.
Scan scanAll16(const std::u16string& units, Options options = {}) {
    XMLTokenizer16 tokenizer;
    tokenizer.init(units.c_str(), options.contentVersion, false, options.ignoreWhite);
    // This tokenizer reads the caller's units in place, so the cursor is compared with them
    // directly, and the string must stay alive and unchanged during the scan.
    const char16_t* begin = units.c_str();
    const char16_t* end = begin + units.size();
    Scan scan;
    XMLToken16 token;
    int calls = 0;
    for (; calls < 1000; ++calls) {
        scan.result = tokenizer.nextToken(&token);
        if (tokenizer.cursor() < begin || tokenizer.cursor() > end) scan.cursorInsideText = false;
        if (scan.result != XMLTokenizer::kToken) break;
        scan.tokens.push_back(describe16(token, begin));
    }
    EXPECT_LT(calls, 1000);
    int result = scan.result;
    while (result != XMLTokenizer::kEndOfText && scan.callsToEnd < 1000) {
        // As in the byte version, calls go on after an error until the end is reported.
        result = tokenizer.nextToken(&token);
        if (tokenizer.cursor() < begin || tokenizer.cursor() > end) scan.cursorInsideText = false;
        ++scan.callsToEnd;
    }
    EXPECT_LT(scan.callsToEnd, 1000);
    return scan;
}

TEST(XMLTokenizer16Test, WellFormedDocumentsGiveRangesOfTheText) {
    // Text keeps its entities as written, because a range cannot hold decoded characters; the
    // trailing "&" shows that the token was flagged for later decoding. Attribute values are
    // decoded, but "&AMP;" stays because names are case-sensitive here. The range of an end tag
    // includes the '/'.
    const DocumentCase cases[] = {
        {"<a>hi</a>", {"tag:a", "text:hi", "end:/a"}},
        {"<br/><br />", {"tag:br/", "tag:br/"}},
        {"<img src=\"x.png\" alt='y'/>", {"tag:img{alt=y,src=x.png}/"}},
        {"<a t=\"&lt;&AMP;&nbsp;\">", {"tag:a{t=<&AMP;\\u00A0}"}},
        {"<p>a &amp; b</p>", {"tag:p", "text:a &amp; b&", "end:/p"}},
        {"<!-- c --><a/>", {"tag:a/"}},
        {"<![CDATA[<b>]]>", {"cdata:<b>"}},
        {"<!DOCTYPE r [<!ENTITY e \"v\">]><r/>", {"doctype:<!DOCTYPE r [<!ENTITY e \"v\">]>", "tag:r/"}},
        {"<?xml version=\"1.0\" encoding=\"Shift-JIS\"?>",
         {"decl:<?xml version=\"1.0\" encoding=\"Shift-JIS\"?>"}},
    };
    for (const DocumentCase& c : cases) {
        const Scan scan = scanAll16(widen(c.text));
        EXPECT_EQ(scan.tokens, c.tokens) << c.text;
        EXPECT_EQ(scan.result, XMLTokenizer::kEndOfText) << c.text;
    }
    // White space handling agrees with the byte version, including the single empty text token
    // after the last tag in version 5.
    EXPECT_EQ(scanAll16(u"  <a>\n <b/> x ", {.ignoreWhite = true}).tokens,
              (Tokens{"tag:a", "tag:b/", "text: x "}));
    EXPECT_EQ(scanAll16(u"<a/> ", {.contentVersion = 5, .ignoreWhite = true}).tokens,
              (Tokens{"tag:a/", "text:"}));
}

TEST(XMLTokenizer16Test, MalformedInputEndsLikeTheByteTokenizer) {
    for (const MalformedCase& c : kMalformedCases) {
        for (int version : {5, 7}) {
            const Scan scan = scanAll16(widen(c.text), {.contentVersion = version});
            EXPECT_EQ(scan.result, c.result) << c.text << " version " << version;
            // Only the number of tokens is compared, since the two helpers describe some tokens
            // differently, such as end tags.
            EXPECT_EQ(scan.tokens.size(), c.tokens.size()) << c.text;
            EXPECT_TRUE(scan.cursorInsideText) << c.text;
        }
    }
    // The version limit for line breaks in values is the same here: an error in 6, accepted in 7.
    EXPECT_EQ(scanAll16(u"<a t=\"1\n2\"/>", {.contentVersion = 6}).result,
              XMLTokenizer::kMalformedAttributeValue);
    EXPECT_EQ(scanAll16(u"<a t=\"1\n2\"/>", {.contentVersion = 7}).result, XMLTokenizer::kEndOfText);
}

TEST(XMLTokenizer16Test, DecodeEntitiesUsesTheFixedCaseSensitiveSet) {
    XMLTokenizer16 tokenizer;
    tokenizer.init(u"", 7, false, false);
    // The capital forms "&AMP;" and "&#X43;" are not recognised and stay, as does the lone '&'
    // before the space. 0x10041 is cut to 16 bits and gives 'A'.
    std::u16string text = u"&apos;&amp;&gt;&lt;&nbsp;&quot;&AMP;&#65;&#x42;&#X43;&#x20AC;&#x10041;&bogus;& x";
    // Decoding shortens the text in place, but the string object keeps its old size. The result is
    // therefore read up to the first zero unit.
    tokenizer.decodeEntities(text.data());
    EXPECT_EQ(narrow(text.c_str()), "'&><\\u00A0\"&AMP;AB&#X43;\\u20ACA&bogus;& x");
}

// Many '&' and one ';' at the end: every '&' ends its reference at the same ';', which
// is found once, so the text decodes in linear time in both tokenizers. Each reference
// from the second '&' on is also tried, and the last one before the ';' still decodes.
TEST(XMLTokenizer16Test, ManyAmpersandsBeforeOneSemicolonDecodeInLinearTime) {
    constexpr size_t kAmpersands = 300000;
    const auto started = std::chrono::steady_clock::now();

    std::string bytes(kAmpersands, '&');
    bytes += "amp;x";
    XMLTokenizer tokenizer;
    tokenizer.init("", 7, false, true, false);
    tokenizer.decodeEntities(bytes.data(), kStandardEntities);
    // All ampersands but the last stay as they are, and the last one with "amp;" decodes to one
    // more, so the count is unchanged.
    EXPECT_EQ(std::string(bytes.c_str()), std::string(kAmpersands, '&') + "x");

    std::u16string units(kAmpersands, u'&');
    units += u"amp;x";
    XMLTokenizer16 tokenizer16;
    tokenizer16.init(u"", 7, false, false);
    tokenizer16.decodeEntities(units.data());
    EXPECT_EQ(std::u16string(units.c_str()), std::u16string(kAmpersands, u'&') + u"x");

    const auto elapsed = std::chrono::steady_clock::now() - started;
    // Searching for the ';' again from each '&' would take about 300000 * 300000 / 2, or 45
    // billion steps, far beyond this limit. Linear work leaves a wide margin even on a slow
    // machine.
    EXPECT_LT(elapsed, std::chrono::seconds(3));
}

TEST(XMLTokenizerTest, CharacterReferencesWithTheCodePageSettingDecodeFromTheCodePage) {
    XMLTokenizer tokenizer;
    // The third argument turns on the code page, which changes how numeric references below 256
    // are read.
    tokenizer.init("", 7, true, true, false);
    char text[] = "&#128;&#65;";
    tokenizer.decodeEntities(text, kStandardEntities);
    // Byte 0x80 of the Windows code page is the euro sign, not U+0080.
    EXPECT_EQ(printable(text), "\\xE2\\x82\\xACA");

    XMLTokenizer16 tokenizer16;
    tokenizer16.init(u"", 7, true, false);
    std::u16string units = u"&#128;&#65;";
    tokenizer16.decodeEntities(units.data());
    // The 16-bit form stores the euro sign as the single unit U+20AC, where the byte form above
    // needs three bytes. The 'A' is the same in both.
    EXPECT_EQ(narrow(units.c_str()), "\\u20ACA");
}

}  // namespace
}  // namespace Zunder
