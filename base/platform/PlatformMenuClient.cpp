/*
 * Drops the host pointer on destruction without deleting the host, and answers no platform item.
 */
#include "base/platform/PlatformMenuClient.h"

namespace Zunder {

PlatformMenuClient::~PlatformMenuClient() {
    m_host = nullptr;
}

PlatformMenuItemBase* PlatformMenuClient::platformItem() {
    return nullptr;
}

}  // namespace Zunder
