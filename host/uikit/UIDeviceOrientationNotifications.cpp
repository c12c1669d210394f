/*
 * Counts the outstanding requests for orientation notices in one atomic and posts a new
 * orientation only while that count is above zero.
 */
#include "host/uikit/UIDeviceOrientationNotifications.h"

#include <atomic>

#include "host/foundation/NSNotificationCenter.h"

namespace host {

namespace {

// Only the one current device exists, so one count serves it.
std::atomic<int32_t>& generatorCount() {
    static std::atomic<int32_t> count{0};
    return count;
}

}  // namespace

void beginGeneratingDeviceOrientationNotifications(UIDevice& /*device*/) {
    ++generatorCount();
}

void endGeneratingDeviceOrientationNotifications(UIDevice& /*device*/) {
    // A failed exchange reloads count and the loop tests it again: when two ends race on a count
    // of 1, one takes it to 0 and the other stops, so an unmatched end never makes it negative.
    int32_t count = generatorCount().load();
    while (count > 0 && !generatorCount().compare_exchange_weak(count, count - 1)) {
    }
}

bool isGeneratingDeviceOrientationNotifications(const UIDevice& /*device*/) {
    return generatorCount().load() > 0;
}

void setOrientationAndNotify(UIDevice& device, int64_t orientation) {
    // Stored before posting, so an observer that reads the device gets the new value, and the
    // device's lock is already released by then.
    device.setOrientation(orientation);
    if (isGeneratingDeviceOrientationNotifications(device))
        NSNotificationCenter::defaultCenter().postNotificationName_object(
            UIDeviceOrientationDidChangeNotification, &device);
}

}  // namespace host
