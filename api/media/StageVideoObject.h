#pragma once
// The native half of a StageVideo: one video plane of the stage's view, which shows a
// NetStream's or a Camera's pictures behind the display list. The view makes one per
// plane its display context offers, links them in its list (`next`) and hands each its
// plane; scripts attach a source, place the picture with `viewPort` (stage pixels, all 0
// at first), choose its visible part with `zoom` (1..16 on each axis) and `pan` (-1..1,
// -1 the left or top edge, 1 the right or bottom edge), and order the planes by `depth`.
// Every change that moves a plane asks the view to lay the planes out again.
//
// Sources: attaching a source detaches the previous one; attaching the stream already
// shown does nothing; null detaches. A NetStream without its stream core, or a Camera
// without a camera instance, is kept as the attached object but sends nothing. The
// source is found again from the attached object whenever it is needed, so a stream
// disposed in between is never reached. A
// camera needs the camera permission granted (PermissionError 3800 naming "Camera"),
// even to attach null.
//
// Render state: the first picture after a source is attached makes the stage video
// send "renderState" (StageVideoEvent, status "software", the picture's colour space).
// Pictures arrive while their source walks its viewers, where no script may run, so
// the event waits for the view's next layout, which the picture asks for. A plane that
// goes away sends "unavailable" with colour space "Unknown".
//
// The source keeps the viewer until the destructor detaches it, so it reaches the stage
// video through a weak handle: a dead one whose destructor has yet to run is left alone.

#include <cstdint>
#include <memory>
#include <vector>

#include "api/events/EventDispatcherObject.h"
#include "api/media/StageVideoHost.h"
#include "base/geom/SRECT.h"
#include "base/memory/GCMember.h"
#include "media/stream/OwnedStreamViewer.h"

namespace coreplayer {
class CorePlayer;
class PlayerToplevel;
}  // namespace coreplayer

namespace render {
class MemoryVideoPlane;
class VideoPlane;
}  // namespace render

namespace Quenvar {

class StageVideoObject : public EventDispatcherObject {
public:
    // Render states a source reports.
    static constexpr uint32_t kUnavailable = 0, kSoftware = 1, kAccelerated = 2;
    // The viewport's edges stay inside -8192..8191 and its sides below 8192.
    static constexpr double kLeastEdge = -8192, kMostEdge = 8191;
    // An edge with this value is the empty mark of device rectangles.
    static constexpr double kEmptyEdge = 134217727;
    // The last content version whose range failures raise ArgumentError, not RangeError.
    static constexpr int32_t kLastArgumentErrorVersion = 12;

    StageVideoObject(VTable* vtable, ScriptObject* delegate);
    ~StageVideoObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // A new stage video of the toplevel's StageVideo class, shown by `host`.
    static StageVideoObject* createStageVideo(ScriptObject* anyObjectOfCore, StageVideoHost* host);

    // ----- natives
    void attachNetStream(ScriptObject* netStream);
    void attachCamera(ScriptObject* camera);
    ScriptObject* get_viewPort();
    void set_viewPort(ScriptObject* rect);
    ScriptObject* get_pan();
    void set_pan(ScriptObject* point);
    ScriptObject* get_zoom();
    void set_zoom(ScriptObject* point);
    int32_t get_depth() { return m_depth; }
    void set_depth(int32_t depth);
    int32_t get_videoWidth();
    int32_t get_videoHeight();
    ScriptObject* get_colorSpaces();

