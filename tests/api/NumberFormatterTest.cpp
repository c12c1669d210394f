// NumberFormatter and CurrencyFormatter in a player's script world: construction, the
// properties' statuses as scripts read them, formatting of int, uint and Number with
// NaN, the currency text chosen per call, setCurrency and the symbol-safety check, and
// the available names.

#include <cmath>
#include <string>
#include <vector>

#include "tests/api/GlobalizationWorld.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

// Each helper call constructs a new formatter, so two calls with the same locale share neither
// properties nor status. A test that reads the status after an operation must therefore hold on to
// one formatter in a variable.
class NumberFormatterTest : public GlobalizationWorldTest {
protected:
    Atom numberClass() { return definition("NumberFormatter", "vantor.globalization"); }
    Atom currencyClass() { return definition("CurrencyFormatter", "vantor.globalization"); }
    Atom numbers(const char* locale) { return keep(construct(numberClass(), {text(locale)})); }
    Atom currencies(const char* locale) { return keep(construct(currencyClass(), {text(locale)})); }
};

TEST_F(NumberFormatterTest, FormatsByTheLocale) {
    EXPECT_EQ(utf8Of(call(numbers("de-DE"), "formatNumber", {number(1234567.891)})), "1.234.567,891");
    // The second argument asks for the symbol in place of the currency code. Yen show no fraction
    // here, and 1234.5 gives 1,234 rather than 1,235, so the half is not rounded up.
    EXPECT_EQ(utf8Of(call(currencies("ja-JP"), "format", {number(1234.5), kTrueAtom})), "￥1,234");
}

TEST_F(NumberFormatterTest, FormatsIntegersAndNumbers) {
    Atom us = numbers("en-US");
    EXPECT_EQ(textOf(call(us, "formatInt", {number(-1234567)})), "-1,234,567");
    // This is the largest uint, 2^32 - 1; treated as a signed int it would come out as -1.
    EXPECT_EQ(textOf(call(us, "formatUint", {number(4294967295u)})), "4,294,967,295");
    EXPECT_EQ(textOf(call(us, "formatNumber", {number(0.125)})), "0.125");
    EXPECT_EQ(status(us), "noError");
    set(us, "fractionalDigits", number(-1));
    // The refused value also prepares the NaN check: with an error status standing, a NaN path
    // that reset the status would be noticed.
    EXPECT_EQ(status(us), "illegalArgumentError");
    EXPECT_EQ(textOf(call(us, "formatNumber", {number(std::nan(""))})), "NaN");
    EXPECT_EQ(status(us), "illegalArgumentError");  // NaN leaves the status as it was
    Atom egypt = numbers("ar-EG");
    EXPECT_EQ(utf8Of(call(egypt, "formatInt", {number(1234)})), "١٬٢٣٤");
    // digitsType is the code point of the digit zero, here U+0660; the other digits follow it, so
    // 1234 is written with U+0661 to U+0664.
    EXPECT_EQ(core->toInt32(get(egypt, "digitsType")), 0x660);
}

TEST_F(NumberFormatterTest, PropertiesReportTheirStatus) {
    struct PropertyCase {
        const char* property;
        Atom value;
        const char* status;
    };
    Atom us = numbers("en-US");
    // The order matters, since all rows act on one formatter. Accepted values stay in force for
    // the checks after the loop, and each noError row that follows a refused one also shows that a
    // success clears the earlier error. 0xD800 is a surrogate, not a digit.
    const PropertyCase cases[] = {
        {"decimalSeparator", text(""), "illegalArgumentError"},
        {"groupingSeparator", text(""), "noError"},
        {"groupingPattern", text("12;*"), "illegalArgumentError"},
        {"groupingPattern", text("3;2;*"), "noError"},
        {"negativeNumberFormat", number(5), "invalidAttrValue"},
        {"negativeNumberFormat", number(0), "noError"},
        {"digitsType", number(0xD800), "invalidAttrValue"},
    };
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.property);
        set(us, c.property, c.value);
        EXPECT_EQ(status(us), c.status);
    }
    EXPECT_EQ(textOf(get(us, "groupingPattern")), "3;2;*");
    // Three accepted rows combine here: format 0 writes negatives in parentheses, and the empty
    // separator leaves the digits together although the pattern 3;2;* still applies.
    EXPECT_EQ(textOf(call(us, "formatNumber", {number(-1234567)})), "(1234567)");  // no grouping separator
    // Null raises an error, whereas the empty string in the table only sets the status.
    EXPECT_EQ(raised([&] { set(us, "decimalSeparator", kNullObjectAtom); }).errorId, 2007);
    set(numbers("en-IN"), "negativeNumberFormat", number(0));
    // The value 0 that en-US accepted is refused here, so the outcome depends on the locale as
    // well as on the value.
    Atom india = numbers("en-IN");
    set(india, "negativeNumberFormat", number(0));
    EXPECT_EQ(status(india), "unsupportedError");
}

