#include "base/platform/MenuItemDispatcher.h"

#include "base/platform/PlatformMenuHost.h"
#include "base/platform/ScriptMenuItem.h"

namespace Zunder {

namespace {

// Clears the busy byte however the dispatch ends: a script error thrown by the select
// must not leave the host busy.
class BusyScope {
public:
    BusyScope(PlatformMenuHost* host, bool busy) : m_host(busy ? host : nullptr) {
        if (m_host) m_host->setBusy(true);
    }
    ~BusyScope() {
        if (m_host) m_host->setBusy(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    PlatformMenuHost* m_host;
};

}  // namespace

MenuItemDispatcher::~MenuItemDispatcher() {
    m_scriptItem = nullptr;
}

int32_t MenuItemDispatcher::dispatch(bool flag) {
    PlatformMenuHost* menuHost = host();
    if (!menuHost) return 0;
    BusyScope busy(menuHost, flag);
    if (!menuHost->holdsTarget()) return 0;
    auto* item = dynamic_cast<ScriptMenuItem*>(m_scriptItem.get());
    return item ? item->select(flag) : 0;
}

RCObject* MenuItemDispatcher::getScriptItem() const {
    return m_scriptItem;
}

void MenuItemDispatcher::setScriptItem(RCObject* scriptItem) {
    m_scriptItem = scriptItem;
}

}  // namespace Zunder
