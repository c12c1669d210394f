#pragma once
// The class object of ExternalInterface: the bridge to the host of the player. This
// platform's application is its own host, so there is no page: `available` is false,
// `objectID` null, the host evaluates nothing and answers no call. What content gives
// the bridge is still checked: null arguments (TypeError 2007), the right to script the
// host (SecurityError 2060 for evaluation), and callbacks: one list per player, where a
// name registered by one sandbox is overwritten only by code that may access it
// (SecurityError 2059).

#include <string>

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CorePlayer;
class PlayerToplevel;
}  // namespace coreplayer

namespace Quenvar {

class ArrayObject;
class ScriptObject;
class String;

class ExternalInterfaceClass : public ClassClosure {
public:
    explicit ExternalInterfaceClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    bool get_available();
    String* get_objectID() { return nullptr; }
    bool get_activeX() { return false; }
    void _initJS();
    ScriptObject* _getPropNames(Atom object);
    void _addCallback(String* name, ScriptObject* closure, bool flag);
    String* _evalJS(String* expression);
    String* _callOut(String* request);
    String* _quotedStringFromString(String* string);
    String* _quotedStringFromError(ScriptObject* error);

    // The quoting of text for host script: strictly escaped for content of version 25
    // and later, else the older form, which escapes only line ends and double quotes
    // (and errors' texts not at all).
    static std::string quoteStrictly(const std::string& text);
    static std::string quoteCompatibly(const std::string& text);

    // The script slots of the class object (`marshallExceptions`).
    abcblock::Api::vantor_external_ExternalInterface::statics::Slots m_slots;
    // gcTrace names m_slots.

private:
    coreplayer::CorePlayer* player();
    coreplayer::PlayerToplevel* playerToplevel();
    // SecurityError 2060 unless the running code may script the host page.
    void checkHostScripting();
    bool usesStrictQuoting();
};

}  // namespace Quenvar
