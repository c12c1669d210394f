#pragma once
// A clip tree with the movie-clip natives called on its clips as a script calls
// `ASnative(900, index)`: from the root timeline, the clip as `this`.

#include <string>

#include "avm1/natives/ClipMethodIndexes.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/NativeObjectBuilders.h"
#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {

class MovieClipNativesTest : public ClipTreeTest {
protected:
    // The native called on `clip` from the root timeline with the arguments.
    ScriptAtom call(coreplayer::SObject* clip, uint64_t index, ValueList args = {}) {
        return callHandler(movieClipNativeHandler, clip ? clipValue(clip) : ScriptAtom::undefined(), index,
                           args);
    }
    // Any handler called from the root timeline; `thisAfter` takes the call's `this` as
    // the handler left it.
    ScriptAtom callHandler(NativeHandler handler, ScriptAtom self, uint64_t index, ValueList args,
                           bool constructing = false, ScriptAtom* thisAfter = nullptr) {
        NativeCallInfo info{};
        info.player = player.get();
        info.movie = movie;
        info.argc = args.count;
        info.args = args.items;
        info.result = ScriptAtom::undefined();
        info.thisValue = self;
        info.nativeData = index;
        info.constructing = constructing;
        handler(info);
        if (thisAfter) *thisAfter = info.thisValue;
        return info.result;
    }
    // The values stay on the machine stack, where the collector sees them.
    ScriptAtom callWith(coreplayer::SObject* clip, uint64_t index, std::initializer_list<ScriptAtom> args) {
        ValueList list;
        for (ScriptAtom value : args) list.items[list.count++] = value;
        return call(clip, index, list);
    }
    std::string nameOfClip(ScriptAtom value) {
        coreplayer::ScriptThread* timeline = value.getSObject(*player);
        return timeline && timeline->rootObject ? timeline->rootObject->name : "none";
    }
    // The outer sprite exported under "sym".
    void exportSprite() { movie->exportTable["sym"] = movie->findCharacter(2); }
};

}  // namespace avm1
