#include "api/display3D/TextureVideo3DObject.h"

#include <cstring>

#include "api/display3D/Context3DObject.h"
#include "api/media/CameraInstance.h"
#include "api/media/CameraObject.h"
#include "api/net/NetStreamObject.h"
#include "media/stream/NetStreamCore.h"
#include "media/video/MediaDecoder.h"
#include "media/video/VideoFrameSource.h"
#include "media/video/YuvFrameBuffer.h"
#include "player/core/CorePlayer.h"
#include "render/bitmaps/Canvas.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/core/TextureCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Errors = stage3d::Stage3DErrorId;

namespace {

constexpr const char* kColourSpaceNames[] = {"BT.601",
                                             "BT.709",
                                             "SMP240M",
                                             "USFCC",
                                             "Custom",
                                             "Unknown",
                                             "RGB",
                                             "Unknown",
                                             "Unknown",
                                             "Unknown",
                                             "Unknown",
                                             "Unknown",
                                             "Unknown",
                                             "Unknown",
                                             "Unknown",
                                             "Unknown",
                                             "BT.601 full range",
                                             "BT.709 full range",
                                             "SMP240M full range",
                                             "USFCC full range",
                                             "Custom full range",
                                             ""};

// The waiting list of the Context3D that video textures with notifications join.
constexpr uint32_t kVideoWaitingList = 3;

}  // namespace

TextureVideo3DObject::TextureVideo3DObject(VTable* vtable, ScriptObject* delegate)
    : TextureBase3DObject(vtable, delegate, 0) {}

// Finalisation leaves the Context3D alone: a waiting list that still held the texture
// would have kept it alive, so the context is gone too or holds nothing of it.
TextureVideo3DObject::~TextureVideo3DObject() {
    detachSource();
    if (m_resource) m_resource->release();
    m_resource = nullptr;
    m_source = nullptr;
}

bool TextureVideo3DObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_source);
    return TextureBase3DObject::gcTrace(gc, cursor);
}

void TextureVideo3DObject::init(Context3DObject* context3D, stage3d::Context3DCore* context) {
    setContext3D(context3D);
    m_resource = context->createVideoTexture();
    if (!m_resource) toplevel()->throwError(Errors::TextureCreationFailed);
    m_resource->requestedFormat = stage3d::kFormatBgra;
    m_viewer.watch();
}

void TextureVideo3DObject::setAccountedBytes(uint64_t bytes) {
    if (m_resource) m_resource->setAccountedBytes(bytes);
}

const char* TextureVideo3DObject::statusName(uint32_t status) {
    return status == kSoftware ? "software" : status == kAccelerated ? "accelerated" : "unavailable";
}

const char* TextureVideo3DObject::colourSpaceName(int32_t index) {
    constexpr int32_t count = int32_t(sizeof(kColourSpaceNames) / sizeof(kColourSpaceNames[0]));
    if (index < 0 || index >= count || !*kColourSpaceNames[index]) return "Unknown";
    return kColourSpaceNames[index];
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
    detachSource();
    connect(*instance, kRgbColourSpace);
}

// A stream that holds a picture shows it at once.
void TextureVideo3DObject::connect(coreplayer::VideoSource& source, int32_t colourSpaceIndex) {
    m_resource->width = 1;
    m_renderStateAsked = true;
    m_pendingColourSpace = colourSpaceIndex;
    source.attachVideo(&m_viewer, &m_pictureSource, false);
}

void TextureVideo3DObject::detachSource() {
    if (m_pictureSource) m_pictureSource->detachVideo(&m_viewer);
    m_pictureSource = nullptr;
    m_streamWidth = m_streamHeight = 0;
}

void TextureVideo3DObject::stopShowing() {
    detachSource();
    m_renderStateAsked = false;
    if (m_resource) m_resource->width = 0;
}

int32_t TextureVideo3DObject::get_videoWidth() {
    if (m_streamWidth) return m_streamWidth;
    return m_resource ? int32_t(m_resource->frameWidth) : 0;
}

int32_t TextureVideo3DObject::get_videoHeight() {
    if (m_streamHeight) return m_streamHeight;
    return m_resource ? int32_t(m_resource->frameHeight) : 0;
}

void TextureVideo3DObject::dispose() {
    stopShowing();
    m_renderStatePending = false;
    m_readyPending = 0;
    forgetUploadResult();
    if (m_resource) {
        m_resource->release();
        m_resource = nullptr;
    }
}

// ----- pictures

void TextureVideo3DObject::Viewer::watch() {
    if (!m_self) m_self = std::make_unique<Zunder::GCWeakHold>(m_texture.core()->gc, &m_texture);
}

