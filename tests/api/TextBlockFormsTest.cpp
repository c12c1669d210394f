// Forms of the text a block lays out that differ from its raw text: typographic cases
// that change the characters (upper, lower, capitals with small capitals, with the
// Turkish dotted and dotless i), and words broken at a soft hyphen, which then shows as
// a hyphen-minus; the raw text and the indexes scripts see stay those of the content.

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "tests/api/TextBlockWorld.h"

namespace Quenvar {
namespace {

class TextBlockFormsTest : public TextBlockWorld {
protected:
    // The glyph ids of a line, in order, from its dump.
    std::vector<uint32_t> glyphIds(Atom line) {
        const std::string dump = textOf(call(line, "dump"));
        std::vector<uint32_t> ids;
        const std::regex gid("<glyph [^>]* gid='([0-9]+)'");
        for (auto it = std::sregex_iterator(dump.begin(), dump.end(), gid); it != std::sregex_iterator();
             ++it)
            ids.push_back(uint32_t(std::stoul((*it)[1])));
        return ids;
    }
    std::vector<uint32_t> glyphsOf(const std::u32string& codes) {
        coreplayer::FontStatus status = 0;
        std::vector<uint32_t> ids;
        for (char32_t c : codes) ids.push_back(coreplayer::glyphForChar(&status, sans->font, uint32_t(c)));
        return ids;
    }
    Atom casedLine(const char* content, const char* typographicCase, const char* locale = "en") {
        const Atom elementFormat = format();
        set(elementFormat, "typographicCase", text(typographicCase));
        set(elementFormat, "locale", text(locale));
        return line(block(utf8Element(content, elementFormat)), kNullObjectAtom, 1000);
    }
};

TEST_F(TextBlockFormsTest, CaseTransformsChangeTheCharactersLaidOut) {
    const struct {
        const char* content;
        const char* typographicCase;
        const char* locale;
        std::u32string shown;
    } cases[] = {
        {"Hello, World", "uppercase", "en", U"HELLO, WORLD"},
        {"Hello, World", "lowercase", "en", U"hello, world"},
        {"Hello, World", "default", "en", U"Hello, World"},
        {"\u00e9t\u00e9 \u00c9T\u00c9", "lowercase", "en", U"\u00e9t\u00e9 \u00e9t\u00e9"},
        // Capitals stay, lower-case letters become capitals (a font's small capitals
        // from capitals, where it has them; this one has none).
        {"Small Caps", "capsAndSmallCaps", "en", U"SMALL CAPS"},
        // Turkish: i and I keep their dots apart.
        {"iI", "uppercase", "tr", U"\u0130I"},
        {"iI", "lowercase", "tr", U"i\u0131"},
        {"iI", "uppercase", "en", U"II"},
    };
    for (const auto& c : cases) {
        const Atom made = casedLine(c.content, c.typographicCase, c.locale);
        ASSERT_NE(made, kNullObjectAtom) << c.content;
        EXPECT_EQ(glyphIds(made), glyphsOf(c.shown))
            << c.content << " " << c.typographicCase << " " << c.locale;
    }
}

TEST_F(TextBlockFormsTest, ACasedLineKeepsTheContentsTextAndIndexes) {
    const Atom made = casedLine("abc def", "uppercase");
    ASSERT_NE(made, kNullObjectAtom);
    EXPECT_NEAR(numberOf(made, "textWidth"), widthOf("ABC DEF"), 0.01);
    EXPECT_EQ(read(made, "rawTextLength"), "7");
    EXPECT_EQ(read(get(made, "textBlock"), "content"), "[object TextElement]");
    EXPECT_EQ(read(get(get(made, "textBlock"), "content"), "rawText"), "abc def");
    EXPECT_EQ(core->toNumber(call(made, "getAtomTextBlockBeginIndex", {number(4)})), 4);
    EXPECT_EQ(core->toNumber(call(get(made, "textBlock"), "findNextWordBoundary", {number(0)})), 3);
}

TEST_F(TextBlockFormsTest, AWordBreaksAtItsSoftHyphenWithAVisibleHyphen) {
    const Atom made = block(utf8Element("xx ab\u00ADcd ef", format()));
    const Atom first = line(made, kNullObjectAtom, widthOf("xx ab-") + 0.01);
    ASSERT_NE(first, kNullObjectAtom);
    EXPECT_EQ(read(first, "rawTextLength"), "6") << "the soft hyphen ends the line";
    EXPECT_NEAR(numberOf(first, "textWidth"), widthOf("xx ab-"), 0.01);
    EXPECT_EQ(glyphIds(first), glyphsOf(U"xx ab-"));
    EXPECT_EQ(read(made, "textLineCreationResult"), "success");
    const Atom second = line(made, first, 1000);
    ASSERT_NE(second, kNullObjectAtom);
    EXPECT_EQ(read(second, "textBlockBeginIndex"), "6");
    EXPECT_EQ(glyphIds(second), glyphsOf(U"cd ef"));

    // Room for the whole word: no hyphen, and the soft hyphen shows nothing.
    const Atom whole = block(utf8Element("xx ab\u00ADcd ef", format()));
    const Atom wide = line(whole, kNullObjectAtom, widthOf("xx abcd") + 0.01);
    ASSERT_NE(wide, kNullObjectAtom);
    EXPECT_EQ(read(wide, "rawTextLength"), "9");
    EXPECT_NEAR(numberOf(wide, "textWidth"), widthOf("xx abcd"), 0.01);

    // Too narrow even for the hyphenated part: the word goes to the next line whole.
    const Atom narrow = block(utf8Element("xx ab\u00ADcd", format()));
    const Atom short_ = line(narrow, kNullObjectAtom, widthOf("xx a") + 0.01);
    ASSERT_NE(short_, kNullObjectAtom);
    EXPECT_EQ(read(short_, "rawTextLength"), "3");
    const Atom rest = line(narrow, short_, 1000);
    EXPECT_EQ(glyphIds(rest), glyphsOf(U"abcd"));
}

TEST_F(TextBlockFormsTest, ASoftHyphenAtAWordsEndIsNoBreak) {
    // A soft hyphen as a word's first unit or its last one is no place to break.
    const Atom made = block(utf8Element("xx \u00ADabc\u00AD yy", format()));
    const Atom first = line(made, kNullObjectAtom, widthOf("xx abc") - 0.5);
    ASSERT_NE(first, kNullObjectAtom);
    const std::vector<uint32_t> hyphen = glyphsOf(U"-");
    for (uint32_t id : glyphIds(first)) EXPECT_NE(id, hyphen[0]);
    const Atom second = line(made, first, 1000);
    ASSERT_NE(second, kNullObjectAtom);
    for (uint32_t id : glyphIds(second)) EXPECT_NE(id, hyphen[0]);
}

}  // namespace
}  // namespace Quenvar
