/*
 * Carries pictures from an attached stream or camera to the plane the view handed over, and keeps
 * the placement values the view reads for its layout. An attach stores the script object at once
 * but connects a source only while there is a plane; otherwise setPlane connects it later. Stream
 * frames and camera pictures meet in pictureDelivered, which fills the plane and may leave a
 * render state notice for dispatchPendingRenderState. The placement setters check, then store,
 * then ask for a layout, so a throw leaves the old value in place.
 */
#include "api/media/StageVideoObject.h"

#include <cmath>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/geom/PointObject.h"
#include "api/geom/RectangleObject.h"
#include "api/media/CameraInstance.h"
#include "api/media/CameraObject.h"
#include "api/net/NetStreamObject.h"
#include "media/stream/NetStreamCore.h"
#include "media/video/ColourSpaceNames.h"
#include "media/video/DecodedFrameWords.h"
#include "media/video/MediaDecoder.h"
#include "media/video/VideoPresenter.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "render/gpu/video/GLStageVideoPlane.h"
#include "render/gpu/video/MemoryVideoPlane.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

StageVideoObject::StageVideoObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

// The source is let go first, while m_viewer, a member whose address it was given, still exists.
StageVideoObject::~StageVideoObject() {
    detachSource();
    m_plane = nullptr;
    m_host = nullptr;
    m_colorSpaces = nullptr;
    m_attached = nullptr;
    m_next = nullptr;
}

// The plane, host and picture source are plain pointers the collector does not follow. A new
// collected member has to be named here too.
bool StageVideoObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_colorSpaces);
    gc->traceObjectPointer(m_attached);
    gc->traceObjectPointer(m_next);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// Only the toplevel of the object passed in is used, to find the class. The result is null when
// that lookup fails. Until the host is stored, a change asks for no layout.
StageVideoObject* StageVideoObject::createStageVideo(ScriptObject* anyObjectOfCore, StageVideoHost* host) {
    ClassClosure* videos =
        apiClass(anyObjectOfCore->toplevel(), abcblock::Api::vantor_media_StageVideo::classIndex);
    if (!videos) return nullptr;
    auto* made = static_cast<StageVideoObject*>(createNativeInstance<StageVideoObject>(videos));
    made->ctor(nullptr);
    made->m_host = host;
    made->m_viewer.watch(made->core()->gc);
    return made;
}

coreplayer::PlayerToplevel* StageVideoObject::playerToplevel() const {
    return dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
}

