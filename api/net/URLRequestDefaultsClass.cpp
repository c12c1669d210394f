/*
 * Keeps the default settings for URL requests in the class object's static slots and copies them
 * into a request on demand. Login credentials take another path, straight into the player's table.
 * The user agent is computed here as well, with a fallback for when script errors interrupt it.
 */
#include "api/net/URLRequestDefaultsClass.h"

#include <optional>
#include <string>

#include "ApiCallsPackage.vantor.net.h"
#include "api/net/URLRequestObject.h"
#include "api/system/CapabilitiesClass.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace Quenvar {

namespace Defaults = abcblock::Api::vantor_net_URLRequestDefaults::statics;

URLRequestDefaultsClass::URLRequestDefaultsClass(VTable* classVTable) : ClassClosure(classVTable) {
    createVanillaPrototype();
}

bool URLRequestDefaultsClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

void URLRequestDefaultsClass::setLoginCredentials(String* host, String* user, String* password) {
    // Null becomes an empty optional while "" stays a present, empty text, so the table can tell
    // the two apart. A null host is filed under the text "null".
    auto text = [](String* s) { return s ? std::optional<std::string>(utf8Copy(s)) : std::nullopt; };
    coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(core())->player();
    player->loginCredentials.set(host ? utf8Copy(host) : std::string("null"), text(user), text(password));
}

String* URLRequestDefaultsClass::initUA() {
    return defaultUserAgent(toplevel());
}

String* URLRequestDefaultsClass::defaultUserAgent(Toplevel* toplevel) {
    AvmCore* core = toplevel->core();
    std::string agent;
    // The frame has to exist before the try block, and beginCatch has to run on it before the
    // handler calls anything else, so that the VM's state is restored first.
    ExceptionFrame frame(core);
    try {
        agent = CapabilitiesClass::getUserAgent(toplevel);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        agent = CapabilitiesClass::getUserAgentForLanguage(std::string());
    }
    return core->newStringUTF8FromCString(agent.c_str());
}

bool URLRequestDefaultsClass::callerIsApplicationContent(Toplevel* toplevel) {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel);
    const coreplayer::SecurityContext* caller =
        playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    // Having no caller context also covers a toplevel that is not the player's, since the cast
    // then gives null.
    return !caller || caller->sandboxType == coreplayer::SecurityContext::kApplication;
}

void URLRequestDefaultsClass::copyDefaultsInto(URLRequestObject* request) {
    String* agent = Defaults::get_private_userAgent_(this);
    // The values are matched by position, so their order has to follow the fields of the type
    // setDefaults takes. The user agent falls back to the platform default only when its slot is
    // null; an empty string is kept.
    request->setDefaults(
        {Defaults::get_private_followRedirects_(this), Defaults::get_private_manageCookies_(this),
         Defaults::get_private_authenticate_(this), Defaults::get_private_useCache_(this),
         Defaults::get_private_cacheResponse_(this), Defaults::get_private_idleTimeout_(this),
         agent ? agent : Defaults::get_private_defaultUserAgent_(this)});
}

}  // namespace Quenvar
