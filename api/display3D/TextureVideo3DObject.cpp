/*
 * Feeds the pictures of a stream or a camera into a texture core and tells script about them
 * later. Attaching records the script object, lets the old source go and hangs the viewer on the
 * new one. The show methods bring what arrives to pictureDelivered, which hands it to the core and
 * only notes the events that are due. A movie played by the platform enters through the two native
 * methods instead, and no pixels pass through here. dispatchUploadResult turns the notes into
 * events. Disposal nulls m_resource, so code that can run afterwards tests it first.
 */
#include "api/display3D/TextureVideo3DObject.h"

#include "api/display3D/Context3DObject.h"
#include "api/media/CameraInstance.h"
#include "api/media/CameraObject.h"
#include "api/net/NetStreamObject.h"
#include "media/stream/NetStreamCore.h"
#include "media/video/ColourSpaceNames.h"
#include "media/video/DecodedFrameWords.h"
#include "media/video/MediaDecoder.h"
#include "player/core/CorePlayer.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/core/TextureCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Errors = stage3d::Stage3DErrorId;

namespace {

// The waiting list of the Context3D that video textures with notifications join.
constexpr uint32_t kVideoWaitingList = 3;

}  // namespace

TextureVideo3DObject::TextureVideo3DObject(VTable* vtable, ScriptObject* delegate)
    : TextureBase3DObject(vtable, delegate, 0) {}

// Finalisation leaves the Context3D alone: a waiting list that still held the texture
// would have kept it alive, so the context is gone too or holds nothing of it.
TextureVideo3DObject::~TextureVideo3DObject() {
    // The order matters: detachSource still stops the movie player, and the player was made on the
    // core, so the player goes before the core is released.
    detachSource();
    m_texturePlayer.reset();
    if (m_resource) m_resource->release();
    m_resource = nullptr;
    m_source = nullptr;
}

bool TextureVideo3DObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    // The garbage collector has to learn of m_source here; a further member that holds a script
    // object must be traced here too.
    gc->traceObjectPointer(m_source);
    return TextureBase3DObject::gcTrace(gc, cursor);
}

void TextureVideo3DObject::init(Context3DObject* context3D, stage3d::Context3DCore* context) {
    setContext3D(context3D);
    m_resource = context->createVideoTexture();
    // throwError does not return, so the lines below may use the core. Without a player
    // m_texturePlayer stays null, and detachSource tests for that.
    if (!m_resource) toplevel()->throwError(Errors::TextureCreationFailed);
    m_resource->requestedFormat = stage3d::kFormatBgra;
    m_viewer.watch(core()->gc);
    if (coreplayer::CorePlayer* player = context3D->core()->player())
        m_texturePlayer = player->createVideoTexturePlayer(*m_resource);
}

void TextureVideo3DObject::setAccountedBytes(uint64_t bytes) {
    if (m_resource) m_resource->setAccountedBytes(bytes);
}

const char* TextureVideo3DObject::statusName(uint32_t status) {
    return status == kSoftware ? "software" : status == kAccelerated ? "accelerated" : "unavailable";
}

void TextureVideo3DObject::requireLiveCore() {
    if (!m_resource || !m_resource->context)
        toplevel()->throwError(coreplayer::PlayerErrorId::ObjectDisposed);
}

// ----- sources

void TextureVideo3DObject::attachNetStream(ScriptObject* netStream) {
    requireLiveCore();
    m_source = netStream;
    if (!netStream) {
        stopShowing();
        return;
    }
    auto* stream = dynamic_cast<NetStreamObject*>(netStream);
    coreplayer::NetStreamCore* streamCore = stream ? stream->streamCore() : nullptr;
    // The comparison is with the connected source, not with m_source. A source that let the
    // texture go has cleared m_pictureSource, so attaching the same stream again then connects it
    // anew.
    if (!streamCore || m_pictureSource == streamCore) return;
    detachSource();
    connect(*streamCore, 0);
}

