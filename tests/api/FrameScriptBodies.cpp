// The bodies of the test frame scripts.

#include <string>

#include "ListenersCode.h"
#include "api/display/MovieClipObject.h"
#include "base/vmpi/SafepointManager.h"
#include "tests/api/ListenerLog.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Listeners::code {

using namespace ::Quenvar;

namespace {

// Gives null unless the logged atom is an object other than null and that object really is a movie
// clip, so callers need a single pointer test. The null object is sorted out before the cast.
MovieClipObject* clipOfLog() {
    const Atom clip = ListenerLog::ofThisThread().clip;
    return isObjectAtom(clip) && clip != kNullObjectAtom ? dynamic_cast<MovieClipObject*>(atomObject(clip))
                                                         : nullptr;
}

// Adds one entry to both lists per call, so a call and its safepoint manager share an index.
// Without a clip the frame reads -1, as in "record@-1".
void recordAt(const char* name) {
    MovieClipObject* clip = clipOfLog();
    ListenerLog& log = ListenerLog::ofThisThread();
    log.calls.push_back(std::string(name) + "@" + std::to_string(clip ? clip->get_currentFrame() : -1));
    const Zunder::SafepointRecord* safepoint = Zunder::SafepointRecord::current();
    log.safepointManagers.push_back(safepoint ? safepoint->manager : nullptr);
}

}  // namespace

Atom test_display_FrameScripts_instance_record(ScriptObject*, MethodEnv*) {
    recordAt("record");
    return kUndefinedAtom;
}

Atom test_display_FrameScripts_instance_jumper(ScriptObject*, MethodEnv*) {
    if (MovieClipObject* clip = clipOfLog()) {
        // Both jumps precede the logging, so the entry holds the frame the clip reports after
        // them.
        clip->gotoAndStop(intToAtom(5), nullptr);
        clip->gotoAndPlay(intToAtom(8), nullptr);
    }
    recordAt("jumper");
    return kUndefinedAtom;
}

Atom test_display_FrameScripts_instance_thrower(ScriptObject*, MethodEnv* env) {
    // Logged first, because the error raised next ends the call.
    recordAt("thrower");
    env->toplevel()->throwError(ErrorId::InvalidParam);
    return kUndefinedAtom;
}

}  // namespace abcblock::Listeners::code
