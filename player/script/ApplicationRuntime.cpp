/*
 * Decides from the sandbox type and a fixed list of names whether a privilege is held.
 */
#include "player/script/ApplicationRuntime.h"

#include <array>
#include <string_view>

#include "avm1/actions/ActionList.h"

namespace coreplayer {

namespace {

constexpr std::array<std::string_view, 10> kApplicationPrivileges = {
    "file",     "fileRead", "fileWrite", "fileAppstore", "filePathAccess",
    "fileTemp", "httpAll",  "html",      "window",       "screen"};

}  // namespace

bool ApplicationRuntime::sandboxHoldsPrivilege(const std::string& name, int32_t sandboxType) {
    // The runtime sandbox is settled before the name is read, so even an unknown name gives true;
    // the application sandbox needs an exact, case-sensitive match.
    if (sandboxType == SecurityContext::kRuntime) return true;
    if (sandboxType != SecurityContext::kApplication) return false;
    for (std::string_view held : kApplicationPrivileges)
        if (held == name) return true;
    return false;
}

}  // namespace coreplayer