void TextureVideo3DObject::attachCamera(ScriptObject* camera) {
    requireLiveCore();
    m_source = camera;
    if (!camera) {
        stopShowing();
        return;
    }
    auto* face = dynamic_cast<CameraObject*>(camera);
    coreplayer::CameraInstance* instance = face ? face->instance() : nullptr;
    if (!instance || m_pictureSource == instance) return;
    // The old source must go before connect, which has m_pictureSource filled with the new one;
    // afterwards the old viewer link could no longer be found.
    detachSource();
    connect(*instance, coreplayer::kRgbColourSpace);
}

// A stream that holds a picture shows it at once.
void TextureVideo3DObject::connect(coreplayer::VideoSource& source, int32_t colourSpaceIndex) {
    // Lifts the 0 that stopShowing leaves in the width. This and the two fields below are set
    // before attachVideo because a picture may arrive during that call, and pictureDelivered reads
    // m_renderStateAsked.
    m_resource->width = 1;
    m_renderStateAsked = true;
    m_pendingColourSpace = colourSpaceIndex;
    source.attachVideo(&m_viewer, &m_pictureSource, false);
}

// A movie played for the stream that goes stops and forgets it.
void TextureVideo3DObject::detachSource() {
    // Tested while m_pictureSource is still set, since it tells whether a source is connected.
    // With none connected the method only resets fields, so dispose and then the destructor may
    // both call it.
    if (m_texturePlayer && m_pictureSource) {
        m_texturePlayer->stop(true);
        m_texturePlayer->active = false;
    }
    if (m_pictureSource) m_pictureSource->detachVideo(&m_viewer);
    m_pictureSource = nullptr;
    // Zeroed so that the size getters do not go on reporting the stream that went.
    m_streamWidth = m_streamHeight = 0;
}

void TextureVideo3DObject::stopShowing() {
    // Events already noted stay due after this; dispose is what drops them.
    detachSource();
    m_renderStateAsked = false;
    if (m_resource) m_resource->width = 0;
}

// A stream's size is known before its first picture arrives here when its metadata or
// the platform's player told it.
int32_t TextureVideo3DObject::get_videoWidth() {
    // The size of the last delivered frame wins, then the stream's own, then the core's. Before
    // the first frame of a stream that already reports 640 the answer is 640. A camera sets no
    // stream size, so its width comes from the core; a disposed texture gives 0.
    if (m_streamWidth) return m_streamWidth;
    if (coreplayer::NetStreamCore* stream = attachedStreamCore(); stream && stream->videoWidth())
        return int32_t(stream->videoWidth());
    return m_resource ? int32_t(m_resource->frameWidth) : 0;
}

int32_t TextureVideo3DObject::get_videoHeight() {
    if (m_streamHeight) return m_streamHeight;
    if (coreplayer::NetStreamCore* stream = attachedStreamCore(); stream && stream->videoHeight())
        return int32_t(stream->videoHeight());
    return m_resource ? int32_t(m_resource->frameHeight) : 0;
}

coreplayer::NetStreamCore* TextureVideo3DObject::attachedStreamCore() const {
    // A camera as the source fails the cast and gives null, which sends the size getters on to the
    // core.
    auto* stream = dynamic_cast<NetStreamObject*>(m_source.get());
    return stream && m_pictureSource ? stream->streamCore() : nullptr;
}

void TextureVideo3DObject::dispose() {
    // Runs while m_resource is still set, because it zeroes the core's width. The player is then
    // dropped before the core it plays into is released.
    stopShowing();
    m_texturePlayer.reset();
    m_renderStatePending = false;
    m_readyPending = 0;
    forgetUploadResult();
    if (m_resource) {
        m_resource->release();
        m_resource = nullptr;
    }
}

// ----- pictures

// Camera words are opaque 0xAARRGGBB, the engine's 32-bit pixels.
void TextureVideo3DObject::showCameraPicture(const uint32_t* pixels, int32_t width, int32_t height) {
    // The rows are packed at four bytes a pixel: a width of 320 gives 1280 bytes a row.
    pictureDelivered(reinterpret_cast<const uint8_t*>(pixels), int64_t(width) * 4, width, height,
                     coreplayer::kRgbColourSpace);
}