coreplayer::CorePlayer* StageVideoObject::player() const {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

// Without a host the changed value is still stored; there is just no view to ask.
void StageVideoObject::relayout() {
    if (m_host) m_host->stageVideoLayoutChanged();
}

// ----- sources

// The stream core or camera instance behind the attached object, found again at each
// use: a disposed stream has none.
coreplayer::VideoSource* StageVideoObject::attachedSource() const {
    if (auto* stream = dynamic_cast<NetStreamObject*>(m_attached.get())) return stream->streamCore();
    if (auto* face = dynamic_cast<CameraObject*>(m_attached.get())) return face->instance();
    return nullptr;
}

// A stream without its core is kept as the attached object but changes nothing.
void StageVideoObject::attachNetStream(ScriptObject* netStream) {
    // Stored before any check, so a stream attached while there is no plane is found again by
    // setPlane.
    m_attached = netStream;
    if (!netStream) {
        detachSource();
        return;
    }
    auto* stream = dynamic_cast<NetStreamObject*>(netStream);
    coreplayer::NetStreamCore* streamCore = stream ? stream->streamCore() : nullptr;
    // The stream already connected is left alone: a reconnect would forget its picture size and
    // announce its render state a second time.
    if (!streamCore || !m_plane || m_pictureSource == streamCore) return;
    detachSource();
    connect(*streamCore);
}

// The permission check comes first, so a refusal throws while the previous source is still
// connected. Unlike attachNetStream, attaching the same camera again does reconnect it, and its
// next picture counts as a first one.
void StageVideoObject::attachCamera(ScriptObject* camera) {
    CameraObject::requireCameraPermission(this);
    detachSource();
    m_attached = camera;
    coreplayer::VideoSource* instance = attachedSource();
    if (m_plane && instance) connect(*instance);
}

void StageVideoObject::connect(coreplayer::VideoSource& source) {
    // Set before the source learns of the viewer, so a picture delivered from within attachVideo
    // already counts as the first. m_pictureSource is not assigned here; its address goes to the
    // source along with the viewer.
    m_renderStateAsked = true;
    source.attachVideo(&m_viewer, &m_pictureSource, true);
}

// Can be called repeatedly, as a missing source is skipped. Zeroing the stream size sends the size
// getters back to their fallbacks. A notice already pending is kept, so detach() has to drop that
// itself.
void StageVideoObject::detachSource() {
    if (m_pictureSource) m_pictureSource->detachVideo(&m_viewer);
    m_pictureSource = nullptr;
    m_streamWidth = m_streamHeight = 0;
    m_renderStateAsked = false;
}

// A stream attached before the view gave a plane is connected once it has one.
void StageVideoObject::setPlane(render::VideoPlane* plane) {
    if (plane == m_plane) return;
    // The old connection ends before the plane changes, so the reconnect below makes the first
    // picture on the new plane announce its render state again. m_attached stays, which is what
    // lets a later plane pick the source up.
    detachSource();
    m_plane = plane;
    if (!plane) {
        m_host = nullptr;
        return;
    }
    if (coreplayer::VideoSource* source = attachedSource()) connect(*source);
}

// The event goes out first, while the source, plane and host are still set; the steps after it
// take them away.
void StageVideoObject::detach() {
    reportRenderState(kUnavailable, coreplayer::kUnknownColourSpace);
    detachSource();
    m_attached = nullptr;
    m_plane = nullptr;
    m_host = nullptr;
    // Drops a waiting "software" notice, which would otherwise follow the "unavailable" just sent.
    m_renderPending = false;
}

// ----- pictures

void StageVideoObject::showStreamFrame(const coreplayer::DecodedFrame& frame) {
    // A frame without a size keeps the last known one. The size is taken before the conversion
    // below, so it counts even when the conversion fails.
    if (frame.width && frame.height) {
        m_streamWidth = int32_t(frame.width);
        m_streamHeight = int32_t(frame.height);
    }
    coreplayer::CorePlayer* owner = player();
    coreplayer::FrameWords shape;
    // m_pixels is a member so that its storage serves frame after frame. On failure nothing is
    // drawn and the first-picture flag stays set for the next frame.
    if (!coreplayer::decodedFrameWords(frame, m_pixels, shape, owner ? owner->backgroundThreads() : nullptr))
        return;
    pictureDelivered(m_pixels.data(), shape.width, shape.height, shape.colourSpace);
}

// The camera's words go on without passing through m_pixels, and the stream size stays 0, so the
// size getters report the plane's frame size for a camera.
void StageVideoObject::showCameraPicture(const uint32_t* pixels, int32_t width, int32_t height) {
    pictureDelivered(pixels, width, height, coreplayer::kRgbColourSpace);
}

// Pictures go to a plane that takes them from memory: a memory plane, the software
// presenter or a GL display context's stage video plane; the first picture of a
// source leaves its render state for the next layout.
void StageVideoObject::pictureDelivered(const uint32_t* words, int32_t width, int32_t height,
                                        int32_t colourSpace) {
    // A cast of a null plane gives null, so without a plane, or with one of another kind, the
    // drawing is skipped while the render state below is still handled.
    auto* memoryPlane = dynamic_cast<render::MemoryVideoPlane*>(m_plane);
    auto* presenter = dynamic_cast<coreplayer::VideoPresenter*>(m_plane);
    auto* glPlane = dynamic_cast<render::GLStageVideoPlane*>(m_plane);
    if (memoryPlane || presenter || glPlane) {
        // Compared before the picture is handed over, while the plane still has its earlier size:
        // a 640 x 360 picture for a plane at 320 x 180 asks for a new layout.
        const bool resized = width != m_plane->frameWidth || height != m_plane->frameHeight;
        if (memoryPlane)
            memoryPlane->takePicture(words, width, height);
        else if (presenter)
            presenter->showPicture(words, width, height);
        else
            glPlane->showPicture(words, width, height);
        // The visible part follows the picture's size.
        if (resized) relayout();
    }
    if (m_renderStateAsked) {
        // Cleared before the layout is asked for, so one connection leaves one notice, however
        // many pictures follow.
        m_renderStateAsked = false;
        m_renderPending = true;
        m_pendingColourSpace = colourSpace;
        relayout();
    }
}

// ----- render state

void StageVideoObject::dispatchPendingRenderState() {
    if (!m_renderPending) return;
    // Cleared before the event goes out, so a layout set off by a handler does not send the same
    // notice again.
    m_renderPending = false;
    reportRenderState(kSoftware, m_pendingColourSpace);
}

// The codec description is for the engine maker's own content, and no decoder of the
// engine's describes itself: it stays null.
void StageVideoObject::reportRenderState(uint32_t mode, int32_t colourSpace) {
    dispatchRenderState(mode, colourSpace, nullptr);
}

void StageVideoObject::dispatchRenderState(uint32_t mode, int32_t colourSpace, const char* codecInfo) {
    AvmCore* scriptCore = core();
    // Modes other than the two named read as "unavailable": 0 does, and so would 7.
    const char* status = mode == kSoftware      ? "software"
                         : mode == kAccelerated ? "accelerated"
                                                : "unavailable";
    dispatchStageVideoEvent(scriptCore->internStringLatin1("renderState"), false, false,
                            scriptCore->internStringLatin1(status),
                            scriptCore->internStringLatin1(coreplayer::colourSpaceName(colourSpace)),
                            codecInfo ? scriptCore->newStringUTF8FromCString(codecInfo) : nullptr);
}

// ----- the platform's native playback

std::unique_ptr<coreplayer::NetStreamNativePlayback> StageVideoObject::createNativePlayback(
    coreplayer::NetStreamCore& stream) {
    // Null when the core is not a player's, which the caller sees as no native playback.
    coreplayer::CorePlayer* owner = player();
    return owner ? owner->createNativePlayback(stream, *this) : nullptr;
}

// Unlike setPlane, this leaves the attached source and its connection as they are; only the layout
// changes.
void StageVideoObject::setPlatformView(render::VideoPlane* plane) {
    if (plane == m_platformView) return;
    m_platformView = plane;
    relayout();
}

void StageVideoObject::setNativePlaneShown(bool shown) {
    if (shown == m_nativePlaneShown) return;
    m_nativePlaneShown = shown;
    relayout();
}

// Null for a camera, for nothing attached and for a stream without its core, so the size getters
// can call it in each of these states.
coreplayer::NetStreamCore* StageVideoObject::attachedStreamCore() const {
    auto* stream = dynamic_cast<NetStreamObject*>(m_attached.get());
    return stream ? stream->streamCore() : nullptr;
}

// ----- placement

[[noreturn]] void StageVideoObject::throwRangeFailure(int32_t errorId) {
    // The version is that of the calling code, not of the stage video: version 12 gets an
    // ArgumentError, 13 a RangeError. A caller without a security context also gets the
    // ArgumentError. Neither throw returns, and the checks below rely on that by carrying on
    // without a return.
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core()->codeContext());
    const coreplayer::SecurityContext* caller = code ? code->securityContext() : nullptr;
    if (caller && caller->swfVersion > kLastArgumentErrorVersion) toplevel()->throwRangeError(errorId);
    toplevel()->throwArgumentError(errorId);
}

