#pragma once
// The native halves of NumberParseResult (a value and the span it was read from) and
// CurrencyParseResult (an amount and the currency text found beside it).

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class NumberParseResultObject : public ScriptObject {
public:
    NumberParseResultObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // ----- natives
    void ctor(double value, int32_t startIndex, int32_t endIndex);
    double get_value() { return m_value; }
    int32_t get_startIndex() { return m_startIndex; }
    int32_t get_endIndex() { return m_endIndex; }

private:
    double m_value = 0;
    int32_t m_startIndex = 0, m_endIndex = 0;
};

class CurrencyParseResultObject : public ScriptObject {
public:
    CurrencyParseResultObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    // TypeError 2007 naming "symbol" for null.
    void ctor(double value, String* symbol);
    double get_value() { return m_value; }
    String* get_currencyString() { return m_currencyString; }

private:
    double m_value = 0;
    Zunder::RCMember<String> m_currencyString;
};

}  // namespace Quenvar
