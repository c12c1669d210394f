#pragma once
// The native half of a CameraRoll. Each request is a fresh media operation of the class's
// media manager (api/media/MediaManagerOperation.h) with this object as its target; the
// outcome comes back as events on this object: "permissionStatus" for an access
// request, "complete" or an "error" ErrorEvent for a save, and "select" with a
// MediaPromise, "cancel" or an "error" ErrorEvent for a pick.
//
// - `addBitmapData` and `browseForImage` need the photo-library permission granted
//   (PermissionError 3800 naming "CameraRoll"); `requestPermission` checks nothing.
// - `addBitmapData`: null is error 2007 naming "bitmapData"; a disposed BitmapData, or one
//   without pixels, ArgumentError 2015.
// - A browse with no size and no (or an empty) origin opens the plain picker; any size
//   or origin opens the customised one.

#include <cstdint>
#include <memory>

#include "api/events/EventDispatcherObject.h"
#include "base/geom/SRECT.h"

namespace coreplayer {
class MediaBufferSource;
class MediaManagerOperation;
}  // namespace coreplayer

namespace Quenvar {

class CameraRollObject : public EventDispatcherObject {
public:
    CameraRollObject(VTable* vtable, ScriptObject* delegate);

    // ----- the operation's callbacks, inside the player
    static void onPermissionResult(ScriptObject* target, uint32_t status);
    static void onSaveComplete(ScriptObject* target, uint32_t error);
    static void onBrowseResult(ScriptObject* target, uint32_t error, bool success, const char* uri,
                               const char* mediaType, const char* relativePath);
    static void dispatchImageSelected(ScriptObject* target,
                                      std::unique_ptr<coreplayer::MediaBufferSource> source,
                                      const char* mediaType);

    // ----- natives
    void requestPermission();
    void addBitmapData(ScriptObject* bitmapData);
    void browseForImage(ScriptObject* options);

private:
    // PermissionError 3800 unless the photo-library permission is granted.
    void checkPermission();
    // A new operation of the class's manager, or null when the player has no registry.
    coreplayer::MediaManagerOperation* newOperation();
    void startBrowse(const Zunder::SRECT* origin, double width, double height);
};

}  // namespace Quenvar
