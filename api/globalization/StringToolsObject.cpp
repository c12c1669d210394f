/*
 * Maps strings to upper or lower case with an owned locale record that ctor builds from a
 * requested name. Ctor and both case mappings write one shared status field, so the status getter
 * reports whichever of them ran last. The locale name getters read the same record and answer null
 * while there is none.
 */
#include "api/globalization/StringToolsObject.h"

#include <vector>

#include "api/globalization/GlobalizationNatives.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf16StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using namespace coreplayer::globalization;

StringToolsObject::~StringToolsObject() {
    destroyStringTools(m_locales);
}

void StringToolsObject::ctor(String* requestedLocaleIDName) {
    Toplevel* top = toplevel();
    if (!requestedLocaleIDName) top->throwNullArgumentError("requestedLocaleIDName");
    LocaleRecord* requested = scriptStringToLocaleRecord(requestedLocaleIDName, &m_lastOperationStatus);
    // The old record is released before the member is overwritten, so running ctor again does not
    // leak it.
    destroyStringTools(m_locales);
    m_locales = requested ? createStringTools(requested, &m_lastOperationStatus) : nullptr;
    freeLocaleRecord(requested);
    if (!m_locales) throwConstructorFailed(top);
}

// Works in two passes: the first, with no buffer, only asks for the mapped length, because case
// mapping can change a string's length; the second fills a buffer of that size.
String* StringToolsObject::mapCase(String* s, bool upper) {
    if (!s) toplevel()->throwNullArgumentError("s");
    auto map = upper ? &toUpperCaseChars : &toLowerCaseChars;
    Utf16StringHolder source(s);
    const uint32_t size =
        map(m_locales, nullptr, 0, source.data, uint32_t(source.length), &m_lastOperationStatus);
    if (isFailure(&m_lastOperationStatus)) return core()->emptyString;
    std::vector<char16_t> mapped(size);
    const uint32_t produced =
        map(m_locales, mapped.data(), size, source.data, uint32_t(source.length), &m_lastOperationStatus);
    return bufferString(core(), mapped.data(), produced);
}

String* StringToolsObject::get_lastOperationStatus() {
    return statusToString(core(), m_lastOperationStatus);
}

String* StringToolsObject::get_requestedLocaleIDName() {
    return m_locales ? pairLocaleName(core(), &m_locales->locales, 2) : nullptr;
}

String* StringToolsObject::get_actualLocaleIDName() {
    return m_locales ? pairLocaleName(core(), &m_locales->locales, 0) : nullptr;
}

}  // namespace Quenvar
