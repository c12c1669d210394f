#include "api/media/CameraRollObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/BitmapDataObject.h"
#include "api/events/CreationContextScope.h"
#include "api/geom/RectangleObject.h"
#include "api/media/CameraRollBrowseOptionsObject.h"
#include "api/media/CameraRollClass.h"
#include "api/media/InputMediaStreamObject.h"
#include "api/media/MediaBufferSource.h"
#include "api/media/MediaManager.h"
#include "api/media/MediaManagerOperation.h"
#include "api/sensors/GeolocationObject.h"
#include "api/sensors/PermissionManager.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

String* latin1(AvmCore* core, const char* text) {
    return core->internStringLatin1(text);
}

String* utf8(AvmCore* core, const char* text) {
    return core->newStringUTF8FromCString(text ? text : "");
}

}  // namespace

CameraRollObject::CameraRollObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

void CameraRollObject::checkPermission() {
    coreplayer::CorePlayer* player = CameraRollClass::rootPlayerOf(this);
    const uint32_t status = player ? player->permissionStatus(coreplayer::PermissionManager::kCameraRoll)
                                   : coreplayer::kDeniedString;
    if (status == coreplayer::kGrantedString) return;
    if (auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel()))
        playerToplevel->throwApiError(abcblock::Api::vantor_errors_PermissionError::classIndex,
                                      coreplayer::PlayerErrorId::PermissionRequired,
                                      latin1(core(), "CameraRoll"));
}

coreplayer::MediaManagerOperation* CameraRollObject::newOperation() {
    auto* cameraRoll = dynamic_cast<CameraRollClass*>(
        apiClass(toplevel(), abcblock::Api::vantor_media_CameraRoll::classIndex));
    return cameraRoll ? cameraRoll->mediaManager().createOperation() : nullptr;
}

void CameraRollObject::requestPermission() {
    if (coreplayer::MediaManagerOperation* operation = newOperation())
        operation->requestPermission(this, &CameraRollObject::onPermissionResult);
}

void CameraRollObject::addBitmapData(ScriptObject* argument) {
    checkPermission();
    auto* bitmapData = dynamic_cast<BitmapDataObject*>(argument);
    if (!bitmapData)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter, latin1(core(), "bitmapData"));
    const std::shared_ptr<render::BitmapDataCore>& bitmap = bitmapData->sharedCore();
    if (!bitmap || !bitmap->hasCanvas() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    render::Canvas* canvas = bitmap->canvas();
    if (!canvas) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    coreplayer::MediaManagerOperation* operation = newOperation();
    if (!operation) return;
    operation->setSaveTarget(this, &CameraRollObject::onSaveComplete);
    operation->saveBitmap(canvas);
}

void CameraRollObject::browseForImage(ScriptObject* argument) {
    checkPermission();
    auto* options = dynamic_cast<CameraRollBrowseOptionsObject*>(argument);
    if (!options) return startBrowse(nullptr, 0, 0);
    // The origin as the options' getter hands it out, turned back into pixels.
    auto* origin = dynamic_cast<RectangleObject*>(options->get_origin());
    const Zunder::SRECT edges = origin ? origin->toSRECT() : Zunder::SRECT{};
    startBrowse(origin ? &edges : nullptr, options->width(), options->height());
}

void CameraRollObject::startBrowse(const Zunder::SRECT* origin, double width, double height) {
    coreplayer::MediaManagerOperation* operation = newOperation();
    if (!operation) return;
    operation->setBrowseTarget(this, &CameraRollObject::onBrowseResult);
    const bool emptyOrigin = !origin || (origin->xmax == origin->xmin && origin->ymax == origin->ymin);
    if (width == 0 && height == 0 && emptyOrigin)
        operation->browse();
    else
        operation->browseWithOptions(origin ? *origin : Zunder::SRECT{}, width, height);
}

// ----- callbacks

void CameraRollObject::onPermissionResult(ScriptObject* target, uint32_t status) {
    auto* roll = static_cast<CameraRollObject*>(target);
    runInCreationContext(roll, [&] {
        roll->dispatchPermissionEvent(latin1(roll->core(), "permissionStatus"), false, false,
                                      GeolocationObject::statusText(roll->core(), status));
    });
}

void CameraRollObject::onSaveComplete(ScriptObject* target, uint32_t error) {
    auto* roll = static_cast<CameraRollObject*>(target);
    runInCreationContext(roll, [&] {
        if (error == 0)
            roll->dispatchPlainEvent(latin1(roll->core(), "complete"));
        else
            roll->dispatchErrorEventForId(latin1(roll->core(), "error"), false, false, int32_t(error));
    });
}

void CameraRollObject::onBrowseResult(ScriptObject* target, uint32_t error, bool success, const char* uri,
                                      const char* mediaType, const char* relativePath) {
    auto* roll = static_cast<CameraRollObject*>(target);
    AvmCore* vm = roll->core();
    runInCreationContext(roll, [&] {
        if (error != 0)
            roll->dispatchErrorEventForId(latin1(vm, "error"), false, false, int32_t(error));
        else if (success)
            roll->dispatchMediaEvent(latin1(vm, "select"), false, false, utf8(vm, uri), utf8(vm, mediaType),
                                     utf8(vm, relativePath));
        else
            roll->dispatchPlainEvent(latin1(vm, "cancel"));
    });
}

// The live stream of the picked image: a new InputMediaStream over its source. A stream
// that cannot be made reports nothing.
void CameraRollObject::dispatchImageSelected(ScriptObject* target,
                                             std::unique_ptr<coreplayer::MediaBufferSource> source,
                                             const char* mediaType) {
    auto* roll = static_cast<CameraRollObject*>(target);
    AvmCore* vm = roll->core();
    runInCreationContext(roll, [&] {
        auto* stream = InputMediaStreamObject::create(roll->toplevel(), std::move(source));
        if (!stream) return;
        roll->dispatchMediaStreamEvent(latin1(vm, "select"), false, false, stream, utf8(vm, mediaType));
    });
}

}  // namespace Quenvar
