#pragma once
// Legacy objects and native calls for the tests of the legacy classes' natives: an object
// kept by the global object with recording handlers as its members, and one call of a
// class's native handler on it as content of a sandbox.

#include <string>
#include <vector>

#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyLocalConnection.h"
#include "avm1/natives/NativeCallInfo.h"
#include "player/core/CorePlayer.h"
#include "player/core/RunningSecurityContextScope.h"

namespace Quenvar {

// What the recording handlers heard, one line per call.
inline std::vector<std::string>& heardLegacyCalls() {
    static std::vector<std::string> lines;
    return lines;
}

// A handler that records a line of its name and each argument as `describe` writes it.
template <const char* kName, std::string (*describe)(avm1::ScriptRuntime*, avm1::ScriptAtom)>
void recordLegacyCall(avm1::NativeCallInfo& call) {
    std::string line = kName;
    for (uint32_t i = 0; i < call.argc; ++i) line += " " + describe(call.player, call.args[i]);
    heardLegacyCalls().push_back(line);
}

// A new object, kept alive as the global member "kept<n>" (`kept` counts them), whose
// members `names` are native functions of `handler`, each with its index as native data.
inline avm1::ScriptObject* keptLegacyObject(coreplayer::CorePlayer& player, int& kept,
                                            const std::vector<const char*>& names,
                                            avm1::NativeHandler handler) {
    avm1::ScriptObject* object = player.createObject(0);
    player.getGlobalObject()->setMember(player.nameOf(("kept" + std::to_string(++kept)).c_str()),
                                        object->atom(), 0);
    for (uint32_t index = 0; index < names.size(); ++index) {
        avm1::ScriptObject* function = player.createObject(0);
        function->setNativeHandler(handler);
        function->setNativeData(index);
        object->setMember(player.nameOf(names[index]), function->atom(), 0);
    }
    return object;
}

// Method `index` of `handler` on `object`, called by content of `sandbox` from a local
// movie of version 10; its result.
inline avm1::ScriptAtom callLegacyNative(coreplayer::CorePlayer& player, avm1::NativeHandler handler,
                                         avm1::ScriptObject* object, uint32_t index,
                                         std::vector<avm1::ScriptAtom> arguments, int32_t sandbox) {
    avm1::NativeCallInfo info{};
    info.player = &player;
    info.argc = uint32_t(arguments.size());
    info.args = arguments.data();
    info.result = avm1::ScriptAtom::undefined();
    info.thisValue = object->atom();
    info.nativeData = index;
    coreplayer::SecurityContext* context =
        player.securityContexts.getContextInSandbox("file:///content/movie.swf", 10, true, sandbox);
    coreplayer::RunningSecurityContextScope scope(&player, context);
    handler(info);
    return info.result;
}

}  // namespace Quenvar