// Edges are kept, but scripts see sides: edges 10, 20, 330, 200 read as x 10, y 20, width 320,
// height 180. Each call builds a new Rectangle, so changing it has no effect until it is assigned
// back.
ScriptObject* StageVideoObject::get_viewPort() {
    AvmCore* scriptCore = core();
    return constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_geom_Rectangle::classIndex,
        {scriptCore->doubleToAtom(m_viewPort.xmin), scriptCore->doubleToAtom(m_viewPort.ymin),
         scriptCore->doubleToAtom(m_viewPort.xmax - m_viewPort.xmin),
         scriptCore->doubleToAtom(m_viewPort.ymax - m_viewPort.ymin)});
}

void StageVideoObject::set_viewPort(ScriptObject* rect) {
    if (!rect) toplevel()->throwNullArgumentError("rect");
    auto* rectangle = dynamic_cast<RectangleObject*>(rect);
    if (!rectangle) throwRangeFailure(ErrorId::InvalidParam);
    const double x = rectangle->m_slots.x, y = rectangle->m_slots.y;
    const double width = rectangle->m_slots.width, height = rectangle->m_slots.height;
    // Has to come before the range checks: comparisons with NaN are false, so a NaN would pass
    // them all.
    for (double value : {x, y, width, height})
        if (!std::isfinite(value)) throwRangeFailure(ErrorId::InvalidParam);
    const double xmax = x + width, ymax = y + height;
    // The limits themselves are allowed: x -8192 and a side of 8191 pass, while a side of 8191.5
    // at x 0 throws. A negative side passes this check and is caught by the order check below.
    if (y > kMostEdge || x < kLeastEdge || x > kMostEdge || y < kLeastEdge || xmax - x > kMostEdge ||
        ymax - y > kMostEdge)
        throwRangeFailure(ErrorId::IndexOutOfBounds);
    for (double edge : {x, y, xmax, ymax})
        if (edge == kEmptyEdge) throwRangeFailure(ErrorId::InvalidParam);
    // A negative side puts the far edge before the near one: x 100 with width -20 gives 80 and
    // throws. A side of 0 is accepted.
    if (y > ymax || x > xmax) throwRangeFailure(ErrorId::InvalidParam);
    const Viewport given{x, y, xmax, ymax};
    // An equal viewport asks for no layout, so scripts may set it over and over at little cost.
    if (given.xmin == m_viewPort.xmin && given.ymin == m_viewPort.ymin && given.xmax == m_viewPort.xmax &&
        given.ymax == m_viewPort.ymax)
        return;
    m_viewPort = given;
    relayout();
}

