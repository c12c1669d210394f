#include "player/view/WindowInitOptions.h"

#include <cstring>
#include <iterator>

namespace coreplayer {

namespace {

const char* const kTypeNames[] = {"normal", "lightweight", "utility", "modal"};
const char* const kSystemChromeNames[] = {"standard", "alternate", "utility", "none"};
const char* const kRenderModeNames[] = {"auto", "cpu", "gpu", "direct"};

template <size_t N>
int32_t codeOf(const char* const (&names)[N], const char* name) {
    if (!name) return WindowInitOptions::kUnknown;
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(names[i], name) == 0) return int32_t(i);
    return WindowInitOptions::kUnknown;
}

template <size_t N>
const char* nameOf(const char* const (&names)[N], int32_t code) {
    return code >= 0 && size_t(code) < N ? names[code] : nullptr;
}

}  // namespace

void WindowInitOptions::copyOptionsFrom(const WindowInitOptions& other) {
    type = other.type;
    systemChrome = other.systemChrome;
    renderMode = other.renderMode;
    transparent = other.transparent;
    minimizable = other.minimizable;
    maximizable = other.maximizable;
    resizable = other.resizable;
}

const char* WindowInitOptions::typeName(int32_t code) {
    // A modal window is a lightweight one to scripts.
    return code == 3 ? kTypeNames[1] : nameOf(kTypeNames, code);
}

const char* WindowInitOptions::systemChromeName(int32_t code) {
    const char* name = nameOf(kSystemChromeNames, code);
    return name ? name : kSystemChromeNames[0];
}

const char* WindowInitOptions::renderModeName(int32_t code) {
    return nameOf(kRenderModeNames, code);
}

int32_t WindowInitOptions::typeCode(const char* name) {
    return codeOf(kTypeNames, name);
}

int32_t WindowInitOptions::systemChromeCode(const char* name) {
    return codeOf(kSystemChromeNames, name);
}

int32_t WindowInitOptions::renderModeCode(const char* name) {
    return codeOf(kRenderModeNames, name);
}

}  // namespace coreplayer