void TextureVideo3DObject::Viewer::showFrame(const coreplayer::DecodedFrame& frame) {
    if (textureLives()) m_texture.showStreamFrame(frame);
}

// Camera words are opaque 0xAARRGGBB, the engine's 32-bit pixels.
void TextureVideo3DObject::Viewer::showPicture(const uint32_t* pixels, int32_t width, int32_t height) {
    if (!textureLives()) return;
    m_texture.pictureDelivered(reinterpret_cast<const uint8_t*>(pixels), int64_t(width) * 4, width, height,
                               kRgbColourSpace);
}

// A YUV picture is converted in its own colour space and range; a 32-bit canvas is
// taken as it is. Pictures of other kinds are not shown.
void TextureVideo3DObject::showStreamFrame(const coreplayer::DecodedFrame& frame) {
    if (frame.width && frame.height) {
        m_streamWidth = int32_t(frame.width);
        m_streamHeight = int32_t(frame.height);
    }
    if (coreplayer::YuvFrameBuffer* yuv = frame.yuv) {
        if (yuv->layout() == coreplayer::YuvFrameBuffer::kLayoutEmpty) return;
        const coreplayer::SoftwareVideoHandle picture = yuv->softwareHandle();
        if (!picture.converter || picture.width <= 0 || picture.height <= 0) return;
        m_pixels.assign(size_t(picture.width) * size_t(picture.height), 0);
        Context3DObject* owner = context3D();
        coreplayer::CorePlayer* player = owner ? owner->core()->player() : nullptr;
        coreplayer::convertPictureRowsInBands(picture, reinterpret_cast<uint8_t*>(m_pixels.data()),
                                              int64_t(picture.width) * 4, picture.width, 0, picture.height,
                                              player ? player->backgroundThreads() : nullptr,
                                              coreplayer::VideoFrameSource::kBandedConversionRows);
        const int32_t space = int32_t(yuv->colourSpace()) + (yuv->fullRange() ? kFullRangeColourSpaces : 0);
        pictureDelivered(reinterpret_cast<const uint8_t*>(m_pixels.data()), int64_t(picture.width) * 4,
                         picture.width, picture.height, space);
        return;
    }
    render::Canvas* canvas = frame.canvas;
    if (!canvas || render::Canvas::bitsPerPixel(canvas->kind.get()) != 32 || !canvas->lock(nullptr, 0))
        return;
    const int32_t width = canvas->width.get(), height = canvas->height.get();
    const uint8_t* base = canvas->getBaseAddress();
    int64_t rowBytes = canvas->getRowBytes();
    if (base && canvas->isBottomUp()) {
        base += (height - 1) * rowBytes;
        rowBytes = -rowBytes;
    }
    if (base) {
        m_pixels.assign(size_t(width) * size_t(height), 0);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(m_pixels.data() + size_t(y) * size_t(width), base + y * rowBytes, size_t(width) * 4);
    }
    canvas->unlock(render::Canvas::kUnchanged);
    if (base)
        pictureDelivered(reinterpret_cast<const uint8_t*>(m_pixels.data()), int64_t(width) * 4, width, height,
                         kRgbColourSpace);
}

void TextureVideo3DObject::pictureDelivered(const uint8_t* pixels, int64_t rowBytes, int32_t width,
                                            int32_t height, int32_t colourSpaceIndex) {
    if (!m_resource || !m_resource->context) return;
    if (!m_resource->takePicture(pixels, rowBytes, width, height)) return;
    if (m_renderStateAsked) {
        m_renderStateAsked = false;
        m_renderStatePending = true;
        m_pendingStatus = kSoftware;
        m_pendingColourSpace = colourSpaceIndex;
    }
    ++m_readyPending;
    awaitUploadResult(kVideoWaitingList);
}

// ----- notifications

void TextureVideo3DObject::dispatchUploadResult() {
    if (m_renderStatePending) {
        m_renderStatePending = false;
        dispatchRenderState(m_pendingStatus, m_pendingColourSpace);
    }
    for (uint32_t ready = m_readyPending; ready > 0 && m_readyPending > 0; --ready) {
        --m_readyPending;
        dispatchTextureReady();
    }
}

void TextureVideo3DObject::dispatchRenderState(uint32_t status, int32_t colourSpaceIndex) {
    AvmCore* scriptCore = core();
    dispatchVideoTextureEvent(scriptCore->internStringLatin1("renderState"), false, false,
                              scriptCore->internStringLatin1(statusName(status)),
                              scriptCore->internStringLatin1(colourSpaceName(colourSpaceIndex)));
}

void TextureVideo3DObject::dispatchTextureReady() {
    if (m_resource && m_resource->isValid()) dispatchPlainEvent(core()->internStringLatin1("textureReady"));
}

}  // namespace Quenvar
