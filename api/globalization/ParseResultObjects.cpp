#include "api/globalization/ParseResultObjects.h"

#include "base/memory/GC.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void NumberParseResultObject::ctor(double value, int32_t startIndex, int32_t endIndex) {
    m_value = value;
    m_startIndex = startIndex;
    m_endIndex = endIndex;
}

bool CurrencyParseResultObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_currencyString);
    return ScriptObject::gcTrace(gc, cursor);
}

void CurrencyParseResultObject::ctor(double value, String* symbol) {
    if (!symbol) toplevel()->throwNullArgumentError("symbol");
    m_value = value;
    m_currencyString = symbol;  // strings are immutable: sharing is a copy
}

}  // namespace Quenvar