TEST_F(NumberFormatterTest, CurrencyTextIsChosenPerCall) {
    Atom us = currencies("en-US");
    EXPECT_EQ(textOf(get(us, "currencyISOCode")), "USD");
    EXPECT_EQ(textOf(get(us, "currencySymbol")), "$");
    const std::string withCode = textOf(call(us, "format", {number(-5)}));
    const std::string withSymbol = textOf(call(us, "format", {number(-5), kTrueAtom}));
    EXPECT_EQ(withSymbol, "-$5.00");
    EXPECT_NE(withCode.find("USD"), std::string::npos) << withCode;
    // Formatting without the flag gives the code again after a call with the symbol, so the choice
    // is not remembered.
    EXPECT_EQ(textOf(call(us, "format", {number(-5)})), withCode);
    // The answer depends on whether the given code is the formatter's own currency. An empty code
    // gives false without setting an error status.
    EXPECT_EQ(call(us, "formattingWithCurrencySymbolIsSafe", {text("USD")}), kTrueAtom);
    EXPECT_EQ(call(us, "formattingWithCurrencySymbolIsSafe", {text("")}), kFalseAtom);
    EXPECT_EQ(status(us), "noError");

    // The lower-case code is refused, and the symbol passed with it is dropped too, so code and
    // symbol change together or not at all.
    call(us, "setCurrency", {text("usd"), text("X")});
    EXPECT_EQ(status(us), "illegalArgumentError");
    EXPECT_EQ(textOf(get(us, "currencySymbol")), "$");  // not set after a rejected code
    call(us, "setCurrency", {text("CHF"), text("Fr.")});
    EXPECT_EQ(status(us), "noError");
    // The formatter's currency is now CHF, so USD, which matched before, no longer does.
    EXPECT_EQ(call(us, "formattingWithCurrencySymbolIsSafe", {text("USD")}), kFalseAtom);
    set(us, "positiveCurrencyFormat", number(2));
    // Format 2 puts the currency text first, followed by a space, whether that text is the symbol
    // or the code.
    EXPECT_EQ(textOf(call(us, "format", {number(5), kTrueAtom})), "Fr. 5.00");
    EXPECT_EQ(textOf(call(us, "format", {number(5)})), "CHF 5.00");
    set(us, "negativeCurrencyFormat", number(16));
    EXPECT_EQ(status(us), "invalidAttrValue");
    // The first pass sends null and "€", the second "EUR" and null, so each argument is shown to
    // be refused on its own.
    for (int nullAt = 0; nullAt < 2; ++nullAt) {
        std::vector<Atom> args = {text("EUR"), text("€")};
        args[size_t(nullAt)] = kNullObjectAtom;
        EXPECT_EQ(raised([&] { call(us, "setCurrency", args); }).errorId, 2007);
    }
    // For one locale the two classes can use different decimal separators, so neither can stand in
    // for the other.
    Atom swiss = currencies("fr-CH");
    EXPECT_EQ(utf8Of(get(swiss, "decimalSeparator")), ".");  // the currency separator
    EXPECT_EQ(utf8Of(get(numbers("fr-CH"), "decimalSeparator")), ",");
}

TEST_F(NumberFormatterTest, ConstructionAndLocales) {
    EXPECT_EQ(raised([&] { construct(numberClass(), {kNullObjectAtom}); }).errorId, 2007);
    EXPECT_EQ(raised([&] { construct(currencyClass(), {kNullObjectAtom}); }).errorId, 2007);
    Atom fallback = numbers("xx-YY");
    EXPECT_EQ(status(fallback), "usingDefaultWarning");
    EXPECT_EQ(textOf(get(fallback, "actualLocaleIDName")), "en-US");
    EXPECT_EQ(textOf(get(fallback, "requestedLocaleIDName")), "xx-YY");
    // The host's list is replaced first and the gathered locales released next, so that the names
    // asked for below come from the new list.
    host::CFLocaleSetAvailableIdentifiers({"en", "en_US", "de_DE"});
    coreplayer::globalization::releaseAvailableLocales();
    const std::vector<std::string> names =
        vectorTexts(*this, call(numberClass(), "getAvailableLocaleIDNames"));
    EXPECT_EQ(names, vectorTexts(*this, call(currencyClass(), "getAvailableLocaleIDNames")));
    // Two empty lists would also compare equal, so this check gives the previous one its meaning.
    EXPECT_FALSE(names.empty());
}

