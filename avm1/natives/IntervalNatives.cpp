// The native handler of the legacy interval functions (250), by method index:
// setInterval (0), clearInterval (1) and setTimeout (2).
//
// setInterval and setTimeout take a function and an interval (function, ms, args...),
// or an object, the name of its method and an interval (object, "name", ms, args...);
// the target may be a movie clip. The timer belongs to the calling movie, so unloading
// that movie stops it, and keeps the caller's security context (content of version 8
// and later), so that only content that may access it can clear it. The answer is the
// new timer's id. Anything missing or of the wrong kind makes no timer and answers
// nothing; clearing an unknown id does nothing.

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/globals/Avm1IntervalTimer.h"
#include "player/globals/IntervalMgr.h"

namespace avm1 {

namespace {

enum IntervalMethod : uint32_t { kSetInterval = 0, kClearInterval = 1, kSetTimeout = 2 };

// Content below this version keeps no context in its timers.
constexpr int32_t kFirstVersionWithTimerContext = 8;

// The object a timer calls: an object as it is, a movie clip through its script object.
ScriptObject* timerTarget(coreplayer::CorePlayer& player, ScriptAtom value) {
    if (ScriptObject* object = objectOf(value)) return object;
    if (value.kind() != kMovieClipKind) return nullptr;
    coreplayer::ScriptThread* timeline = value.getSObject(player);
    return timeline ? player.clipObjectOf(timeline, true) : nullptr;
}

// Object arguments become what the method reads there: numbers for intervals and ids,
// a string for a method name.
void normaliseArguments(coreplayer::CorePlayer& player, NativeCallInfo& call) {
    auto toNumber = [&](uint32_t index) {
        if (index < call.argc && objectOf(call.args[index])) player.convertObjectToNumber(call.args[index]);
    };
    if (call.nativeData == kClearInterval) {
        toNumber(0);
        return;
    }
    if (call.argc < 2) return;
    ScriptObject* first = objectOf(call.args[0]);
    if (first && first->isFunction()) {
        toNumber(1);
        return;
    }
    if (objectOf(call.args[1])) player.convertObjectToStringRep(call.args[1]);
    toNumber(2);
}

void setTimer(coreplayer::CorePlayer& player, NativeCallInfo& call, bool repeat) {
    if (call.argc < 2 || call.args[1].isUndefined()) return;
    ScriptObject* target = timerTarget(player, call.args[0]);
    if (!target) return;
    Zunder::StringRep16* methodName = nullptr;
    uint32_t intervalSlot = 1;
    if (!target->isFunction()) {
        if (call.argc < 3 || call.args[2].isUndefined()) return;
        methodName = player.atomToName(call.args[1]).getStringRep();
        if (!methodName) return;
        intervalSlot = 2;
    }
    if (!player.canAccessObject(target, true)) return;
    const double interval = player.atomToInt(call.args[intervalSlot]);
    const uint32_t firstArgument = intervalSlot + 1;
    const uint32_t argCount = call.argc > firstArgument ? call.argc - firstArgument : 0;

    coreplayer::SecurityContext* caller = callerSecurityContext(&player, call);
    coreplayer::SecurityContext* kept =
        caller && caller->swfVersion >= kFirstVersionWithTimerContext ? caller : nullptr;
    coreplayer::ScriptPlayer* owner =
        call.movie && call.movie->movie ? call.movie->movie.get() : player.currentMovie;
    const coreplayer::Avm1IntervalTimer::Call timerCall{
        target, methodName, argCount ? call.args + firstArgument : nullptr, argCount};
    coreplayer::Avm1IntervalTimer* timer =
        coreplayer::Avm1IntervalTimer::create(player, timerCall, interval, repeat, owner, kept);
    if (!timer) return;
    double id = 0;
    if (!player.intervalManager.addTimer(timer, id)) {
        delete timer;
        return;
    }
    call.result.setNumber(player.collector(), id);
}

void clearTimer(coreplayer::CorePlayer& player, NativeCallInfo& call) {
    if (call.argc < 1 || call.args[0].isUndefined()) return;
    const int32_t id = player.atomToInt(call.args[0]);
    if (player.intervalManager.isClearDenied(id, callerSecurityContext(&player, call))) return;
    player.intervalManager.cancelTimer(id);
}

}  // namespace

void intervalNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    if (!player) return;
    normaliseArguments(*player, call);
    switch (call.nativeData) {
        case kSetInterval:
            setTimer(*player, call, true);
            return;
        case kSetTimeout:
            setTimer(*player, call, false);
            return;
        case kClearInterval:
            clearTimer(*player, call);
            return;
        default:
            return;
    }
}

}  // namespace avm1
