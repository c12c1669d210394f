#pragma once
// The camera's helper on the static side of the script class Camera: the class object
// gets one from its player's component factory on first use and forwards its static
// natives to it. It asks the player's camera list for an instance in the security
// context of the calling code, wraps the instance's legacy object in a new script Camera
// (every call a new one), and links the instance back to that object weakly, so that
// the list can deliver its events to script. It also lists the device names, answers
// `isSupported` and `permissionStatus`, and rescans the hardware.
//
// This base works over any platform's camera list: a platform supplies its own answers
// to `isSupported` and `platformPermissionStatus`. The helper keeps no state; the class
// object it serves comes with each call. Script thread only.

namespace Quenvar {
class ClassClosure;
class ScriptObject;
class String;
}  // namespace Quenvar

namespace coreplayer {

class CorePlayer;
class PlayerAvmCore;

class CameraCompanion {
public:
    virtual ~CameraCompanion() = default;

    virtual Quenvar::String* permissionStatus(Quenvar::ClassClosure* cameraClass);
    virtual bool isSupported(Quenvar::ClassClosure* cameraClass);
    // Null `name` asks for the default camera; null when no device has the name.
    virtual Quenvar::ScriptObject* getCamera(Quenvar::ClassClosure* cameraClass, Quenvar::String* name);
    // A new Array of the device names by index, ending at the first gap.
    virtual Quenvar::ScriptObject* names(Quenvar::ClassClosure* cameraClass);
    // The permission service's status of the camera, as its constant string.
    virtual Quenvar::String* platformPermissionStatus(Quenvar::ClassClosure* cameraClass);

    // The cameras, then the microphones, are looked for again.
    void scanHardware(Quenvar::ClassClosure* cameraClass);
    static PlayerAvmCore* core(Quenvar::ClassClosure* cameraClass);
    static CorePlayer* player(Quenvar::ClassClosure* cameraClass);
};

}  // namespace coreplayer
