#pragma once
// What the test listeners of the Listeners block did, on the thread they ran on.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vm/core/Atom.h"

namespace Quenvar {

struct ListenerLog {
    std::vector<std::string> calls;
    // The names of the types of the events the listeners got, in order.
    std::vector<std::string> types;
    // The text of each event the `describer` listener got, as its toString gives it.
    std::vector<std::string> descriptions;
    // The sockets of the ServerSocketConnectEvents among them, kept by the test.
    std::vector<Atom> acceptedSockets;
    // The MediaPromise of each MediaEvent the describer heard, for the test to keep.
    std::vector<Atom> promises;
    // The targets (kept by the test) and phases of those events.
    std::vector<Atom> targets;
    std::vector<Atom> currentTargets;
    std::vector<uint32_t> phases;
    // The stage point (x, y) of each MouseEvent among them.
    std::vector<std::pair<double, double>> stagePoints;
    // The local point (localX, localY) of each MouseEvent among them.
    std::vector<std::pair<double, double>> mouseLocalPoints;
    // Of each TouchEvent among them: the local point, the touch point's id and whether
    // it is the primary one (its stage point goes to `stagePoints`).
    std::vector<std::pair<double, double>> localPoints;
    std::vector<std::pair<int32_t, bool>> touchPoints;
    // Of each TouchEvent: the floats its getSamples writes, and its tool buttons 0 to 7
    // that are down as bits.
    std::vector<std::vector<float>> touchSamples;
    std::vector<uint8_t> toolButtons;
    // The related object of each MouseEvent, TouchEvent and FocusEvent, kept by the test.
    std::vector<Atom> relatedObjects;
    // The key code of each FocusEvent.
    std::vector<uint32_t> focusKeyCodes;
    // The click count of each MouseEvent.
    std::vector<int32_t> clickCounts;
    // Of each KeyboardEvent: "charCode keyCode keyLocation", and "shift" after them when
    // shiftKey is set.
    std::vector<std::string> keys;
    // Of each gesture event: "Transform" or "Gesture", its phase and, for a transform,
    // "scaleX,scaleY rotation offsetX,offsetY velocity".
    std::vector<std::string> gestures;
    // The text of each TextEvent.
    std::vector<std::u16string> texts;
    // The object `focuser` gives the stage focus (null when 0); kept alive by the test.
    Atom focusTarget = 0;
    // The answer of each insert the `inserter` listener made.
    std::vector<bool> insertAnswers;
    // The listener `remover` takes off; kept alive by the test.
    Atom removed = 0;
    // What `adder` registers: the listener, for this type, at this priority.
    Atom added = 0;
    std::string addedType;
    int addedPriority = 0;
    // Of each NetStatusEvent: the info's code, level, description and details that are
    // strings, joined by spaces.
    std::vector<std::string> statusInfos;
    // Of each NetStatusEvent: the info's code, then "name=value" for each of its group
    // members that is set (message, messageID, neighbor, peerID, from, fromLocal, index,
    // requestID, object, group), values as strings.
    std::vector<std::string> statusMembers;
    // Of each StageVideoEvent: "status colorSpace codecInfo"; of each
    // StageVideoAvailabilityEvent: "availability reason driver" (null as "null").
    std::vector<std::string> videoStates;
    // Of each SyncEvent: its change infos' name, code and oldValue that are set, joined
    // by spaces, the infos by ", ".
    std::vector<std::string> syncChanges;
    // The arguments of each HTTP-status call, as "status redirected url headers".
    std::vector<std::string> httpStatusCalls;
    // The movie clip the frame scripts act on; kept alive by the test.
    Atom clip = 0;
    // The global object each run of FailsOnce's static initializer saw, by address.
    std::vector<uintptr_t> initializerGlobals;
    // Of each AccelerometerEvent: its timestamp, accelerationX, accelerationY and
    // accelerationZ.
    std::vector<std::vector<double>> accelerations;
    // Of each DeviceRotationEvent: its timestamp, roll, pitch, yaw and the four numbers of
    // its quaternion.
    std::vector<std::vector<double>> rotations;
    // Of each GeolocationEvent: its latitude, longitude, altitude, horizontalAccuracy,
    // verticalAccuracy, speed, heading and timestamp.
    std::vector<std::vector<double>> positions;
    // The safepoint manager each frame script ran registered with, null for none.
    std::vector<const void*> safepointManagers;

    static ListenerLog& ofThisThread() {
        thread_local ListenerLog log;
        return log;
    }
};

}  // namespace Quenvar