TEST_F(NumberFormatterTest, ParsesNumbersAndAmounts) {
    Atom us = numbers("en-US");
    // parse finds a number inside other text: "123" covers indexes 4 to 6, and endIndex is one
    // past the last digit, 7.
    Atom found = call(us, "parse", {text("abc 123 xyz")});
    EXPECT_EQ(core->toNumber(get(found, "value")), 123);
    EXPECT_EQ(core->toInt32(get(found, "startIndex")), 4);
    EXPECT_EQ(core->toInt32(get(found, "endIndex")), 7);
    EXPECT_EQ(status(us), "noError");
    // parseNumber refuses the text parse accepted, because the number must fill it; only
    // surrounding spaces are allowed, as the next call shows.
    EXPECT_TRUE(std::isnan(core->toNumber(call(us, "parseNumber", {text("abc 123 xyz")}))));
    EXPECT_EQ(status(us), "parseError");
    EXPECT_EQ(core->toNumber(call(us, "parseNumber", {text(" -1,234.5 ")})), -1234.5);
    EXPECT_EQ(status(us), "noError");
    Atom missing = call(us, "parse", {text("none")});
    EXPECT_TRUE(std::isnan(core->toNumber(get(missing, "value"))));
    // With no number found, the index is the largest int, not -1, so callers must not test for a
    // negative value.
    EXPECT_EQ(core->toInt32(get(missing, "startIndex")), 0x7FFFFFFF);
    EXPECT_EQ(status(us), "parseError");
    EXPECT_TRUE(std::isnan(core->toNumber(call(us, "parseNumber", {text("")}))));
    EXPECT_EQ(status(us), "illegalArgumentError");  // an empty text has no end to parse to
    EXPECT_EQ(raised([&] { call(us, "parse", {kNullObjectAtom}); }).errorId, 2007);
    EXPECT_EQ(raised([&] { call(us, "parseNumber", {kNullObjectAtom}); }).errorId, 2007);

    Atom money = currencies("en-US");
    // The minus before the symbol makes the value negative, and currencyString holds the symbol
    // without the sign.
    Atom amount = call(money, "parse", {text("-$12.50")});
    EXPECT_EQ(core->toNumber(get(amount, "value")), -12.5);
    EXPECT_EQ(textOf(get(amount, "currencyString")), "$");
    EXPECT_EQ(status(money), "noError");
    Atom bad = call(money, "parse", {text("12.50 CHF")});  // no positive format puts the symbol after
    EXPECT_TRUE(std::isnan(core->toNumber(get(bad, "value"))));
    EXPECT_EQ(textOf(get(bad, "currencyString")), "");
    EXPECT_EQ(status(money), "parseError");
    EXPECT_EQ(raised([&] { call(money, "parse", {kNullObjectAtom}); }).errorId, 2007);
}

TEST_F(NumberFormatterTest, ParseResultsKeepTheirValues) {
    Atom numberResult = definition("NumberParseResult", "vantor.globalization");
    Atom defaults = keep(construct(numberResult, {}));
    // A result made without arguments looks like a failed parse: NaN with the largest int as
    // index.
    EXPECT_TRUE(std::isnan(core->toNumber(get(defaults, "value"))));
    EXPECT_EQ(core->toInt32(get(defaults, "endIndex")), 0x7FFFFFFF);
    Atom given = keep(construct(numberResult, {number(1.5), number(2), number(5)}));
    EXPECT_EQ(core->toNumber(get(given, "value")), 1.5);
    EXPECT_EQ(core->toInt32(get(given, "startIndex")), 2);
    Atom currencyResult = definition("CurrencyParseResult", "vantor.globalization");
    EXPECT_EQ(textOf(get(keep(construct(currencyResult, {})), "currencyString")), "");
    EXPECT_EQ(textOf(get(keep(construct(currencyResult, {number(3), text("EUR")})), "currencyString")),
              "EUR");
    // Leaving the currency text out gives an empty string, but passing null for it raises an
    // error.
    EXPECT_EQ(raised([&] { construct(currencyResult, {number(3), kNullObjectAtom}); }).errorId, 2007);
}

}  // namespace
}  // namespace Quenvar
