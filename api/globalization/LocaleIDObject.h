#pragma once
// The native half of a LocaleID: the record of its name, parsed and normalised but never
// resolved (so it has no platform locale), and the status of the last accessor.

#include "api/globalization/LocaleRecord.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class String;

class LocaleIDObject : public ScriptObject {
public:
    LocaleIDObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ~LocaleIDObject() override;

    // ----- natives
    // TypeError 2007 naming "name" for null.
    void ctor(String* name);
    String* getLanguage();
    String* getScript();  // the derived script with usingFallbackWarning when none is written
    String* getRegion();  // likewise
    String* getVariant();
    String* get_name();
    bool isRightToLeft();
    // A plain Object with one string property per keyword.
    Atom getKeysAndValues();
    String* get_lastOperationStatus();

private:
    using ComponentReader = uint32_t (*)(const coreplayer::globalization::LocaleRecord*, char*, uint32_t,
                                         coreplayer::globalization::GlobalizationStatus*);
    String* readComponent(ComponentReader reader);

    coreplayer::globalization::LocaleRecord* m_record = nullptr;  // owned
    coreplayer::globalization::GlobalizationStatus m_lastOperationStatus = coreplayer::globalization::noError;
};

}  // namespace Quenvar