void TextureVideo3DObject::showCameraFrame(const uint8_t* firstRow, int64_t rowStride, int32_t width,
                                           int32_t height) {
    pictureDelivered(firstRow, rowStride, width, height, coreplayer::kRgbColourSpace);
}

// A YUV picture is converted in its own colour space and range; a 32-bit canvas is
// taken as it is. Pictures of other kinds are not shown.
void TextureVideo3DObject::showStreamFrame(const coreplayer::DecodedFrame& frame) {
    // The size is noted before the conversion, so it is reported even for a picture that cannot be
    // shown. A frame without a size leaves the last one in place.
    if (frame.width && frame.height) {
        m_streamWidth = int32_t(frame.width);
        m_streamHeight = int32_t(frame.height);
    }
    Context3DObject* owner = context3D();
    coreplayer::CorePlayer* player = owner ? owner->core()->player() : nullptr;
    coreplayer::FrameWords shape;
    // m_pixels is a member so that its storage can serve frame after frame. A frame that does not
    // convert ends here and causes no event.
    if (!coreplayer::decodedFrameWords(frame, m_pixels, shape,
                                       player ? player->backgroundThreads() : nullptr))
        return;
    pictureDelivered(reinterpret_cast<const uint8_t*>(m_pixels.data()), int64_t(shape.width) * 4, shape.width,
                     shape.height, shape.colourSpace);
}

void TextureVideo3DObject::pictureDelivered(const uint8_t* pixels, int64_t rowBytes, int32_t width,
                                            int32_t height, int32_t colourSpaceIndex) {
    // A picture for a disposed texture or a lost context is dropped without an error, since the
    // caller is the source and not script.
    if (!m_resource || !m_resource->context) return;
    if (!m_resource->takePicture(pixels, rowBytes, width, height)) return;
    // Only the first picture taken after an attachment finds the flag set. Its own colour space
    // replaces the index that connect had put there.
    if (m_renderStateAsked) {
        m_renderStateAsked = false;
        m_renderStatePending = true;
        m_pendingStatus = kSoftware;
        m_pendingColourSpace = colourSpaceIndex;
    }
    // Pictures are counted, not merged: three before a poll leave 3 here and give three events.
    ++m_readyPending;
    awaitUploadResult(kVideoWaitingList);
}

void TextureVideo3DObject::nativeTextureStarted() {
    if (!m_resource) return;
    // Cleared so that a picture delivered later does not announce the software state for the same
    // attachment.
    m_renderStateAsked = false;
    m_renderStatePending = true;
    m_pendingStatus = kAccelerated;
    m_pendingColourSpace = coreplayer::kRgbColourSpace;
    awaitUploadResult(kVideoWaitingList);
}

void TextureVideo3DObject::nativeTextureFrame() {
    if (!m_resource) return;
    ++m_readyPending;
    awaitUploadResult(kVideoWaitingList);
}

// ----- notifications

void TextureVideo3DObject::dispatchUploadResult() {
    if (m_renderStatePending) {
        // Cleared before the dispatch, because a handler may attach another source; a state noted
        // meanwhile then survives for the next poll.
        m_renderStatePending = false;
        dispatchRenderState(m_pendingStatus, m_pendingColourSpace);
    }
    // The loop runs at most as often as events waited at its start. With 2 waiting and one more
    // noted by a handler, two are dispatched and 1 stays for the next poll. The second test ends
    // the loop when a handler disposes the texture, which sets the count to 0.
    for (uint32_t ready = m_readyPending; ready > 0 && m_readyPending > 0; --ready) {
        --m_readyPending;
        dispatchTextureReady();
    }
}

void TextureVideo3DObject::dispatchRenderState(uint32_t status, int32_t colourSpaceIndex) {
    AvmCore* scriptCore = core();
    dispatchVideoTextureEvent(scriptCore->internStringLatin1("renderState"), false, false,
                              scriptCore->internStringLatin1(statusName(status)),
                              scriptCore->internStringLatin1(coreplayer::colourSpaceName(colourSpaceIndex)));
}

void TextureVideo3DObject::dispatchTextureReady() {
    if (m_resource && m_resource->isValid()) dispatchPlainEvent(core()->internStringLatin1("textureReady"));
}

}  // namespace Quenvar
