/*
 * Keeps one parsed locale record per script object and answers the script accessors by reading
 * from it. Each read writes m_lastOperationStatus, which get_lastOperationStatus turns into its
 * name, so a script must ask for the status before it calls another accessor.
 */
#include "api/globalization/LocaleIDObject.h"

#include <string>

#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using namespace coreplayer::globalization;

LocaleIDObject::~LocaleIDObject() {
    freeLocaleRecord(m_record);
}

void LocaleIDObject::ctor(String* name) {
    if (!name) toplevel()->throwNullArgumentError("name");
    const std::string text = utf8Copy(name);
    // A repeated constructor call replaces the record, so the old one is released first; null is
    // accepted.
    freeLocaleRecord(m_record);
    m_record = createLocaleRecord(text.c_str(), &m_lastOperationStatus);
}

String* LocaleIDObject::readComponent(ComponentReader reader) {
    char buffer[256];
    // A return of 0 means failure, and a null record leaves the buffer unwritten, so it is emptied
    // here before it becomes a string.
    if (reader(m_record, buffer, sizeof buffer, &m_lastOperationStatus) == 0) buffer[0] = '\0';
    return core()->newStringUTF8FromCString(buffer);
}

String* LocaleIDObject::getLanguage() {
    return readComponent(&getLocaleLanguage);
}
String* LocaleIDObject::getScript() {
    return readComponent(&getLocaleScript);
}
String* LocaleIDObject::getRegion() {
    return readComponent(&getLocaleRegion);
}
String* LocaleIDObject::getVariant() {
    return readComponent(&getLocaleVariant);
}
String* LocaleIDObject::get_name() {
    return readComponent(&getLocaleName);
}

bool LocaleIDObject::isRightToLeft() {
    // Direction 2 is right to left; the 4 of Mongolian script reads as false.
    return getLocaleDirection(m_record, &m_lastOperationStatus) == 2;
}

Atom LocaleIDObject::getKeysAndValues() {
    ScriptObject* result = bodies::newPlainObject(toplevel());
    const uint32_t count = countLocaleKeywords(m_record, &m_lastOperationStatus);
    for (uint32_t index = 0; index < count; ++index) {
        char name[256], value[256];
        if (getLocaleKeywordName(m_record, index, name, sizeof name, &m_lastOperationStatus) == 0)
            name[0] = '\0';
        // The value is looked up by name, so a repeated name yields its first value again.
        if (getLocaleKeywordValue(m_record, name, value, sizeof value, &m_lastOperationStatus) == 0)
            value[0] = '\0';
        String* key = core()->internString(core()->newStringUTF8FromCString(name));
        result->setAtomProperty(key->toAtom(), core()->newStringUTF8FromCString(value)->toAtom());
    }
    return result->toAtom();
}

String* LocaleIDObject::get_lastOperationStatus() {
    return core()->internStringLatin1(statusName(m_lastOperationStatus));
}

}  // namespace Quenvar
