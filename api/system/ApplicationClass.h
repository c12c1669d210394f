#pragma once
// The class object of NativeApplication. It answers the platform's capabilities and
// makes the one application object: only `_createSingleton` constructs one (it stores
// it in the class's `_instance`); any other construction is ArgumentError 2012.
//
// The root player is the application's own player, the one a worker's or a child
// movie's player is not: content elsewhere is told the platform supports nothing.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ApplicationObject;

class ApplicationClass : public ClassClosure {
public:
    explicit ApplicationClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    bool get_supportsDefaultApplication();
    bool get_supportsStartAtLogin();
    void _createSingleton();
    bool initSupportsMenu() { return false; }
    bool initSupportsDockIcon() { return false; }
    bool initSupportsSystemTrayIcon() { return false; }
    String* initThisApplicationPath();
    bool _hasBundleIdentifier() { return false; }

    // ----- what the engine uses
    // The application object, null until the first successful `nativeApplication`.
    ApplicationObject* singleton();
    static bool isRootPlayerCore(AvmCore* core);

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_desktop_NativeApplication::statics::Slots m_slots;
    // gcTrace names m_slots.

private:
    static ScriptObject* createApplicationInstance(ScriptObject* classObject);

    bool m_makingSingleton = false;
};

}  // namespace Quenvar
