#pragma once
// The class object of URLRequestDefaults: its static slots hold the defaults every new
// URLRequest copies (the script half keeps them and lets only application content read
// or change them). Login credentials go to the player's native table
// (player/net/LoginCredentials.h), which no script object holds, so no script can read a
// password back. `callerIsApplicationContent` is the sandbox rule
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
    // Replaces `host`'s entry in the player's credentials table; a null user or password
    // leaves that half unset.
    void setLoginCredentials(String* host, String* user, String* password);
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

    // gcTrace names m_slots.
};

}  // namespace Quenvar
