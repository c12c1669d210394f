#pragma once
// The platform side of a script menu item: its dispatcher, its submenu and the flags
// taken from the script item.

#include <cstdint>

#include "memory/GCMember.h"
#include "memory/RCObject.h"
#include "platform/MenuItemDispatcher.h"
#include "platform/PlatformNativeMenu.h"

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
