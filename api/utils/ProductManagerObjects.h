#pragma once
// The hidden product manager, which finds no product installed on this platform: it is
// always allowed, reports nothing running or installed, and launches, downloads and
// upgrades nothing (each answers false). It keeps only the flag its constructor passes.

#include "api/events/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class String;

class ProductManagerObject : public EventDispatcherObject {
public:
    ProductManagerObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

    // ----- natives
    // The name is not kept.
    void ctor(String* /*name*/, bool shared) { m_shared = shared; }
    bool get_running() { return false; }
    bool get_installed() { return false; }
    String* get_installedVersion() { return nullptr; }
    bool launch(String* /*parameters*/) { return false; }
    bool doDownload(String* /*caption*/, String* /*fileName*/) { return false; }
    bool doSelfUpgrade(String* /*os*/) { return false; }

private:
    bool m_shared = false;
};

class ProductManagerClass : public ClassClosure {
public:
    explicit ProductManagerClass(VTable* classVTable);

    // ----- natives
    // No player here refuses product management.
    bool get_isAllowed() { return true; }
};

}  // namespace Quenvar
