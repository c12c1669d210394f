/*
 * Carries statuses and calls from native connection code into script, and catches what script
 * raises inside the try blocks. Each function opens an ExceptionFrame before its try and passes a
 * caught ScriptThrow to beginCatch before it reads the VM's current exception. The two status
 * functions end in the same "netStatus" dispatch and report a raise as uncaught, while the client
 * call can turn one into an asyncError event on its owner.
 */
#include "api/net/NetCallbacks.h"

#include <vector>

#include "api/events/EventDispatcherObject.h"
#include "net/rtmp/NetConnectionCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/abc/Traits.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

bool dispatchNetStatus(EventDispatcherObject& target, const net::NetStatus& status) {
    AvmCore* vm = target.core();
    ExceptionFrame frame(vm);
    try {
        ScriptObject* info = static_cast<ObjectClass*>(target.toplevel()->objectClass())->construct();
        const auto setText = [&](const char* name, const std::string& value) {
            info->setAtomProperty(
                vm->internStringLatin1(name)->toAtom(),
                vm->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()))
                    ->toAtom());
        };
        setText("code", status.code);
        setText("level", status.level);
        // An absent optional leaves its property off the info object altogether, so a listener can
        // tell "not given" from an empty text.
        if (status.description) setText("description", *status.description);
        if (status.details) setText("details", *status.details);
        return target.dispatchNetStatusEvent(vm->internStringLatin1("netStatus"), false, false, info);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        vm->reportUncaughtErrorForObject(&target, vm->currentException);
        return false;
    }
}

bool dispatchNetStatusInfo(EventDispatcherObject& target, Atom info) {
    // This test has to come before atomObject is applied to the value below. A number or undefined
    // ends here, with no event sent.
    if (!isObjectAtom(info)) return false;
    AvmCore* vm = target.core();
    ExceptionFrame frame(vm);
    try {
        return target.dispatchNetStatusEvent(vm->internStringLatin1("netStatus"), false, false,
                                             atomObject(info));
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        vm->reportUncaughtErrorForObject(&target, vm->currentException);
        return false;
    }
}

bool callClientFunction(EventDispatcherObject& owner, ScriptObject* target, const std::string& name,
                        const Atom* arguments, uint32_t count, Atom* result, bool reportErrors) {
    // Set before anything can fail, so a caller that gets false finds undefined in the result and
    // not a stale value.
    if (result) *result = kUndefinedAtom;
    AvmCore* vm = owner.core();
    Toplevel* toplevel = owner.toplevel();
    String* interned =
        vm->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
    ExceptionFrame frame(vm);
    try {
        const Multiname multiname(vm->publicNamespace, interned);
        const Atom receiver = target->toAtom();
        const Atom function = toplevel->getproperty(receiver, &multiname, target->vtable());
        // A property that exists but holds undefined counts as missing too. Neither case sends an
        // asyncError, even when reportErrors is set.
        if (isUndefinedAtom(function)) return false;
        // Raised inside the try, so the catch below treats it just like an error from the
        // function's own body.
        if (!isObjectAtom(function) || !isFunctionObject(atomObject(function))) toplevel->throwNotAFunction();
        // Slot 0 holds the receiver, which the count passed to call leaves out: two arguments make
        // a vector of three, and call gets 2.
        std::vector<Atom> argv(count + 1);
        argv[0] = receiver;
        for (uint32_t i = 0; i < count; ++i) argv[i + 1] = arguments[i];
        const Atom answer = atomObject(function)->call(int(count), argv.data());
        if (result) *result = answer;
        return true;
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        if (!reportErrors) return false;
        const Atom error = vm->currentException ? vm->currentException->atom : kUndefinedAtom;
        owner.dispatchAsyncErrorEvent(vm->internStringLatin1("asyncError"), false, false,
                                      coreplayer::PlayerErrorId::CallbackNotInvoked, owner.traits()->name(),
                                      error, interned);
        return false;
    }
}

}  // namespace Quenvar
