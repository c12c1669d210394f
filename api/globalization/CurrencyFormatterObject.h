#pragma once
// The native half of a CurrencyFormatter: a currency-style number format record that
// formats with the ISO code or, when asked, with the currency symbol; its separators are
// the currency ones.

#include "api/globalization/NumberFormatterWorker.h"

namespace Quenvar {

class String;

class CurrencyFormatterObject : public NumberFormatterWorker {
public:
    CurrencyFormatterObject(VTable* vtable, ScriptObject* delegate)
        : NumberFormatterWorker(vtable, delegate, coreplayer::globalization::kCurrencyDecimalSeparator,
                                coreplayer::globalization::kCurrencyGroupingSeparator) {}

    // ----- natives
    void ctor(String* requestedLocaleIDName);
    uint32_t get_negativeCurrencyFormat() {
        return uint32_t(attribute(coreplayer::globalization::kNegativeCurrencyFormat));
    }
    void set_negativeCurrencyFormat(uint32_t value) {
        setAttribute(coreplayer::globalization::kNegativeCurrencyFormat, int32_t(value));
    }
    uint32_t get_positiveCurrencyFormat() {
        return uint32_t(attribute(coreplayer::globalization::kPositiveCurrencyFormat));
    }
    void set_positiveCurrencyFormat(uint32_t value) {
        setAttribute(coreplayer::globalization::kPositiveCurrencyFormat, int32_t(value));
    }
    String* get_currencyISOCode() { return text(coreplayer::globalization::kCurrencyISOCode); }
    String* get_currencySymbol() { return text(coreplayer::globalization::kCurrencySymbol); }
    // TypeError 2007 for a null argument; the symbol is set only when the code was.
    void setCurrency(String* currencyISOCode, String* currencySymbol);
    bool formattingWithCurrencySymbolIsSafe(String* requestedISOCode);
    String* formatImplementation(double value, bool withCurrencySymbol) {
        return formatNumber(value, !withCurrencySymbol);
    }
    // TypeError 2007 naming "value" for null; a failed parse is a result holding NaN.
    ScriptObject* parse(String* value) { return parseAmount(value); }
};

}  // namespace Quenvar
