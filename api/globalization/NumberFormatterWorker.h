#pragma once
// What NumberFormatter and CurrencyFormatter share: the number format record, the
// status of the last operation, the natives of the properties both classes have, and
// the helpers of the rest. The separators are read and written through the text
// indexes the class gives.

#include <cstdint>

#include "api/globalization/NumberFormatService.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class String;

class NumberFormatterWorker : public ScriptObject {
public:
    NumberFormatterWorker(VTable* vtable, ScriptObject* delegate, uint32_t decimalIndex,
                          uint32_t groupingIndex)
        : ScriptObject(vtable, delegate), m_decimalIndex(decimalIndex), m_groupingIndex(groupingIndex) {}
    ~NumberFormatterWorker() override;

    // ----- natives of both classes
    int32_t get_fractionalDigits() { return attribute(coreplayer::globalization::kFractionalDigits); }
    void set_fractionalDigits(int32_t value) {
        setAttribute(coreplayer::globalization::kFractionalDigits, value);
    }
    uint32_t get_digitsType() { return uint32_t(attribute(coreplayer::globalization::kDigitsType)); }
    void set_digitsType(uint32_t value) {
        setAttribute(coreplayer::globalization::kDigitsType, int32_t(value));
    }
    bool get_useGrouping() { return attribute(coreplayer::globalization::kUseGrouping) != 0; }
    void set_useGrouping(bool value) { setAttribute(coreplayer::globalization::kUseGrouping, value); }
    bool get_leadingZero() { return attribute(coreplayer::globalization::kLeadingZero) != 0; }
    void set_leadingZero(bool value) { setAttribute(coreplayer::globalization::kLeadingZero, value); }
    bool get_trailingZeros() { return attribute(coreplayer::globalization::kTrailingZeros) != 0; }
    void set_trailingZeros(bool value) { setAttribute(coreplayer::globalization::kTrailingZeros, value); }
    String* get_groupingPattern() { return groupingPattern(); }
    void set_groupingPattern(String* value) { setGroupingPattern(value); }
    String* get_decimalSeparator() { return text(m_decimalIndex); }
    void set_decimalSeparator(String* value) { setText(m_decimalIndex, value); }
    String* get_groupingSeparator() { return text(m_groupingIndex); }
    void set_groupingSeparator(String* value) { setText(m_groupingIndex, value); }
    String* get_negativeSymbol() { return text(coreplayer::globalization::kNegativeSymbol); }
    void set_negativeSymbol(String* value) { setText(coreplayer::globalization::kNegativeSymbol, value); }
    String* get_lastOperationStatus() { return lastOperationStatus(); }
    String* get_requestedLocaleIDName() { return localeName(2); }
    String* get_actualLocaleIDName() { return localeName(0); }

    // TypeError 2007 for a null name or when no record can be made.
    void construct(String* requestedLocaleIDName, uint32_t style);

    // Integer getters leave the status alone; setters store theirs.
    int32_t attribute(uint32_t index);
    void setAttribute(uint32_t index, int32_t value);
    // The text (empty after a failed read); IllegalOperationError 1067 when a text too
    // long for the first buffer cannot be read.
    String* text(uint32_t index);
    // TypeError 2007 naming "value" for null.
    void setText(uint32_t index, String* value);
    String* groupingPattern();
    void setGroupingPattern(String* value);

    String* formatInteger(int64_t value);
    // "NaN" for NaN (status unchanged); `withIsoCode` formats with the currency's ISO code.
    String* formatNumber(double value, bool withIsoCode);

    // `parse` and `parseNumber` of NumberFormatter, `parse` of CurrencyFormatter.
    ScriptObject* parseToResult(String* parseString);
    double parseWholeNumber(String* parseString);
    ScriptObject* parseAmount(String* value);

    String* lastOperationStatus();
    String* localeName(uint32_t selector);

    coreplayer::globalization::GlobalizationStatus status = coreplayer::globalization::noError;
    coreplayer::globalization::NumberFormatRecord* formatter = nullptr;  // owned

private:
    uint32_t m_decimalIndex, m_groupingIndex;
};

}  // namespace Quenvar
