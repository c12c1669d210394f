#pragma once
// The creation options of a native window: the record behind a script
// NativeWindowInitOptions and the options a platform window is opened with. Each choice
// is a code with a fixed name; a name outside a choice's list is refused (`kUnknown`)
// and changes nothing.
//
// Names of the codes: type 0 "normal", 1 "lightweight", 2 "utility", 3 "modal" (which
// reads back as "lightweight"); system chrome 0 "standard", 1 "alternate", 2 "utility",
// 3 "none" (any other code reads "standard"); render mode 0 "auto", 1 "cpu", 2 "gpu",
// 3 "direct". Type and render mode codes outside their lists read as no name.

#include <cstdint>

#include "base/memory/RCObject.h"

namespace coreplayer {

class WindowInitOptions : public Zunder::RCObject {
public:
    static constexpr int32_t kUnknown = -1;
    static constexpr int32_t kRenderModeGpu = 2;

    int32_t type = 0;
    int32_t systemChrome = 0;
    int32_t renderMode = 0;
    bool transparent = false;
    bool minimizable = true;
    bool maximizable = true;
    bool resizable = true;

    // Takes every choice and flag of `other`.
    void copyOptionsFrom(const WindowInitOptions& other);

    static const char* typeName(int32_t code);
    static const char* systemChromeName(int32_t code);
    static const char* renderModeName(int32_t code);
    // The code of a name (compared exactly), `kUnknown` for any other text or none.
    static int32_t typeCode(const char* name);
    static int32_t systemChromeCode(const char* name);
    static int32_t renderModeCode(const char* name);
};

}  // namespace coreplayer
