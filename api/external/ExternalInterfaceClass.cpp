/*
 * Script natives that answer for a host that isn't there: each one checks its arguments or the
 * caller's rights and then gives null, false or a locally built result. Evaluation and the script
 * setup first pass through checkHostScripting, which throws when the calling content may not
 * script the host. Callbacks go to the list the player core keeps, shared by the player's content,
 * so registering one compares the security contexts of the old and new owner. The quoting natives
 * copy script text to UTF-8, pick one of two escapers by the calling content's version and return
 * a new script string.
 */
#include "api/external/ExternalInterfaceClass.h"

#include <cstdio>
#include <memory>
#include <set>

#include "avm1/actions/ActionList.h"
#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"
#include "player/script/ExternalCallbacks.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/abc/Binding.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/NameBindingTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// The instance creator passed to the base refuses construction, so script uses the class object
// alone; it still needs a prototype, made here.
ExternalInterfaceClass::ExternalInterfaceClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

// The slots are traced on each call whatever the cursor is, since the cursor belongs to the base's
// tracing. Without this line the collector would not learn of values held only in m_slots.
bool ExternalInterfaceClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

// Null when the core is not a player's core; _evalJS tests for that before it reads the player's
// state.
coreplayer::CorePlayer* ExternalInterfaceClass::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

coreplayer::PlayerToplevel* ExternalInterfaceClass::playerToplevel() {
    return dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
}

// No page hosts the player here, so a page's allowScriptAccess never opens the way:
// only the content's own sandbox may let it script its host.
void ExternalInterfaceClass::checkHostScripting() {
    // The caller is the security context of the code now running, not of the content that defined
    // this class, so the same native can pass for one caller and throw for another.
    coreplayer::PlayerToplevel* top = playerToplevel();
    coreplayer::SecurityContext* caller = top ? top->getCallerSecurityContext() : nullptr;
    if (net::isTrustedContent(caller)) return;
    String* callerUrl = core()->newStringUTF8FromCString(caller ? caller->url.c_str() : "<unknown>");
    String* page = core()->newStringUTF8FromCString("<unknown>");
    // The player's toplevel throws the SecurityError with both texts; the plain throwError below
    // is reached only when there is no such toplevel to build it.
    if (top)
        top->throwSecurityError(coreplayer::PlayerErrorId::ExternalInterfaceAccessDenied, callerUrl, page);
    toplevel()->throwError(coreplayer::PlayerErrorId::ExternalInterfaceAccessDenied);
}

// By the version of the running code's content.
bool ExternalInterfaceClass::usesStrictQuoting() {
    // Content of version 24 gets the older form and 25 the strict one; with no player toplevel or
    // no calling context the answer is false, so the older form is used.
    coreplayer::PlayerToplevel* top = playerToplevel();
    coreplayer::SecurityContext* caller = top ? top->getCallerSecurityContext() : nullptr;
    return caller && caller->swfVersion >= 25;
}

bool ExternalInterfaceClass::get_available() {
    return false;
}

void ExternalInterfaceClass::_initJS() {
    // The check comes first, so a refused caller throws before the flag is set for the whole
    // player.
    checkHostScripting();
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    // The host would evaluate the support library here; there is none to answer.
    if (playerCore) playerCore->externalCallbacks().librarySent = true;
}

// The public variables and readable accessors of the object's type, then, for a
// dynamic type, its enumerable dynamic properties that hold no function.
ScriptObject* ExternalInterfaceClass::_getPropNames(Atom object) {
    ArrayObject* names = ArrayClass::of(toplevel())->newArray(0);
    // A primitive, null or undefined gives an empty array, not an error.
    if (!isObjectAtom(object)) return names;
    ScriptObject* target = atomObject(object);
    // Names are told apart by pointer, which works only for interned strings. It keeps a name once
    // when a class and its base both have it, as with an overridden getter.
    std::set<String*> seen;
    auto append = [&](String* name) {
        if (name && seen.insert(name).second) names->setUintProperty(names->getLength(), stringToAtom(name));
    };
    // Walks from the object's own type up to the root, so names of derived types come before
    // inherited ones. Index 0 both starts the table walk and marks its end.
    for (Traits* type = target->traits(); type; type = type->base()) {
        NameBindingTable* table = type->getTraitsBindings() ? type->getTraitsBindings()->names() : nullptr;
        for (uint32_t index = table ? table->nextIndex(0) : 0; index; index = table->nextIndex(index)) {
            Namespace* ns = table->namespaceAt(index);
            const Binding binding = table->valueAt(index);
            if (!ns || ns->getKind() != Namespace::kPublic) continue;
            // Constants, methods and accessors with only a setter are left out: a binding must be
            // a variable or have a getter.
            if (bindingKind(binding) == kBindVar || hasGetter(binding)) append(table->nameAt(index));
        }
    }
    if (target->traits()->isDynamic()) {
        for (int index = target->nextNameIndex(0); index > 0; index = target->nextNameIndex(index)) {
            const Atom value = target->nextValue(index);
            if (isObjectAtom(value) && isFunctionObject(atomObject(value))) continue;
            const Atom name = target->nextName(index);
            // Dynamic names may be numbers or strings not yet interned; converting and interning
            // them makes the pointer test in `seen` match equal text.
            append(core()->internString(core()->convertToString(name)));
        }
    }
    return names;
}

