// Collator and StringTools in a player's script world: construction errors (nulls, the
// mode recognised only as the interned constant, "Constructor Failed" never reached for
// good names), the modes' options, the status after an unsupported option, comparisons,
// case mapping, the locale names and the available names per service.

#include <string>
#include <vector>

#include "tests/api/GlobalizationWorld.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

class CollatorTest : public GlobalizationWorldTest {
protected:
    Atom collatorClass() { return definition("Collator", "vantor.globalization"); }
    Atom stringToolsClass() { return definition("StringTools", "vantor.globalization"); }
    Atom mode(const char* name) { return get(definition("CollatorMode", "vantor.globalization"), name); }
    // The mode is read from the CollatorMode class, not written as text, so the constructor is
    // given the very constant it recognises.
    Atom collator(const char* locale, const char* modeName = "SORTING") {
        return keep(construct(collatorClass(), {text(locale), mode(modeName)}));
    }
    Atom stringTools(const char* locale) { return keep(construct(stringToolsClass(), {text(locale)})); }
};

TEST_F(CollatorTest, ConstructionErrors) {
    struct ErrorCase {
        Atom locale, initialMode;
        int classId;
        int32_t errorId;
        const char* what;
    };
    // The rows cover a null for either argument, error 2007, and a mode that is not recognised,
    // error 1508. The third row fails by its spelling; the fourth is spelled correctly and fails
    // by identity.
    const ErrorCase cases[] = {
        {kNullObjectAtom, text("sorting"), Toplevel::kTypeErrorClass, 2007, "requestedLocaleIDName"},
        {text("en-US"), kNullObjectAtom, Toplevel::kTypeErrorClass, 2007, "initialMode"},
        {text("en-US"), text("Sorting"), Toplevel::kArgumentErrorClass, 1508, "initialMode"},
        // The same text built at run time is not the interned constant.
        {text("en-US"), keep(core->newStringLatin1("sorting")->toAtom()), Toplevel::kArgumentErrorClass, 1508,
         "initialMode"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        Raised error = raised([&] { construct(collatorClass(), {c.locale, c.initialMode}); });
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.errorId, c.errorId);
    }
    // StringTools takes a locale and no mode, so the null locale is the one argument error to try.
    Raised error = raised([&] { construct(stringToolsClass(), {kNullObjectAtom}); });
    EXPECT_EQ(error.errorId, 2007);
}

TEST_F(CollatorTest, ModesSetTheOptionsTheGettersReport) {
    // The five options that the mode switches together: all true for MATCHING, all false for
    // SORTING. numericComparison is left out because it stays false in both.
    const char* const options[] = {"ignoreCase", "ignoreSymbols", "ignoreKanaType", "ignoreDiacritics",
                                   "ignoreCharacterWidth"};
    Atom matching = collator("en-US", "MATCHING"), sorting = collator("en-US", "SORTING");
    // A mode given by text() is accepted as the constant, unlike the string made with
    // newStringLatin1 in the construction errors.
    Atom byText = keep(construct(collatorClass(), {text("en-US"), text("matching")}));
    for (const char* option : options) {
        EXPECT_EQ(get(matching, option), kTrueAtom) << option;
        EXPECT_EQ(get(byText, option), kTrueAtom) << option;
        EXPECT_EQ(get(sorting, option), kFalseAtom) << option;
    }
    EXPECT_EQ(get(matching, "numericComparison"), kFalseAtom);
    EXPECT_EQ(get(sorting, "numericComparison"), kFalseAtom);
    EXPECT_EQ(status(matching), "noError");
}

TEST_F(CollatorTest, AnUnsupportedOptionIsStoredWithItsStatus) {
    Atom c = collator("en-US");
    set(c, "ignoreCase", kTrueAtom);
    EXPECT_EQ(status(c), "noError");
    // Shows that the supported option takes effect: with ignoreCase set, "ABC" equals "abc"
    // although the collator began in SORTING mode.
    EXPECT_EQ(call(c, "equals", {text("ABC"), text("abc")}), kTrueAtom);
    set(c, "ignoreSymbols", kTrueAtom);
    // Setting the option reports it as unsupported but does not reject the value, which the getter
    // then returns.
    EXPECT_EQ(status(c), "unsupportedError");
    EXPECT_EQ(get(c, "ignoreSymbols"), kTrueAtom);
    EXPECT_EQ(status(c), "unsupportedError");  // the getter leaves the status alone
    // The hyphen still counts: with symbols really ignored "a-b" and "ab" would compare as 0, but
    // the result is -1. The comparison also replaces the status, so the unsupported option is no
    // longer reported after it.
    EXPECT_EQ(core->toInt32(call(c, "compare", {text("a-b"), text("ab")})), -1);
    EXPECT_EQ(status(c), "noError");
}

