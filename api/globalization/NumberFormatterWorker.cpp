#include "api/globalization/NumberFormatterWorker.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/globalization/GlobalizationNatives.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf16StringHolder.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using namespace coreplayer::globalization;

namespace {

// Reads a text through a 32-unit buffer and, when it does not fit, through one of the
// size asked for.
template <class Read>
String* readText(ScriptObject* self, GlobalizationStatus* lastStatus, Read&& read) {
    char16_t buffer[32];
    GlobalizationStatus status = noError;
    const uint32_t size = read(buffer, 32, &status);
    if (status != bufferOverflowError) return bufferString(self->core(), buffer, size);
    const uint32_t needed = read(nullptr, 0, &status);
    if (isFailure(&status) || needed == 0) {
        *lastStatus = status;
        throwPlatformFailure(self->toplevel(), "getTextAttributeOrSymbol");
    }
    std::vector<char16_t> units(needed);
    const uint32_t produced = read(units.data(), needed, &status);
    return bufferString(self->core(), units.data(), produced);
}

// Formats into a 1024-unit buffer and, when that is too small, into one of the size
// asked for; `failure` names the caller when that allocation fails (null: MemoryError).
template <class Format>
String* formatText(ScriptObject* self, GlobalizationStatus* status, const char* failure, Format&& format) {
    char16_t buffer[1024];
    uint32_t size = format(buffer, 1024, status);
    if (*status != bufferOverflowError) return bufferString(self->core(), buffer, size);
    const uint32_t needed = format(nullptr, 0, status);
    if (isFailure(status) || needed == 0) return self->core()->emptyString;
    const std::unique_ptr<char16_t[]> units(new (std::nothrow) char16_t[needed]);
    if (!units) {
        if (failure) throwPlatformFailure(self->toplevel(), failure);
        self->toplevel()->throwMemoryError(1000);
    }
    size = format(units.get(), needed, status);
    return bufferString(self->core(), units.get(), size);
}

}  // namespace

NumberFormatterWorker::~NumberFormatterWorker() {
    destroyNumberFormat(formatter);
}

void NumberFormatterWorker::construct(String* requestedLocaleIDName, uint32_t style) {
    Toplevel* top = toplevel();
    if (!requestedLocaleIDName) top->throwNullArgumentError("requestedLocaleIDName");
    LocaleRecord* requested = scriptStringToLocaleRecord(requestedLocaleIDName, &status);
    destroyNumberFormat(formatter);
    formatter = requested ? createNumberFormat(style, requested, &status) : nullptr;
    freeLocaleRecord(requested);
    if (!formatter) throwConstructorFailed(top);
}

int32_t NumberFormatterWorker::attribute(uint32_t index) {
    GlobalizationStatus local = noError;
    return getNumberAttribute(formatter, index, &local);
}

void NumberFormatterWorker::setAttribute(uint32_t index, int32_t value) {
    setNumberAttribute(formatter, index, value, &status);
}

String* NumberFormatterWorker::text(uint32_t index) {
    return readText(this, &status, [&](char16_t* buffer, uint32_t capacity, GlobalizationStatus* readStatus) {
        return getNumberText(formatter, index, buffer, capacity, readStatus);
    });
}

void NumberFormatterWorker::setText(uint32_t index, String* value) {
    if (!value) toplevel()->throwNullArgumentError("value");
    Utf16StringHolder units(value);
    setNumberText(formatter, index, units.data, uint32_t(units.length), &status);
}

String* NumberFormatterWorker::groupingPattern() {
    return readText(this, &status, [&](char16_t* buffer, uint32_t capacity, GlobalizationStatus* readStatus) {
        return getGroupingPattern(formatter, buffer, capacity, readStatus);
    });
}

void NumberFormatterWorker::setGroupingPattern(String* value) {
    if (!value) toplevel()->throwNullArgumentError("value");
    Utf16StringHolder units(value);
    coreplayer::globalization::setGroupingPattern(formatter, units.data, uint32_t(units.length), &status);
}

String* NumberFormatterWorker::formatInteger(int64_t value) {
    return formatText(
        this, &status, nullptr, [&](char16_t* buffer, uint32_t capacity, GlobalizationStatus* s) {
            return value <= INT32_MAX ? formatInt32(formatter, int32_t(value), buffer, capacity, s)
                                      : formatUInt32(formatter, uint32_t(value), buffer, capacity, s);
        });
}

String* NumberFormatterWorker::formatNumber(double value, bool withIsoCode) {
    if (std::isnan(value)) return core()->internStringLatin1("NaN");
    return formatText(this, &status, "NumberFormatterWorker:formatNumber",
                      [&](char16_t* buffer, uint32_t capacity, GlobalizationStatus* s) {
                          return withIsoCode ? formatCurrency(formatter, value, buffer, capacity, s)
                                             : formatDouble(formatter, value, buffer, capacity, s);
                      });
}

ScriptObject* NumberFormatterWorker::parseToResult(String* parseString) {
    if (!parseString) toplevel()->throwNullArgumentError("parseString");
    Utf16StringHolder units(parseString);
    int32_t start = 0, end = units.length;
    const double value = parseNumberText(formatter, units.data, &start, &end, kParseMode, &status);
    const bool parsed = !isFailure(&status);
    AvmCore* vm = core();
    ScriptObject* result = constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_globalization_NumberParseResult::classIndex,
        {vm->doubleToAtom(parsed ? value : std::nan("")), vm->doubleToAtom(parsed ? start : 0x7FFFFFFF),
         vm->doubleToAtom(parsed ? end : 0x7FFFFFFF)});
    if (!result) status = parseError;
    return result;
}

double NumberFormatterWorker::parseWholeNumber(String* parseString) {
    if (!parseString) toplevel()->throwNullArgumentError("parseString");
    Utf16StringHolder units(parseString);
    int32_t start = 0, end = units.length;
    const double value = parseNumberText(formatter, units.data, &start, &end, kParseNumberMode, &status);
    if (isFailure(&status)) return std::nan("");
    if (start != 0 || end != units.length) {
        status = parseError;
        return std::nan("");
    }
    return value;
}

ScriptObject* NumberFormatterWorker::parseAmount(String* value) {
    if (!value) toplevel()->throwNullArgumentError("value");
    Utf16StringHolder units(value);
    std::vector<char16_t> symbol(size_t(units.length) + 1, 0);
    const double amount = parseCurrencyText(formatter, units.data, uint32_t(units.length), symbol.data(),
                                            uint32_t(symbol.size()), &status);
    const bool parsed = !isFailure(&status);
    AvmCore* vm = core();
    String* symbolText =
        parsed ? vm->newStringUTF16(symbol.data(),
                                    int32_t(countTextUnits(symbol.data(), uint32_t(symbol.size()))))
               : vm->emptyString;
    ScriptObject* result = constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_globalization_CurrencyParseResult::classIndex,
        {vm->doubleToAtom(parsed ? amount : std::nan("")), symbolText->toAtom()});
    if (!result) status = parseError;
    return result;
}

String* NumberFormatterWorker::lastOperationStatus() {
    return statusToString(core(), status);
}

String* NumberFormatterWorker::localeName(uint32_t selector) {
    return formatter ? pairLocaleName(core(), &formatter->locales, selector) : nullptr;
}

}  // namespace Quenvar
