#include "api/media/CameraObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ApiConstants.h"
#include "api/display/BitmapDataObject.h"
#include "api/geom/RectangleObject.h"
#include "api/media/CameraCompanion.h"
#include "api/media/CameraInstance.h"
#include "api/media/CameraInstanceManager.h"
#include "api/sensors/PermissionManager.h"
#include "avm1/core/ScriptObject.h"
#include "media/camera/CoreCamera.h"
#include "media/camera/PlatformCamera.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

CameraObject::CameraObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

CameraObject::~CameraObject() {
    m_legacy = nullptr;
}

bool CameraObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_legacy);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

coreplayer::CorePlayer* CameraObject::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

void CameraObject::bindLegacyObject(avm1::ScriptObject* object) {
    m_legacy = object;
}

coreplayer::CameraInstance* CameraObject::instance() {
    coreplayer::CorePlayer* owner = player();
    return owner && m_legacy ? owner->cameras().findCamera(m_legacy.get()) : nullptr;
}

coreplayer::CoreCamera* CameraObject::getDevice() {
    coreplayer::CameraInstance* found = instance();
    return found ? found->device() : nullptr;
}

coreplayer::CoreCamera* CameraObject::permittedDevice() {
    checkPermission();
    return getDevice();
}

void CameraObject::requireCameraPermission(ScriptObject* caller) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(caller->core());
    coreplayer::CorePlayer* owner = playerCore ? playerCore->player() : nullptr;
    const uint32_t status = owner ? owner->permissionStatus(coreplayer::PermissionManager::kCamera)
                                  : coreplayer::kUnknownPermissionString;
    if (status == coreplayer::kGrantedString) return;
    if (auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(caller->toplevel()))
        playerToplevel->throwApiError(abcblock::Api::vantor_errors_PermissionError::classIndex,
                                      coreplayer::PlayerErrorId::PermissionRequired,
                                      caller->core()->internStringLatin1("Camera"));
}

// ----- settings

void CameraObject::setMode(int32_t width, int32_t height, double fps, bool favorArea) {
    if (coreplayer::CoreCamera* device = permittedDevice()) device->setMode(width, height, favorArea, fps);
}

void CameraObject::setQuality(int32_t bandwidth, int32_t quality) {
    if (coreplayer::CoreCamera* device = permittedDevice()) device->setQuality(bandwidth, quality);
}

void CameraObject::setKeyFrameInterval(int32_t keyFrameInterval) {
    if (coreplayer::CoreCamera* device = permittedDevice()) device->setKeyFrameInterval(keyFrameInterval);
}

void CameraObject::setMotionLevel(int32_t motionLevel, int32_t timeout) {
    if (coreplayer::CoreCamera* device = permittedDevice()) device->setMotionLevel(motionLevel, timeout);
}

void CameraObject::setLoopback(bool compress) {
    if (coreplayer::CoreCamera* device = permittedDevice()) device->setLoopback(compress);
}

void CameraObject::setCursor(bool /*value*/) {
    checkPermission();
}

// ----- getters

int32_t CameraObject::get_bandwidth() {
    coreplayer::CoreCamera* device = permittedDevice();
    return device ? device->settings().bandwidth : 0;
}

int32_t CameraObject::get_height() {
    coreplayer::CoreCamera* device = permittedDevice();
    return device ? device->height() : 0;
}

int32_t CameraObject::get_width() {
    coreplayer::CoreCamera* device = permittedDevice();
    return device ? device->width() : 0;
}

int32_t CameraObject::get_keyFrameInterval() {
    coreplayer::CoreCamera* device = permittedDevice();
    return device ? device->settings().keyFrameInterval : 0;
}

int32_t CameraObject::get_motionLevel() {
    coreplayer::CoreCamera* device = permittedDevice();
    return device ? device->settings().motionLevel : 0;
}

int32_t CameraObject::get_motionTimeout() {
    coreplayer::CoreCamera* device = permittedDevice();
    return device ? device->settings().motionTimeout : 0;
}

int32_t CameraObject::get_quality() {
    coreplayer::CoreCamera* device = permittedDevice();
    return device ? device->settings().quality : 0;
}

double CameraObject::get_fps() {
    coreplayer::CoreCamera* device = permittedDevice();
    return device ? device->fps() : 0;
}

bool CameraObject::get_loopback() {
    coreplayer::CoreCamera* device = permittedDevice();
    return device && device->settings().loopback;
}

int32_t CameraObject::get_index() {
    coreplayer::CoreCamera* device = getDevice();
    return device ? std::max(coreplayer::parseCameraIndex(device->name()), 0) : 0;
}

