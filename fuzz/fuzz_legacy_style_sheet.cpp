// Style sheet text from outside given to a legacy movie's StyleSheet natives: parsed into
// style objects, and read as a font family list and as a colour. The first byte picks the
// running SWF version (5 to 8, bits 0-1); the rest is the text as UTF-8. Any input ends
// in a result or null, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "fuzz/LegacyRuntime.h"
#include "player/core/CorePlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    coreplayer::CorePlayer* runtime = fuzzing::legacyRuntime();
    const fuzzing::LegacyCodeScope code(runtime, data[0]);
    const std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
    avm1::ScriptObject* sheet = runtime->createObject(0);
    for (uint64_t index : {0, 101, 102, 103}) {
        avm1::ScriptAtom text = avm1::ScriptAtom::undefined();
        text.setCString(runtime->strings(), source.c_str(), code.swfVersion());
        avm1::NativeCallInfo call{};
        call.player = runtime;
        call.argc = index == 0 ? 0 : 1;
        call.args = &text;
        call.result = avm1::ScriptAtom::undefined();
        call.thisValue = sheet->atom();
        call.nativeData = index;
        call.constructing = index == 0;
        avm1::styleSheetNativeHandler(call);
    }
    return 0;
}