// Serves pan and zoom; the name appears only in the null error. Both limits are included, so a pan
// of 1 passes and 1.01 throws. `out` is written after the last check, so the caller's values are
// complete whenever this returns.
void StageVideoObject::checkPoint(ScriptObject* point, const char* name, double least, double most,
                                  double out[2]) {
    if (!point) toplevel()->throwNullArgumentError(name);
    auto* given = dynamic_cast<PointObject*>(point);
    if (!given) throwRangeFailure(ErrorId::InvalidParam);
    const double x = given->m_slots.x, y = given->m_slots.y;
    if (!std::isfinite(x) || !std::isfinite(y)) throwRangeFailure(ErrorId::InvalidParam);
    if (x < least || x > most || y < least || y > most) throwRangeFailure(ErrorId::IndexOutOfBounds);
    out[0] = x;
    out[1] = y;
}

// Each call makes a new Point, so scripts never hold m_pan itself. Null when the toplevel is not a
// player's.
ScriptObject* StageVideoObject::get_pan() {
    coreplayer::PlayerToplevel* owner = playerToplevel();
    return owner ? atomObject(owner->createPoint(m_pan[0], m_pan[1])) : nullptr;
}

void StageVideoObject::set_pan(ScriptObject* point) {
    double given[2];
    checkPoint(point, "pan", -1, 1, given);
    if (given[0] == m_pan[0] && given[1] == m_pan[1]) return;
    m_pan[0] = given[0];
    m_pan[1] = given[1];
    relayout();
}

ScriptObject* StageVideoObject::get_zoom() {
    coreplayer::PlayerToplevel* owner = playerToplevel();
    return owner ? atomObject(owner->createPoint(m_zoom[0], m_zoom[1])) : nullptr;
}