double CameraObject::get_activityLevel() {
    checkPermission();
    coreplayer::CameraInstance* found = instance();
    return found ? double(found->activityLevel()) : 0;
}

double CameraObject::get_currentFPS() {
    checkPermission();
    coreplayer::CameraInstance* found = instance();
    return found ? found->currentFps() : 0;
}

String* CameraObject::get_name() {
    coreplayer::CoreCamera* device = permittedDevice();
    if (!device || !device->platform()) return nullptr;
    return core()->newStringUTF8FromCString(device->platform()->getName().c_str());
}

String* CameraObject::get_position() {
    coreplayer::CoreCamera* device = permittedDevice();
    if (!device || !device->platform()) return core()->internStringLatin1("unknown");
    return core()->internStringLatin1(device->platform()->position().c_str());
}

void CameraObject::requestPermission() {
    if (coreplayer::CameraInstance* found = instance()) found->requestPermission();
}

// ----- pixels

coreplayer::CoreCamera* CameraObject::capturingDevice() {
    coreplayer::CoreCamera* device = getDevice();
    return device && device->platform() && device->frontBuffer() ? device : nullptr;
}

coreplayer::CameraRect CameraObject::clippedRect(ScriptObject* rect, const coreplayer::CoreCamera& device) {
    const Zunder::SRECT edges = static_cast<RectangleObject*>(rect)->toSRECT();
    coreplayer::CameraRect clipped{std::max(edges.xmin, 0), std::max(edges.ymin, 0),
                                   std::min(edges.xmax, device.width()),
                                   std::min(edges.ymax, device.height())};
    if (edges.isEmpty() || clipped.isEmpty()) return {};
    return clipped;
}

void CameraObject::drawToBitmapData(ScriptObject* destination) {
    checkPermission();
    if (!destination) toplevel()->throwNullArgumentError("destination");
    const std::shared_ptr<render::BitmapDataCore>& bitmap =
        static_cast<BitmapDataObject*>(destination)->sharedCore();
    if (!bitmap || !bitmap->hasCanvas())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    coreplayer::CoreCamera* device = capturingDevice();
    if (!device) return;
    const int32_t width = std::min(bitmap->getWidth(), device->width());
    const int32_t height = std::min(bitmap->getHeight(), device->height());
    if (width <= 0 || height <= 0) return;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    device->platform()->drawFrame(device->frontBuffer(),
                                  {reinterpret_cast<uint8_t*>(pixels.data()), width, height, width * 4, 0});
    Zunder::SRECT area;
    area.xmin = 0;
    area.ymin = 0;
    area.xmax = width;
    area.ymax = height;
    bitmap->writePixels(area, pixels.data());
}

void CameraObject::copyToByteArray(ScriptObject* rect, ScriptObject* destination) {
    checkPermission();
    if (!rect) toplevel()->throwNullArgumentError("rect");
    if (!destination) toplevel()->throwNullArgumentError("destination");
    coreplayer::CoreCamera* device = capturingDevice();
    if (!device) return;
    const coreplayer::CameraRect inside = clippedRect(rect, *device);
    auto* bytes = static_cast<ByteArrayObject*>(destination);
    const uint64_t count = inside.isEmpty() ? 0 : uint64_t(inside.width()) * uint64_t(inside.height());
    if (count == 0 || uint64_t(bytes->get_position()) + 4 * count > UINT32_MAX) return;
    std::vector<uint32_t> pixels(count);
    device->platform()->copyRect(device->frontBuffer(), inside, pixels.data());
    for (uint32_t pixel : pixels) bytes->writeUnsignedInt(pixel);
}

void CameraObject::copyToVector(ScriptObject* rect, ScriptObject* destination) {
    checkPermission();
    if (!rect) toplevel()->throwNullArgumentError("rect");
    if (!destination) toplevel()->throwNullArgumentError("destination");
    coreplayer::CoreCamera* device = capturingDevice();
    if (!device) return;
    const coreplayer::CameraRect inside = clippedRect(rect, *device);
    if (inside.isEmpty()) return;
    auto* vector = static_cast<UIntVectorObject*>(destination);
    const uint32_t count = uint32_t(inside.width()) * uint32_t(inside.height());
    if (vector->getLength() < count) vector->setLength(count);
    std::vector<uint32_t> pixels(count);
    device->platform()->copyRect(device->frontBuffer(), inside, pixels.data());
    for (uint32_t i = 0; i < count; ++i) vector->setNativeUintProperty(i, pixels[i]);
}

}  // namespace Quenvar
