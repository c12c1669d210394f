#pragma once
// The native half of a StringTools: its locale pair (resolved for "collation") and the
// status of the last case mapping.

#include "api/globalization/CollatorService.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class String;

class StringToolsObject : public ScriptObject {
public:
    StringToolsObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ~StringToolsObject() override;

    // ----- natives
    // TypeError 2007 for a null name or when no record can be made.
    void ctor(String* requestedLocaleIDName);
    // TypeError 2007 naming "s" for null; a failed mapping is the empty string.
    String* toUpperCase(String* s) { return mapCase(s, true); }
    String* toLowerCase(String* s) { return mapCase(s, false); }
    String* get_lastOperationStatus();
    String* get_requestedLocaleIDName();
    String* get_actualLocaleIDName();

private:
    String* mapCase(String* s, bool upper);

    coreplayer::globalization::StringToolsRecord* m_locales = nullptr;  // owned
    coreplayer::globalization::GlobalizationStatus m_lastOperationStatus = coreplayer::globalization::noError;
};

}  // namespace Quenvar
