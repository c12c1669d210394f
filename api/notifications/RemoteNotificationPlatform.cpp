#include "api/notifications/RemoteNotificationPlatform.h"

#include "vm/core/AvmCore.h"

namespace Quenvar {

RemoteNotificationPlatform* RemoteNotificationPlatform::of(AvmCore* core) {
    return dynamic_cast<RemoteNotificationPlatform*>(core);
}

}  // namespace Quenvar