TEST_F(CollatorTest, ComparesStrings) {
    struct CompareCase {
        const char* locale;
        const char* a;
        const char* b;
        int32_t order;
    };
    // The pair "ä" and "z" appears under two locales with opposite results, -1 for German and 1
    // for Swedish, so a collator that paid no heed to its locale would fail one of the rows. The
    // rows with empty strings check that an empty string comes before "a" and equals itself.
    const CompareCase cases[] = {
        {"en-US", "", "a", -1},   {"en-US", "a", "", 1},  {"en-US", "", "", 0},
        {"de-DE", "ä", "z", -1},  {"sv-SE", "ä", "z", 1}, {"fr-CH", "cote", "côte", -1},
        {"ja-JP", "あ", "ア", 0},  // the kana types differ only beyond the tertiary level
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.a << " " << c.b);
        Atom object = collator(c.locale);
        EXPECT_EQ(core->toInt32(call(object, "compare", {utf8(c.a), utf8(c.b)})), c.order);
        // equals has to agree with compare: true exactly where the order is 0, as for the two
        // kana.
        EXPECT_EQ(call(object, "equals", {utf8(c.a), utf8(c.b)}), c.order == 0 ? kTrueAtom : kFalseAtom);
    }
    Atom object = collator("en-US");
    // Puts the null first in one argument and then in the other, so that both are seen to be
    // checked by both methods.
    for (int nullAt = 0; nullAt < 2; ++nullAt) {
        std::vector<Atom> args = {text("a"), text("b")};
        args[size_t(nullAt)] = kNullObjectAtom;
        EXPECT_EQ(raised([&] { call(object, "compare", args); }).errorId, 2007);
        EXPECT_EQ(raised([&] { call(object, "equals", args); }).errorId, 2007);
    }
}

TEST_F(CollatorTest, LocaleNamesAndStatusOfTheResolution) {
    struct NameCase {
        const char* requested;
        const char* actual;
        const char* status;
    };
    // "EN_us" is brought to the form "en-US". The empty name and "i-default" ask for the default,
    // so they give en-US with no warning; "xx-YY" also ends at en-US, but as a fallback, which the
    // status reports.
    const NameCase cases[] = {
        {"EN_us", "en-US", "noError"},
        {"i-default", "en-US", "noError"},
        {"", "en-US", "noError"},
        {"xx-YY", "en-US", "usingDefaultWarning"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.requested);
        // Both classes must resolve a name in the same way, so each row runs on a Collator and on
        // a StringTools.
        for (Atom object : {collator(c.requested), stringTools(c.requested)}) {
            EXPECT_EQ(status(object), c.status);
            EXPECT_EQ(textOf(get(object, "actualLocaleIDName")), c.actual);
            EXPECT_EQ(status(object), c.status);  // names leave the status alone
        }
    }
    EXPECT_EQ(textOf(get(collator("EN_us"), "requestedLocaleIDName")), "en-US");
    // The requested name stays "xx-YY" although the actual one is en-US, so a script can see that
    // a fallback took place.
    EXPECT_EQ(textOf(get(stringTools("xx-YY"), "requestedLocaleIDName")), "xx-YY");
}

TEST_F(CollatorTest, StringToolsMapsCaseByTheLocale) {
    struct CaseCase {
        const char* locale;
        const char* method;
        const char* text;
        const char* result;
    };
    const CaseCase cases[] = {
        {"tr-TR", "toUpperCase", "istanbul", "İSTANBUL"},
        {"tr-TR", "toLowerCase", "ISPARTA", "ısparta"},
        {"en-US", "toUpperCase", "istanbul", "ISTANBUL"},
        {"de-DE", "toUpperCase", "straße", "STRASSE"},
        {"en-US", "toUpperCase", "", ""},
        {"ar-EG", "toUpperCase", "مرحبا abc", "مرحبا ABC"},
    };
    for (const CaseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.method << " " << c.text);
        Atom tools = stringTools(c.locale);
        EXPECT_EQ(utf8Of(call(tools, c.method, {utf8(c.text)})), c.result);
        EXPECT_EQ(status(tools), "noError");
    }
    // A null string is refused with an error, whereas the empty string in the table is valid input
    // and gives an empty result.
    EXPECT_EQ(raised([&] { call(stringTools("en-US"), "toUpperCase", {kNullObjectAtom}); }).errorId, 2007);
}

TEST_F(CollatorTest, AvailableNamesAreTheCollationLocalesThatResolveToThemselves) {
    host::CFLocaleSetAvailableIdentifiers({"en", "en_US", "tr_TR", "de"});
    // Drops the list of locales already gathered, so that the names set on the host just above are
    // the ones used and not those of an earlier call.
    coreplayer::globalization::releaseAvailableLocales();
    // "en" is absent because it resolves to another name, so it does not resolve to itself. The
    // others appear with a hyphen for the host's underscore and in the host's order.
    const std::vector<std::string> expected = {"en-US", "tr-TR", "de"};
    EXPECT_EQ(textsOf(call(collatorClass(), "getAvailableLocaleIDNames")), expected);
    // StringTools offers the same list as Collator.
    EXPECT_EQ(textsOf(call(stringToolsClass(), "getAvailableLocaleIDNames")), expected);
}

TEST_F(CollatorTest, EnumerationConstants) {
    Atom statusClass = definition("LastOperationStatus", "vantor.globalization");
    EXPECT_EQ(textOf(get(statusClass, "USING_DEFAULT_WARNING")), "usingDefaultWarning");
    EXPECT_EQ(textOf(get(statusClass, "BUFFER_OVERFLOW_ERROR")), "bufferOverflowError");
    EXPECT_EQ(textOf(mode("MATCHING")), "matching");
    EXPECT_EQ(core->toInt32(get(definition("NationalDigitsType", "vantor.globalization"), "ARABIC_INDIC")),
              1632);
    EXPECT_EQ(textOf(get(definition("DateTimeStyle", "vantor.globalization"), "NONE")), "none");
}

}  // namespace
}  // namespace Quenvar
