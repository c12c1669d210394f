// The layout library's generated property tables against ICU's properties of every
// code point (a test-only oracle of the same Unicode version).

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <map>
#include <string>

#include "text/layout/UnicodeProperties.h"

namespace coreplayer {
namespace {

// Value names in the order of the library's enumerations.
const char* const kBidiNamesInOrder[] = {"L",   "R",   "AL",  "EN",  "ES",  "ET",  "AN",  "CS",
                                         "NSM", "BN",  "B",   "S",   "WS",  "ON",  "LRE", "LRO",
                                         "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"};
// Indexed by the value of lineBreakClassOf, so a class added or moved in the library must move
// here too. The spellings are ICU's short names, except "OPW", which the test itself substitutes
// for wide opening punctuation.
const char* const kLineNamesInOrder[] = {"OP", "CL", "CP", "QU", "GL", "NS", "EX", "SY", "IS", "PR", "PO",
                                         "NU", "ID", "AL", "HL", "IN", "HY", "BB", "B2", "BA", "ZW", "CM",
                                         "WJ", "H2", "H3", "JL", "CB", "JV", "JT", "RI", "EB", "EM", "ZWJ",
                                         "AI", "BK", "CJ", "CR", "LF", "NL", "SA", "SG", "SP", "XX", "OPW"};
// These are ICU's long names, unlike the bidi and line lists, so the lookup must ask for the long
// form or ordinary classes would fail to compare.
const char* const kGraphemeNamesInOrder[] = {
    "Other",   "CR",          "LF", "Control", "Extend", "ZWJ", "Regional_Indicator",
    "Prepend", "SpacingMark", "L",  "V",       "T",      "LV",  "LVT"};
const char* const kWordNamesInOrder[] = {"Other",
                                         "CR",
                                         "LF",
                                         "Newline",
                                         "Extend",
                                         "ZWJ",
                                         "Regional_Indicator",
                                         "Format",
                                         "Katakana",
                                         "Hebrew_Letter",
                                         "ALetter",
                                         "Single_Quote",
                                         "Double_Quote",
                                         "MidNumLet",
                                         "MidLetter",
                                         "MidNum",
                                         "Numeric",
                                         "ExtendNumLet",
                                         "WSegSpace"};

// ICU returns null for a value that has no name, and a std::string can't be built from null. The
// "?" matches no entry in the name lists, so such a value shows up as a mismatch.
std::string icuName(UProperty property, int32_t value, UPropertyNameChoice choice) {
    const char* name = u_getPropertyValueName(property, value, choice);
    return name ? name : "?";
}

TEST(UnicodePropertiesIcu, ClassTablesAgreeWithIcuForEveryCodePoint) {
    // One counter per table, in the order of the checks below: 0 bidi, 1 line break, 2 grapheme, 3
    // word.
    int mismatches[4] = {};
    // The range takes in surrogates and unassigned code points, so the tables' default values are
    // compared as well.
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        std::string bidi =
            icuName(UCHAR_BIDI_CLASS, u_getIntPropertyValue(c, UCHAR_BIDI_CLASS), U_SHORT_PROPERTY_NAME);
        std::string line =
            icuName(UCHAR_LINE_BREAK, u_getIntPropertyValue(c, UCHAR_LINE_BREAK), U_SHORT_PROPERTY_NAME);
        int32_t category = u_charType(c);
        // The tables resolve two refinements of the line-break class ahead of time.
        if (line == "SA" && (category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK))
            line = "CM";
        int32_t width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        // Opening punctuation is split by East Asian width: U+300C is wide and becomes OPW,
        // whereas the ASCII parenthesis U+0028 is narrow and stays OP.
        if (line == "OP" && (width == U_EA_FULLWIDTH || width == U_EA_WIDE || width == U_EA_HALFWIDTH))
            line = "OPW";
        std::string grapheme =
            icuName(UCHAR_GRAPHEME_CLUSTER_BREAK, u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK),
                    U_LONG_PROPERTY_NAME);
        std::string word =
            icuName(UCHAR_WORD_BREAK, u_getIntPropertyValue(c, UCHAR_WORD_BREAK), U_LONG_PROPERTY_NAME);
        struct Check {
            std::string expected;
            const char* actual;
        } checks[] = {{bidi, kBidiNamesInOrder[bidiClassOf(c)]},
                      {line, kLineNamesInOrder[lineBreakClassOf(c)]},
                      {grapheme, kGraphemeNamesInOrder[graphemeBreakClassOf(c)]},
                      {word, kWordNamesInOrder[wordBreakClassOf(c)]}};
        for (int k = 0; k < 4; ++k) {
            // The left side is a std::string, so this compares characters and not pointers.
            if (checks[k].expected == checks[k].actual) continue;
            // The counter rises on each mismatch but only the first five per table are printed, so
            // a shifted table doesn't flood the log with over a million lines.
            if (mismatches[k]++ < 5)
                ADD_FAILURE() << "property " << k << " of U+" << std::hex << c << ": " << checks[k].actual
                              << " where ICU has " << checks[k].expected;
        }
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(mismatches[k], 0) << "property " << k;
}

// Checks a one-to-one relation by recording the first pairing seen in both directions, then pins
// some codes to fixed numbers. Only a consistent numbering passes the first part, and only the
// expected one passes the second.
TEST(UnicodePropertiesIcu, ScriptsHaveOneCodeEachInTheLayoutNumbering) {
    std::map<std::string, uint32_t> codeOfScript;
    std::map<uint32_t, std::string> scriptOfCode;
    int conflicts = 0;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        // Reset for each code point, because ICU functions return early when they are handed a
        // status that already holds an error.
        UErrorCode status = U_ZERO_ERROR;
        std::string name = uscript_getShortName(uscript_getScript(c, &status));
        uint32_t code = scriptOf(c);
        // Common and unknown scripts are checked here and kept out of the maps. They share a code,
        // which the one-to-one check would count as a conflict. The comparison adds 1 when it is
        // wrong and 0 when it is right.
        if (name == "Zyyy" || name == "Zzzz") {
            conflicts += code != kScriptCommon;
            continue;
        }
        if (name == "Zinh") {
            conflicts += code != kScriptInherited;
            continue;
        }
        // emplace leaves an existing entry alone and returns it, so both lookups give the first
        // pairing seen. If "Arab" was first met with code 1, a later "Arab" with 3 fails on the
        // first map, and a "Grek" with 1 fails on the second.
        auto [known, added] = codeOfScript.emplace(name, code);
        auto [owner, claimed] = scriptOfCode.emplace(code, name);
        if (known->second != code || owner->second != name) {
            if (conflicts++ < 5) ADD_FAILURE() << std::hex << c << " " << name << " " << code;
        }
    }
    EXPECT_EQ(conflicts, 0);
    // Swapping the codes of two scripts throughout would still be one-to-one, so these numbers are
    // pinned separately.
    struct Fixed {
        const char* script;
        uint32_t code;
    } fixed[] = {{"Arab", 1},  {"Armn", 2},  {"Beng", 4},  {"Cyrl", 13}, {"Deva", 14}, {"Grek", 20},
                 {"Hani", 24}, {"Hebr", 26}, {"Hira", 27}, {"Kana", 30}, {"Khmr", 32}, {"Laoo", 34},
                 {"Latn", 35}, {"Mlym", 38}, {"Sinh", 49}, {"Taml", 55}, {"Thai", 60}, {"Tibt", 61}};
    // A script that was never met is inserted with code 0, which differs from all the codes listed
    // and therefore fails.
    for (const Fixed& f : fixed) EXPECT_EQ(codeOfScript[f.script], f.code) << f.script;
    // Common and inherited characters (a space, a combining acute, a code point out of
    // range) share one code.
    for (uint32_t c : {0x20u, 0x301u, 0x110000u}) EXPECT_EQ(scriptOf(c), 254u) << std::hex << c;
}

