/*
 * Holds two tables, each built on the first call of its function and handed out as a const
 * reference that stays valid until the program ends. Because the functions are inline, all sources
 * that include the header share one copy of each table. An HTML case pairs its input and import
 * conditions with the plain text alone; formats are not in the table, so a case whose markup
 * changes only the look still lists just its characters. A style sheet case pairs the CSS with an
 * optional list, in which no value and an empty list mean different things.
 */
#pragma once
// The edge cases of the HTML text tests' tables as data: HTML texts with the content
// version and field flags each is imported under and the text it stores, and style
// sheets as CSS text with the rules they read as (none when the sheet does not parse).
// The tests check each case (and the formats of the HTML cases, by label); the seeds of
// the HTML text fuzz target are written from the same cases (fuzz/html_seeds.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/classic/EditTextRecord.h"

namespace htmlsamples {

// Cases with kHtml alone are for single-line fields, where paragraphs and br may store no line
// break.
inline constexpr uint32_t kMultilineHtml = textclassic::kHtml | textclassic::kMultiline;

// The same markup can store different text under another version or other flags. Two paragraphs x
// and y give "x\ny\n" in a multiline field at version 8, "xy" in a single-line field at version 7,
// and "x\ny\n" again in a single-line field at version 6. The label identifies the case to the
// tests that hold its formats, so it must stay unique and change together with them.
struct HtmlImportSample {
    const char* label;
    int version;
    uint32_t flags;
    std::string html;
    std::u16string text;
};

inline const std::vector<HtmlImportSample>& htmlImportSamples() {
    using textclassic::kHtml;
    // A closed paragraph ends in a line feed, even the last one, while list items only get breaks
    // between them: "a<li>b</li><li>c</li>d" stores no break after d. The sbr tag stores a
    // carriage return, also in a single-line field that drops br. An unknown entity stays as
    // written, and input that breaks off inside a tag keeps the text before it.
    static const std::vector<HtmlImportSample> samples = {
        {"centred then left paragraph", 8, kMultilineHtml, "<p align=\"center\">x</p><p>y</p>", u"x\ny\n"},
        {"paragraphs of a single-line field", 7, kHtml, "<p align=\"center\">x</p><p>y</p>", u"xy"},
        {"paragraphs of a single-line field below 7", 6, kHtml, "<P>x</P><p>y</p>", u"x\ny\n"},
        {"relative, capped and smallest sizes", 8, kMultilineHtml,
         "<font size=\"12\">a<font size=\"+2\">b</font><font size=\"-2\">c</font><font size=\"200\">d</font>"
         "<font size=\"0\">e</font></font>",
         u"abcde"},
        {"br in a single-line field and sbr", 8, kHtml, "a<br>b<sbr>c", u"ab\rc"},
        {"br in a multiline field", 8, kMultilineHtml, "a<BR/>b", u"a\nb"},
        {"br below 7 in a single-line field", 6, kHtml, "a<br>b", u"a\nb"},
        {"entities", 8, kMultilineHtml, "&lt;&AMP;&quot;&apos;&gt;&nbsp;&#65;&#x42;&bogus; & x",
         u"<&\"'>\u00A0AB&bogus; & x"},
        {"bold, italic, underline nest and close", 8, kMultilineHtml, "<b>a<i>b<u>c</u></i></b>d", u"abcd"},
        {"unmatched closing tags are ignored", 8, kMultilineHtml, "<b>a</i></font>b</b>c", u"abc"},
        {"font face, colour, spacing and kerning", 8, kMultilineHtml,
         "<font face=\"Arial\" color=\"#ff8000\" letterspacing=\"1.5\" kerning=\"true\">a</font>"
         "<font letterspacing=\"0.025\" kerning=\"0\">b</font>",
         u"ab"},
        {"spacing and kerning wait for version 8", 7, kMultilineHtml,
         "<font letterspacing=\"2\" kerning=\"1\">a</font>", u"a"},
        {"links", 8, kMultilineHtml, "<a href=\"event:go\" target=\"_top\">x</a>y", u"xy"},
        {"list items break lines and bullet their paragraphs", 8, kMultilineHtml, "a<li>b</li><li>c</li>d",
         u"a\nb\nc\nd"},
        {"text format settings and tab stops", 8, kMultilineHtml,
         "<textformat leftmargin=\"5\" rightmargin=\" -3x\" indent=\"2\" blockindent=\"q\" leading=\"4\" "
         "tabstops=\"10,20,99999999999\">a<tab/>b</textformat>c",
         u"a\tbc"},
        {"unlisted tags without a style have no effect", 8, kMultilineHtml, "<title>a</title><x>b", u"ab"},
        {"malformed text keeps what was read", 8, kMultilineHtml, "<b>kept</b><font size=\"3 x", u"kept"},
        {"comments, declarations and CDATA are not text", 8, kMultilineHtml,
         "<?xml version=\"1.0\"?><!-- c -->a<![CDATA[b]]>c", u"ac"},
        {"white space alone is dropped in 6 and 7", 7, kMultilineHtml, "<p>a</p>  \n <p>b</p>", u"a\nb\n"},
    };
    return samples;
}

// Selectors with their declarations, in the order read.
using CssRules =
    std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>>;

// No rules at all means that the sheet is refused. An empty list is a sheet that parses and holds
// nothing, and a selector with an empty list is a rule without declarations, as "p {" gives.
struct CssSample {
    std::u16string css;
    std::optional<CssRules> rules;
};

inline const std::vector<CssSample>& cssSamples() {
    // Selectors come out in lower case (".Note" as ".note") and property names without hyphens
    // ("font-size" as "fontSize"). A space before the closing brace stays in the value, as in
    // "#FF0000 ", but a line feed there does not. Of two declarations of one property the later
    // wins. A list may have 16 selectors, a to p; the 17th, q, makes the whole sheet fail. An
    // unclosed block passes while it is empty, but not after "color: red".
    static const std::vector<CssSample> samples = {
        {u"", CssRules{}},
        {u"p, h1 ,.Note { font-size: 12px; color:#FF0000 }",
         CssRules{{u"p", {{u"fontSize", u"12px"}, {u"color", u"#FF0000 "}}},
                  {u"h1", {{u"fontSize", u"12px"}, {u"color", u"#FF0000 "}}},
                  {u".note", {{u"fontSize", u"12px"}, {u"color", u"#FF0000 "}}}}},
        {u"a{font-family: Arial}", CssRules{{u"a", {{u"fontFamily", u"Arial"}}}}},
        {u"a { color : red ; text-decoration:underline\n}",
         CssRules{{u"a", {{u"color", u"red "}, {u"textDecoration", u"underline"}}}}},
        {u"a{x-:1;}a{y:2}", CssRules{{u"a", {{u"y", u"2"}}}}},
        {u"a{c:1;c:2}", CssRules{{u"a", {{u"c", u"2"}}}}},
        {u"p", std::nullopt},
        {u"p {", CssRules{{u"p", {}}}},
        {u"p { color: red", std::nullopt},
        {u"p { color red }", std::nullopt},
        {u"p { color: }", CssRules{{u"p", {{u"color", u""}}}}},
        {u"p q {}", std::nullopt},
        {u"p,", CssRules{{u"p", {}}}},
        {u"p {} ", CssRules{{u"p", {}}}},
        {u"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p{}", CssRules{{u"a", {}},
                                                        {u"b", {}},
                                                        {u"c", {}},
                                                        {u"d", {}},
                                                        {u"e", {}},
                                                        {u"f", {}},
                                                        {u"g", {}},
                                                        {u"h", {}},
                                                        {u"i", {}},
                                                        {u"j", {}},
                                                        {u"k", {}},
                                                        {u"l", {}},
                                                        {u"m", {}},
                                                        {u"n", {}},
                                                        {u"o", {}},
                                                        {u"p", {}}}},
        {u"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q{}", std::nullopt},
    };
    return samples;
}

}  // namespace htmlsamples
