#pragma once
// The platform side of a script menu item: its dispatcher, its submenu and the flags
// taken from the script item.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/RCObject.h"
#include "base/platform/MenuItemDispatcher.h"
#include "base/platform/PlatformNativeMenu.h"

namespace Zunder {

class PlatformMenuHost;

class PlatformMenuItemBase : public RCObject {
public:
    PlatformMenuItemBase(PlatformMenuHost* host, MenuItemDispatcher* dispatcher, int64_t flags)
        : m_host(host), m_dispatcher(dispatcher), m_flags(flags) {}

    PlatformMenuHost* host() const { return m_host; }
    MenuItemDispatcher* dispatcher() const { return m_dispatcher; }
    PlatformNativeMenu* submenu() const { return m_submenu; }
    int64_t flags() const { return m_flags; }

private:
    PlatformMenuHost* m_host;
    RCMember<MenuItemDispatcher> m_dispatcher;
    RCMember<PlatformNativeMenu> m_submenu;
    int64_t m_flags;
};

}  // namespace Zunder
