// The invocations the platform hands the application object.

#include <optional>

#include "ApiCallsPackage.vantor.desktop.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "api/system/ApplicationObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Api = abcblock::Api;

bool ApplicationObject::dispatchInvoke(const std::vector<std::optional<std::string>>& arguments,
                                       const std::optional<std::string>& reason) {
    Toplevel* top = toplevel();
    AvmCore* avm = core();
    // The optional holds the frame open until the function returns, so both the making of the
    // event and its dispatch run as the creator. Without a creation context the current frame
    // stays in force.
    std::optional<MethodFrameScope> asCreator;
    if (CodeContext* creator = creationContext()) asCreator.emplace(avm, creator);
    bool cancelled = false;
    reportingErrors([&] {
        ScriptObject* directory = constructBlockClass(
            top, ClassBlock::Api, Api::vantor_filesystem_File::classIndex, {stringToAtom(newText(avm, "/"))});
        ArrayObject* list = static_cast<ArrayClass*>(top->builtinClass(Toplevel::kArrayClass))->newArray();
        // A missing text keeps its place: "a", missing, "b" becomes ["a", null, "b"], so later
        // arguments don't shift.
        for (const std::optional<std::string>& argument : arguments) {
            Atom item = argument ? stringToAtom(newText(avm, *argument)) : kNullObjectAtom;
            list->push(&item, 1);
        }
        // The order is type, bubbles, cancelable, directory, arguments. The reason is appended
        // only when given, so the constructor gets five or six arguments.
        std::vector<Atom> constructorArguments = {stringToAtom(avm->internStringLatin1("invoke")), kFalseAtom,
                                                  kFalseAtom, directory->toAtom(), list->toAtom()};
        if (reason) constructorArguments.push_back(stringToAtom(avm->internString(newText(avm, *reason))));
        auto* event = static_cast<EventObject*>(
            constructBlockClass(top, ClassBlock::Api, Api::vantor_events_InvokeEvent::classIndex,
                                constructorArguments.data(), constructorArguments.size()));
        // dispatchEvent answers false for a cancelled event, hence the negation. An error raised
        // earlier skips this assignment and leaves the initial false.
        cancelled = !Api::vantor_desktop_NativeApplication::instance::call_dispatchEvent(this, event);
    });
    return cancelled;
}

bool ApplicationObject::dispatchExiting() {
    // The flags are bubbles, then cancelable; the result of dispatchPlainEvent is passed on as it
    // is.
    return dispatchPlainEvent(core()->internStringLatin1("exiting"), false, true);
}

}  // namespace Quenvar