TEST(UnicodePropertiesIcu, MirrorsBracketsAndSpaceSeparatorsAgreeWithIcu) {
    int mismatches = 0;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        // Starts at zero for each code point so that no pair is carried over from an earlier
        // bracket.
        uint32_t pair = 0;
        uint32_t bracket = bidiBracketOf(c, &pair);
        // ICU numbers the types 0 for none, 1 for opening and 2 for closing, and the library's
        // return value has to use the same numbers.
        int32_t icuBracket = u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
        // ICU returns the character itself when it has no mirror or paired bracket, so
        // bidiMirrorOf must do so too. The pair is compared only for brackets, as the library's
        // output isn't relied on elsewhere. For U+0028 the mirror is 0x29, the type 1 and the pair
        // 0x29.
        bool same = uint32_t(u_charMirror(c)) == bidiMirrorOf(c) && bracket == uint32_t(icuBracket) &&
                    (bracket == 0 || pair == uint32_t(u_getBidiPairedBracket(c))) &&
                    isSpaceSeparator(c) == (u_charType(c) == U_SPACE_SEPARATOR);
        // The count moves only when something differs, because the right side is not evaluated for
        // a match. One code point counts once even if several properties disagree.
        if (!same && mismatches++ < 5) ADD_FAILURE() << "U+" << std::hex << c;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace coreplayer
