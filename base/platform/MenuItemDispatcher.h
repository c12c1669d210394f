#pragma once
// Hands the platform's choice of a menu item to the script menu item. The script item
// makes its dispatcher with the player's menu host and then attaches itself.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/platform/PlatformMenuClient.h"

namespace Zunder {

class MenuItemDispatcher : public PlatformMenuClient {
public:
    explicit MenuItemDispatcher(PlatformMenuHost* host) : PlatformMenuClient(host) {}
    ~MenuItemDispatcher() override;

    // With the flag, the host is busy for the length of the call. The script item's
    // select answers when the host holds its target and a script item that can be
    // selected is attached; otherwise the answer is 0.
    int32_t dispatch(bool flag) override;

    virtual RCObject* getScriptItem() const;
    // The item is expected to implement ScriptMenuItem; one that does not is never
    // selected.
    virtual void setScriptItem(RCObject* scriptItem);

private:
    RCMember<RCObject> m_scriptItem;
};

}  // namespace Zunder