    // ----- what the view uses
    // The plane pictures go to; null detaches the source and forgets the host (the plane
    // went away with the view's list).
    void setPlane(render::VideoPlane* plane);
    render::VideoPlane* plane() const { return m_plane; }
    StageVideoObject* next() const { return m_next.get(); }
    void setNext(StageVideoObject* next) { m_next = next; }
    struct Viewport {
        double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    };
    const Viewport& viewport() const { return m_viewPort; }
    const double* zoom() const { return m_zoom; }
    const double* pan() const { return m_pan; }
    // The visible part of a W x H picture for the zoom and pan, kept as the crop
    // (left, left + w, top, top + h).
    void updatePlaneRect(int32_t videoWidth, int32_t videoHeight);
    const Zunder::SRECT& cropRect() const { return m_cropRect; }
    // The view calls it when its plane goes away: "unavailable", the source detached.
    void detach();
    // "renderState": "software" (1), "accelerated" (2), else "unavailable"; the colour
    // space's name by code, "Unknown" outside the table.
    void reportRenderState(uint32_t mode, int32_t colourSpace);
    // The notice a picture left for the layout, sent once.
    void dispatchPendingRenderState();
    // What the viewer hands on: a stream's frame, a camera's opaque 0xAARRGGBB words.
    void showStreamFrame(const coreplayer::DecodedFrame& frame);
    void showCameraPicture(const uint32_t* pixels, int32_t width, int32_t height);

    // ----- a stream the platform's media player shows behind the stage
    bool showsStageVideo() const { return true; }
    // The player's native playback of `stream` on this stage video, if it has one.
    std::unique_ptr<coreplayer::NetStreamNativePlayback> createNativePlayback(
        coreplayer::NetStreamCore& stream);
    // The platform player's plane of a stream it shows itself, laid out with this stage
    // video's viewport, zoom and pan; its owner clears it before the plane goes.
    void setPlatformView(render::VideoPlane* plane);
    render::VideoPlane* platformView() const { return m_platformView; }
    // Whether the native view shows its picture; a change asks for a new layout.
    void setNativePlaneShown(bool shown);
    bool nativePlaneShown() const { return m_nativePlaneShown; }
    // "renderState" with the platform's codec description, which may be null.
    void dispatchRenderState(uint32_t mode, int32_t colourSpace, const char* codecInfo);
    // The stream core of the attached NetStream, while it has one.
    coreplayer::NetStreamCore* attachedStreamCore() const;
    coreplayer::CorePlayer* player() const;

private:
    void detachSource();
    coreplayer::VideoSource* attachedSource() const;
    void connect(coreplayer::VideoSource& source);
    void pictureDelivered(const uint32_t* words, int32_t width, int32_t height, int32_t colourSpace);
    // Asks the view for a new layout.
    void relayout();
    // RangeError for content above version 12, else ArgumentError.
    [[noreturn]] void throwRangeFailure(int32_t errorId);
    // Two coordinates that must be finite and within [least, most].
    void checkPoint(ScriptObject* point, const char* name, double least, double most, double out[2]);
    coreplayer::PlayerToplevel* playerToplevel() const;

    Zunder::SRECT m_cropRect{0, 0, 0, 0};
    Viewport m_viewPort;
    double m_pan[2] = {0, 0};
    double m_zoom[2] = {1, 1};
    int32_t m_depth = 0;
    Zunder::RCMember<ScriptObject> m_colorSpaces;
    bool m_renderPending = false;
    Zunder::RCMember<ScriptObject> m_attached;
    Zunder::RCMember<StageVideoObject> m_next;
    // The source that shows its pictures here; cleared by the source when it lets go.
    coreplayer::VideoSource* m_pictureSource = nullptr;
    render::VideoPlane* m_plane = nullptr;
    StageVideoHost* m_host = nullptr;
    coreplayer::OwnedStreamViewer<StageVideoObject> m_viewer{*this};
    bool m_renderStateAsked = false;
    int32_t m_pendingColourSpace = 0;
    int32_t m_streamWidth = 0;
    int32_t m_streamHeight = 0;
    std::vector<uint32_t> m_pixels;
    bool m_nativePlaneShown = false;
    render::VideoPlane* m_platformView = nullptr;
    // gcTrace names m_colorSpaces, m_attached and m_next.
};

}  // namespace Quenvar
