#pragma once
// The number format record under NumberFormatter and CurrencyFormatter: a platform
// formatter of decimal or currency style whose every property is either the value a
// script set (marked in `setMask`) or the platform's default for the actual locale, the
// whole configuration pushed to the platform after each accepted change. Signs,
// parentheses and currency positions are described by the format shapes.

#include <cstdint>

#include "api/globalization/LocaleRecord.h"
#include "host/corefoundation/CFNumberFormatter.h"

namespace coreplayer::globalization {

enum NumberFormatStyle : uint32_t { kDecimalNumberStyle = 1, kCurrencyNumberStyle = 2 };

enum NumberAttribute : uint32_t {
    kFractionalDigits = 0,
    kUseGrouping = 1,
    kDigitsType = 2,
    kLeadingZero = 3,
    kTrailingZeros = 4,
    kNegativeNumberFormat = 5,
    kNegativeCurrencyFormat = 6,
    kPositiveCurrencyFormat = 7,
};

enum NumberText : uint32_t {
    kDecimalSeparator = 0,
    kGroupingSeparator = 1,
    kNegativeSymbol = 2,
    kCurrencyISOCode = 3,
    kCurrencySymbol = 4,
    kCurrencyDecimalSeparator = 5,
    kCurrencyGroupingSeparator = 6,
};

struct NumberFormatPlatform {
    host::CFNumberFormatterRef formatter = nullptr;
    uint32_t currencyMode = 0;  // 1: the currency text in use is the ISO code, 0 the symbol
};

struct NumberFormatRecord {
    uint32_t flags = 0;    // bit 0 useGrouping, bit 1 leadingZero, bit 2 trailingZeros
    uint32_t setMask = 0;  // the properties the script set
    int32_t fractionalDigits = -1;
    uint32_t digitsType = 0;
    int32_t negativeNumberFormat = -1, negativeCurrencyFormat = -1, positiveCurrencyFormat = -1;
    LocalePair locales;
    uint32_t style = kDecimalNumberStyle;
    NumberFormatPlatform* platform = nullptr;  // owned
    char16_t decimalSeparator[8] = {}, groupingSeparator[8] = {};
    char16_t currencyDecimalSeparator[8] = {}, currencyGroupingSeparator[8] = {};
    char16_t currencySymbol[128] = {};
    char16_t currencyISOCode[8] = {};
    char16_t negativeSymbol[8] = {};
    char16_t groupingPattern[64] = {};
};

NumberFormatRecord* createNumberFormat(uint32_t style, const LocaleRecord* requested,
                                       GlobalizationStatus* status);
void destroyNumberFormat(NumberFormatRecord* record);

// -1 on failure.
int32_t getNumberAttribute(const NumberFormatRecord* record, uint32_t index, GlobalizationStatus* status);
void setNumberAttribute(NumberFormatRecord* record, uint32_t index, int32_t value,
                        GlobalizationStatus* status);
// `chars` counts up to its first NUL or `length`.
void setNumberText(NumberFormatRecord* record, uint32_t index, const char16_t* chars, uint32_t length,
                   GlobalizationStatus* status);
uint32_t getNumberText(const NumberFormatRecord* record, uint32_t index, char16_t* buffer, uint32_t capacity,
                       GlobalizationStatus* status);
void setGroupingPattern(NumberFormatRecord* record, const char16_t* chars, uint32_t length,
                        GlobalizationStatus* status);
uint32_t getGroupingPattern(const NumberFormatRecord* record, char16_t* buffer, uint32_t capacity,
                            GlobalizationStatus* status);

uint32_t formatInt32(NumberFormatRecord* record, int32_t value, char16_t* buffer, uint32_t capacity,
                     GlobalizationStatus* status);
uint32_t formatUInt32(NumberFormatRecord* record, uint32_t value, char16_t* buffer, uint32_t capacity,
                      GlobalizationStatus* status);
// With the currency symbol for a currency record.
uint32_t formatDouble(NumberFormatRecord* record, double value, char16_t* buffer, uint32_t capacity,
                      GlobalizationStatus* status);
// With the ISO code.
uint32_t formatCurrency(NumberFormatRecord* record, double value, char16_t* buffer, uint32_t capacity,
                        GlobalizationStatus* status);

// One character after folding: the blank, minus and plus variants to their ASCII forms,
// the decimal digits of the other scripts (and the fullwidth ASCII forms) to ASCII.
uint32_t foldNumberCharacter(uint32_t c);
bool isNumberBlank(uint32_t c);
// The shape of an affix over "(", ")", " ", "-" and "$" (at most `room` symbols,
// NUL-terminated in `shape`, which holds room + 1 bytes). The last currency run's span
// goes to `runStart` and `runEnd` when given (both 0 when there is none).
void affixShape(const char16_t* affix, uint32_t length, const char16_t* negativeSymbol, uint32_t symbolLength,
                char* shape, uint32_t room, uint32_t* runStart = nullptr, uint32_t* runEnd = nullptr);

// Parse modes: 0 skips blanks around the number and reads signs, 1 reads signs only,
// 2 reads neither (an amount's sign comes from its shape).
enum NumberParseMode : uint32_t { kParseNumberMode = 0, kParseMode = 1, kParseCurrencyMode = 2 };

// Finds a number in `chars` from `*start` to `*end` (-1: up to the first NUL); on
// success `*start` and `*end` are the span of the number with its signs.
double parseNumberText(const NumberFormatRecord* record, const char16_t* chars, int32_t* start, int32_t* end,
                       uint32_t mode, GlobalizationStatus* status);
// An amount whose currency text and signs must fit one of the record's currency
// formats; the currency text goes to `symbolBuffer` (empty when there is none).
double parseCurrencyText(const NumberFormatRecord* record, const char16_t* chars, uint32_t length,
                         char16_t* symbolBuffer, uint32_t symbolCapacity, GlobalizationStatus* status);

}  // namespace coreplayer::globalization
