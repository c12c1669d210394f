#pragma once
// The class object of Security: every native works for the calling code's security
// context. Grants go to that context (or, for content before version 8, to its domain
// records) through the access decisions' grant lists; a policy file is registered with
// the player's policy-file manager. Application-sandbox content may grant nothing. No
// page hosts the player here, so `pageDomain` is always null. The bridge copies are
// those of SandboxBridge.h.

#include <cstdint>

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CorePlayer;
class PlayerToplevel;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class String;

class SecurityClass : public ClassClosure {
public:
    explicit SecurityClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    // SecurityError 3207 from application content, ArgumentError 2001 without an
    // argument, SecurityError 2052 for an argument whose text holds a NUL.
    void allowDomain(const Atom* domains, uint32_t count);
    void allowInsecureDomain(const Atom* domains, uint32_t count);
    // TypeError 2007 for null; an empty URL registers nothing.
    void loadPolicyFile(String* url);
    bool get_exactSettings();
    void set_exactSettings(bool value);
    // The configuration's DisableAVM1Loading, when it gives one, else the player's flag.
    bool get_disableAVM1Loading();
    // SecurityError 2110 unless the caller may reach the stage owner and the root content
    // is of the current script kind.
    void set_disableAVM1Loading(bool value);
    // "remote" ... "application" by the caller's sandbox; null for an unknown one.
    String* get_sandboxType();
    String* get_pageDomain();
    void showSettings(String* panel);
    // Copies for a sandbox bridge, between the calling code's toplevel and `owner`'s:
    // the arguments into the owner's domain (a new Array of it), the result out of it.
    // Null unless `owner` is an object (and, for the arguments, they are given with a
    // length below 2^29).
    ScriptObject* duplicateSandboxBridgeInputArguments(Atom owner, ScriptObject* arguments);
    Atom duplicateSandboxBridgeOutputArgument(Atom owner, Atom value);

    abcblock::Api::vantor_system_Security::statics::Slots m_slots;

private:
    void grant(const Atom* domains, uint32_t count, bool insecure);
    coreplayer::PlayerToplevel* playerToplevel();
    coreplayer::CorePlayer* player();
    // The running code's context; SecurityError 2000 without running code.
    coreplayer::SecurityContext* caller();
};

}  // namespace Quenvar
