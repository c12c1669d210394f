#pragma once
// The native half of a NumberFormatter: a decimal-style number format record.

#include "api/globalization/NumberFormatterWorker.h"

namespace Quenvar {

class String;

class NumberFormatterObject : public NumberFormatterWorker {
public:
    NumberFormatterObject(VTable* vtable, ScriptObject* delegate)
        : NumberFormatterWorker(vtable, delegate, coreplayer::globalization::kDecimalSeparator,
                                coreplayer::globalization::kGroupingSeparator) {}

    // ----- natives
    void ctor(String* requestedLocaleIDName);
    uint32_t get_negativeNumberFormat() {
        return uint32_t(attribute(coreplayer::globalization::kNegativeNumberFormat));
    }
    void set_negativeNumberFormat(uint32_t value) {
        setAttribute(coreplayer::globalization::kNegativeNumberFormat, int32_t(value));
    }
    String* formatInt(int32_t value) { return formatInteger(value); }
    String* formatUint(uint32_t value) { return formatInteger(value); }
    String* formatNumber(double value) { return NumberFormatterWorker::formatNumber(value, false); }
    // TypeError 2007 naming "parseString" for null; a failed parse is a result holding NaN.
    ScriptObject* parse(String* parseString) { return parseToResult(parseString); }
    // NaN unless the whole string is one number.
    double parseNumber(String* parseString) { return parseWholeNumber(parseString); }
};

}  // namespace Quenvar
