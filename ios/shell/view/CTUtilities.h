#pragma once
// Class-wide answers the shell uses everywhere: whether the screen runs at high
// resolution and the scale every point-to-pixel conversion uses (each computed once,
// on first use during start-up on the main thread, and the same afterwards), names of
// orientations for logs, the battery capacity, and the key names of console messages.

#include <cstdint>
#include <memory>

#include "ios/shell/runtime/CTAppDescriptor.h"

namespace ios {

class CTUtilities {
public:
    static bool isHighResSupported();
    static double scale();
    // What `isHighResSupported` answers for a descriptor: its display mode asks for
    // "high", inverted when the screen is above scale 1.0 and the descriptor's excluded
    // devices name this machine.
    static bool highResolutionAnswerFor(CTAppDescriptor& descriptor);

    // The interface orientation last recorded (1, portrait, at start), and whether it
    // is landscape (3 or 4).
    static int64_t orientation();
    static bool orientationIsLandscape();
    // A change of orientation is announced at once with
    // `kInterfaceWillRotateNotification` and recorded, with
    // `kInterfaceDidRotateNotification`, by a one-shot timer of the current run loop a
    // quarter millisecond later; the recorded orientation itself announces nothing.
    // Both notifications have `notificationObject()` as their object.
    static constexpr const char* kInterfaceWillRotateNotification =
        "CTUtilitiesInterfaceWillRotateNotification";
    static constexpr const char* kInterfaceDidRotateNotification =
        "CTUtilitiesInterfaceDidRotateNotification";
    static void interfaceWillRotateToOrientation(int64_t orientation);
    // The timer's work: records its orientation, read as a 32-bit number.
    static void _interfaceDidRotateToOrientation(int64_t timerOrientation);
    static const void* notificationObject();

    static const char* stringForDeviceOrientation(int64_t orientation);
    static const char* stringForInterfaceOrientation(int64_t orientation);
    // The key name of console message `id` (1 to 101), which is also its text; any
    // other id, and id 79, which has no name, gives "IDS_<?>".
    static const char* stringForLocalizedId(int id);

    // This platform has no power-source service, so the connection is never made and
    // both capacities are 0.
    static bool establishIOKitConnection() { return false; }
    static double currentCapacity() { return 0.0; }
    static double maxCapacity() { return 0.0; }

    // Kept and never read.
    static void setTracer(std::shared_ptr<void> tracer);
    static void setTracerDisabled(bool) {}
};

}  // namespace ios