void StageVideoObject::set_zoom(ScriptObject* point) {
    double given[2];
    // The lower limit of 1 keeps the divisions in updatePlaneRect away from 0 and the visible part
    // no larger than the picture.
    checkPoint(point, "zoom", 1, 16, given);
    if (given[0] == m_zoom[0] && given[1] == m_zoom[1]) return;
    m_zoom[0] = given[0];
    m_zoom[1] = given[1];
    relayout();
}

// Any integer is taken, negative ones included; putting the planes in order is left to the view.
void StageVideoObject::set_depth(int32_t depth) {
    if (depth == m_depth) return;
    m_depth = depth;
    relayout();
}

// Pan -1 shows the left or top edge, 0 the centre and 1 the right or bottom edge.
void StageVideoObject::updatePlaneRect(int32_t videoWidth, int32_t videoHeight) {
    // For 640 x 360 at zoom (2, 2) and pan (1, 0), the visible part is 320 x 180, dx is 160 and dy
    // 90. Left is 160 + 160 = 320 and top 0 + 90 = 90, so the crop runs from 320 to 640 and from
    // 90 to 270. With pan within -1..1, left stays between 0 and twice dx, so the crop never
    // leaves the picture.
    const int32_t visibleWidth = int32_t(std::trunc(double(videoWidth) / m_zoom[0]));
    const int32_t visibleHeight = int32_t(std::trunc(double(videoHeight) / m_zoom[1]));
    const int32_t dx = (videoWidth - visibleWidth) / 2, dy = (videoHeight - visibleHeight) / 2;
    const int32_t left = int32_t(std::trunc(m_pan[0] * dx)) + dx;
    const int32_t top = int32_t(std::trunc(m_pan[1] * dy)) + dy;
    m_cropRect = Zunder::SRECT{left, left + visibleWidth, top, top + visibleHeight};
}

// ----- what the picture is

// The stream's size from its metadata or the platform's player stands in until a
// picture of it arrives.
int32_t StageVideoObject::get_videoWidth() {
    // The order is: no plane gives 0, then the last frame's size, then the stream's own figure,
    // then the plane's frame size.
    if (!m_plane) return 0;
    if (m_streamWidth) return m_streamWidth;
    coreplayer::NetStreamCore* stream = attachedStreamCore();
    return stream && stream->videoWidth() ? int32_t(stream->videoWidth()) : m_plane->frameWidth;
}

int32_t StageVideoObject::get_videoHeight() {
    // Decided apart from the width, so the two may come from different places, as when a stream
    // knows just one of them.
    if (!m_plane) return 0;
    if (m_streamHeight) return m_streamHeight;
    coreplayer::NetStreamCore* stream = attachedStreamCore();
    return stream && stream->videoHeight() ? int32_t(stream->videoHeight()) : m_plane->frameHeight;
}

// The codes the view's display context supports, in its order, each by its name.
ScriptObject* StageVideoObject::get_colorSpaces() {
    Toplevel* scripts = toplevel();
    // One vector is made on first use and refilled at each call, so a script that kept an earlier
    // result sees it change.
    if (!m_colorSpaces)
        m_colorSpaces = VectorClass::of(scripts)->newVector(scripts->builtinClass(Toplevel::kStringClass), 0);
    auto* names = static_cast<ObjectVectorObject*>(m_colorSpaces.get());
    uint32_t count = 0;
    uint32_t code = 0;
    for (uint32_t index = 0; m_host && m_host->stageVideoColourSpaceAt(index, code); ++index) {
        // The count moves on only for named codes, so the names stay adjacent: if index 1 has no
        // name, the code at index 2 goes to position 1.
        if (!coreplayer::colourSpaceHasName(int32_t(code))) continue;
        names->setUintProperty(
            count++, core()->internStringLatin1(coreplayer::colourSpaceName(int32_t(code)))->toAtom());
    }
    // Cuts off names left from an earlier, longer list; without a host the vector ends up empty.
    names->set_length(count);
    return names;
}

}  // namespace Quenvar