// Only the name is checked for null here; the closure is handed on as it came.
void ExternalInterfaceClass::_addCallback(String* name, ScriptObject* closure, bool flag) {
    if (!name) toplevel()->throwNullArgumentError("name");
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::PlayerToplevel* top = playerToplevel();
    if (!playerCore || !top) return;
    coreplayer::SecurityContext* caller = top->getCallerSecurityContext();
    auto callback = std::make_unique<coreplayer::ExternalCallbacks::Callback>();
    callback->name = utf8Copy(name);
    callback->securityContext = caller;
    callback->closure = closure;
    callback->flag = flag;
    // Filled by add with the context that owns the existing callback, for the error text below.
    const coreplayer::SecurityContext* owner = nullptr;
    const auto outcome = playerCore->externalCallbacks().add(
        std::move(callback),
        [&](const coreplayer::SecurityContext* existing) {
            // Asked about the context of a callback already registered under the name. One without
            // a context may be replaced by anyone; otherwise the caller must be able to access it.
            return !existing || net::canAccess(caller, existing);
        },
        &owner);
    if (outcome == coreplayer::ExternalCallbacks::Outcome::Refused)
        top->throwSecurityError(coreplayer::PlayerErrorId::ExternalInterfaceCallbackOverwrite,
                                core()->newStringUTF8FromCString(caller ? caller->url.c_str() : ""),
                                core()->newStringUTF8FromCString(owner ? owner->url.c_str() : ""));
}

String* ExternalInterfaceClass::_evalJS(String* expression) {
    coreplayer::CorePlayer* owner = player();
    // The order of the tests shows in script: after a resource limit was hit even a null
    // expression gives null without an error, and an empty expression returns before the right to
    // script the host is checked.
    if (owner && owner->resourceLimitHit) return nullptr;
    if (!expression) toplevel()->throwNullArgumentError("expression");
    if (expression->isEmpty()) return nullptr;
    checkHostScripting();
    return nullptr;  // no host evaluates it
}

String* ExternalInterfaceClass::_callOut(String* request) {
    if (!request) toplevel()->throwNullArgumentError("request");
    return nullptr;  // no host takes the call, and a refused one gives null as well
}

std::string ExternalInterfaceClass::quoteStrictly(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '/':
                quoted += "\\/";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\b':
                quoted += "\\b";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\f':
                quoted += "\\f";
                break;
            case '\r':
                quoted += "\\r";
                break;
            default:
                if (uint8_t(c) < 32) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uint8_t(c)));
                    quoted += escape;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

// Other characters are copied as they are: a tab stays a raw tab, while a line feed becomes a
// backslash and an n.
std::string ExternalInterfaceClass::quoteCompatibly(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\n')
            quoted += "\\n";
        else if (c == '\r')
            quoted += "\\r";
        else if (c == '"')
            quoted += "\\\"";
        else
            quoted += c;
    }
    return quoted + "\"";
}

String* ExternalInterfaceClass::_quotedStringFromString(String* string) {
    if (!string) toplevel()->throwNullArgumentError("string");
    const std::string text = utf8Copy(string);
    // For the text a/b the strict form gives "a\/b" and the older one "a/b", quotes included in
    // both.
    const std::string quoted = usesStrictQuoting() ? quoteStrictly(text) : quoteCompatibly(text);
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(quoted.data()), int32_t(quoted.size()));
}

String* ExternalInterfaceClass::_quotedStringFromError(ScriptObject* error) {
    if (!error) toplevel()->throwNullArgumentError("error");
    const std::string text = utf8Copy(core()->convertToString(error->toAtom()));
    const std::string quoted = usesStrictQuoting() ? quoteStrictly(text) : "\"" + text + "\"";
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(quoted.data()), int32_t(quoted.size()));
}

}  // namespace Quenvar
