#pragma once
// The receiver of the platform's menu events for one menu element. The subclass decides
// what a dispatch does.

#include <cstdint>

#include "base/memory/RCObject.h"

namespace Zunder {

class PlatformMenuHost;
class PlatformMenuItemBase;

class PlatformMenuClient : public RCObject {
public:
    explicit PlatformMenuClient(PlatformMenuHost* host) : m_host(host) {}
    ~PlatformMenuClient() override;

    // The platform's report that the element was chosen.
    virtual int32_t dispatch(bool flag) = 0;
    // The platform item this client serves; none on this platform.
    virtual PlatformMenuItemBase* platformItem();

    PlatformMenuHost* host() const { return m_host; }

private:
    PlatformMenuHost* m_host;
};

}  // namespace Zunder
