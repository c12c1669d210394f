// The movie blocks' class initializers: each records its block's entry script, one
// then throws; and the uncaught-error listeners, which record what they see.

#include "ApiCallsPackage.vantor.events.h"
#include "FirstBlockCode.h"
#include "SecondBlockCode.h"
#include "ThrowingBlockCode.h"
#include "UncaughtBlockCode.h"
#include "api/events/EventObject.h"
#include "tests/player/MovieBlockLog.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace movietest {

// Test bodies that leave a trace of what ran, for a test to read back afterwards. Class
// initializers append a fixed word to one vector, and the uncaught-error listeners append a
// snapshot of their event to another through a shared helper. Both vectors are thread-local, so a
// reader must be on the thread that ran the bodies. Nothing here empties them, so entries pile up
// across runs until a caller clears them.
std::vector<std::string>& movieBlockLog() {
    thread_local std::vector<std::string> log;
    return log;
}

std::vector<SeenUncaughtError>& seenUncaughtErrors() {
    thread_local std::vector<SeenUncaughtError> seen;
    return seen;
}

}  // namespace movietest

namespace abcblock::FirstBlock::code {

Quenvar::Atom test_blocks_FirstRan_cinit(Quenvar::ClassClosure*, Quenvar::MethodEnv*) {
    movietest::movieBlockLog().push_back("first");
    return Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::FirstBlock::code

namespace abcblock::SecondBlock::code {

Quenvar::Atom test_blocks_SecondRan_cinit(Quenvar::ClassClosure*, Quenvar::MethodEnv*) {
    movietest::movieBlockLog().push_back("second");
    return Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::SecondBlock::code

namespace abcblock::ThrowingBlock::code {

Quenvar::Atom test_blocks_Thrower_cinit(Quenvar::ClassClosure*, Quenvar::MethodEnv* env) {
    // Logged ahead of the throw, so the entry shows the block was entered even though its
    // initializer fails.
    movietest::movieBlockLog().push_back("throwing");
    env->toplevel()->throwError(Quenvar::ErrorId::InvalidParam);
    return Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::ThrowingBlock::code

namespace abcblock::UncaughtBlock::code {

namespace {

// Hands the event back so that a listener can record it and then act on it in one expression.
Quenvar::EventObject* recordSeen(Quenvar::Atom value, Quenvar::MethodEnv* env) {
    auto* event = dynamic_cast<Quenvar::EventObject*>(Quenvar::atomObject(value));
    // Only an UncaughtErrorEvent has the error slot.
    const bool uncaught = event->type() && event->type()->equalsLatin1("uncaughtError");
    // For an event of another type the value stays undefined, which is recorded as the string
    // "undefined".
    const Quenvar::Atom error =
        uncaught ? abcblock::Api::vantor_events_UncaughtErrorEvent::instance::get_private_error_(event)
                 : Quenvar::kUndefinedAtom;
    Quenvar::Utf8StringHolder errorText(env->core()->convertToString(error));
    // The target is already an object pointer, while the current target comes as an atom and is
    // unwrapped first. Stored as integers, both serve for identity comparison and keep neither
    // object alive.
    movietest::seenUncaughtErrors().push_back(
        {event->get_eventPhase(), errorText.data, reinterpret_cast<uintptr_t>(event->target()),
         reinterpret_cast<uintptr_t>(Quenvar::atomObject(event->get_currentTarget()))});
    return event;
}

}  // namespace

Quenvar::Atom script0_test_blocks_recordUncaught(Quenvar::ScriptObject*, Quenvar::Atom event,
                                                 Quenvar::MethodEnv* env) {
    recordSeen(event, env);
    return Quenvar::kUndefinedAtom;
}

Quenvar::Atom script0_test_blocks_preventUncaught(Quenvar::ScriptObject*, Quenvar::Atom event,
                                                  Quenvar::MethodEnv* env) {
    // The snapshot is taken before the default is prevented.
    recordSeen(event, env)->preventDefault();
    return Quenvar::kUndefinedAtom;
}

Quenvar::Atom script0_test_blocks_failUncaught(Quenvar::ScriptObject*, Quenvar::Atom event,
                                               Quenvar::MethodEnv* env) {
    // Recording first keeps the sighting even though this listener then raises an error of its
    // own.
    recordSeen(event, env);
    env->toplevel()->throwError(Quenvar::ErrorId::InvalidParam);
    return Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::UncaughtBlock::code
