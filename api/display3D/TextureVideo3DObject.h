#pragma once
// The native half of a VideoTexture: one counted reference to a `VideoTextureCore` and
// a viewer through which a NetStream or a Camera delivers its pictures, as it does to
// a Video display object. Each picture reaches the core at once (32-bit pixels in the
// engine's byte order); the backend keeps it for the next draw that samples the
// texture.
//
// Notifications: the first picture after a source is attached is preceded by a
// "renderState" VideoTextureEvent ("software": there is no hardware decoder here; the
// stream's colour space, "RGB" for a camera), and every picture is followed by a
// "textureReady" Event while the core is valid. Pictures arrive while their source
// walks its viewers, where no script may run, so the notifications wait in the
// creating Context3D's list of waiting video textures and are dispatched by its next
// poll, in order, one "textureReady" per picture.
//
// A movie that the platform's player plays into the texture (a NetStream's play of a
// file the platform plays itself) reports its start as "renderState" "accelerated" in
// "RGB" and each new frame as "textureReady", at the same poll.
//
// States: no source, stream attached, camera attached, disposed (`resource` null).
// Attaching a new source detaches the previous one first; attaching the same source
// again does nothing; attaching null detaches and zeroes the core's `width`, so that
// draws get no picture, until a source is attached again. A stream without a core or
// a camera without a device is kept as the source but not connected. The natives raise
// Error 3694 on a disposed texture or one whose context is gone.
//
// The source keeps the viewer until the texture's destructor detaches it, so until
// then it reaches the texture through a weak handle: a dead texture whose destructor
// has yet to run is left alone.

#include <cstdint>
#include <memory>
#include <vector>

#include "api/display3D/TextureBase3DObject.h"
#include "base/memory/GCMember.h"
#include "media/stream/OwnedStreamViewer.h"

namespace stage3d {
class Context3DCore;
class VideoTextureCore;
}  // namespace stage3d

namespace Quenvar {

class TextureVideo3DObject : public TextureBase3DObject {
public:
    // Render states a source reports.
    static constexpr uint32_t kSoftware = 1, kAccelerated = 2;

    TextureVideo3DObject(VTable* vtable, ScriptObject* delegate);
    ~TextureVideo3DObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Error 3684 when the context makes no core.
    void init(Context3DObject* context3D, stage3d::Context3DCore* context);
    void setAccountedBytes(uint64_t bytes);
    stage3d::VideoTextureCore* resource() const { return m_resource; }
    ScriptObject* source() const { return m_source; }
    // What a source sees of the texture.
    coreplayer::StreamViewer& viewer() { return m_viewer; }

    // ----- natives
    void attachNetStream(ScriptObject* netStream);
    void attachCamera(ScriptObject* camera);
    int32_t get_videoWidth();
    int32_t get_videoHeight();
    void dispose() override;

    // ----- notifications
    // "renderState": status "software" (1), "accelerated" (2), else "unavailable"; the
    // colour space's name by index.
    void dispatchRenderState(uint32_t status, int32_t colourSpaceIndex);
    // "textureReady" while the core is valid.
    void dispatchTextureReady();
    // "software" (1), "accelerated" (2), else "unavailable".
    static const char* statusName(uint32_t status);
    // What the viewer hands on: a stream's frame, a camera's opaque 0xAARRGGBB words.
    void showStreamFrame(const coreplayer::DecodedFrame& frame);
    void showCameraPicture(const uint32_t* pixels, int32_t width, int32_t height);
    // A camera's frame buffer rows as the platform uploads them (see
    // `StreamViewer::showCameraFrame`).
    void showCameraFrame(const uint8_t* firstRow, int64_t rowStride, int32_t width, int32_t height);
    // The platform's player of movies into this texture, when the resource takes them;
    // it plays for the attached stream until the stream is detached or the texture goes.
    coreplayer::VideoTexturePlayer* texturePlayer() { return m_texturePlayer.get(); }
    // That player started ("renderState" accelerated, "RGB") or has a new frame
    // ("textureReady"); both wait for the poll.
    void nativeTextureStarted();
    void nativeTextureFrame();
    // The poll of the Context3D: the notifications that waited.
    void dispatchUploadResult() override;
    // Notifications that arrived while the poll dispatched keep the texture listed.
    bool uploadStillWaiting() const override { return waitingNotifications() != 0; }
    uint32_t waitingNotifications() const { return m_readyPending + (m_renderStatePending ? 1 : 0); }

private:
    // The stream core the texture shows, while a NetStream is connected.
    coreplayer::NetStreamCore* attachedStreamCore() const;
    void requireLiveCore();
    void detachSource();
    // Ends the attachment of a source: no picture reaches draws until the next one.
    void stopShowing();
    void connect(coreplayer::VideoSource& source, int32_t colourSpaceIndex);
    // A picture reached the core: its notifications wait for the poll.
    void pictureDelivered(const uint8_t* pixels, int64_t rowBytes, int32_t width, int32_t height,
                          int32_t colourSpaceIndex);

    stage3d::VideoTextureCore* m_resource = nullptr;
    Zunder::RCMember<ScriptObject> m_source;
    // Cleared by the source when it lets the texture go.
    coreplayer::VideoSource* m_pictureSource = nullptr;
    coreplayer::OwnedStreamViewer<TextureVideo3DObject> m_viewer{*this};
    int32_t m_streamWidth = 0;
    int32_t m_streamHeight = 0;
    bool m_renderStatePending = false;
    bool m_renderStateAsked = false;
    uint32_t m_pendingStatus = kSoftware;
    int32_t m_pendingColourSpace = 0;
    uint32_t m_readyPending = 0;
    std::vector<uint32_t> m_pixels;
    std::unique_ptr<coreplayer::VideoTexturePlayer> m_texturePlayer;
    // gcTrace names m_source.
};

}  // namespace Quenvar
