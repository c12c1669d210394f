#pragma once
// The class object of URLRequestDefaults: its static slots hold the defaults every new
// URLRequest copies (the script half keeps them and lets only application content read
// or change them). The login-credentials table is one plain object per class object,
// made on the first `initLoginCredentials` and returned by every later one; its
// properties are keyed by host name. `callerIsApplicationContent` is the sandbox rule
// of every accessor: code without a security context of its own counts as application
// content, as it does for the request's own options.

#include "ApiSlotStorage.h"
#include "base/memory/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class String;
class URLRequestObject;

class URLRequestDefaultsClass : public ClassClosure {
public:
    explicit URLRequestDefaultsClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    Atom initLoginCredentials();
    // The platform's default user agent.
    String* initUA();
    // The platform's user agent for the first preferred language, or for none when the
    // languages cannot be read (no code runs to read them for).
    static String* defaultUserAgent(Toplevel* toplevel);

    static bool callerIsApplicationContent(Toplevel* toplevel);
    // Copies the defaults into a new request, reading the slots directly: the accessors
    // are closed to content outside the application sandbox, a request's defaults are not.
    void copyDefaultsInto(URLRequestObject* request);

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_net_URLRequestDefaults::statics::Slots m_slots;

private:
    Zunder::RCMember<ScriptObject> m_loginCredentials;
    // gcTrace names m_slots and m_loginCredentials.
};

}  // namespace Quenvar
