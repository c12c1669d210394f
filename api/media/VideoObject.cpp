/*
 * Ties a Video's display node to one picture source, a stream or a camera. Attaching drops the
 * previous source, then hands the new one m_viewer and the address of m_pictureSource, through
 * which the source is reached again for detaching. Pictures come back through the Viewer's
 * callbacks, which record size and time, fill the node's frame bitmap and mark the node for
 * drawing. The callbacks do nothing until watch() has made the weak handle, so it must run before
 * the source is given the viewer. Deblocking and smoothing live in the node's character, not in
 * the Video.
 */
#include "api/media/VideoObject.h"

#include <algorithm>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/ScriptCharacters.h"
#include "api/media/CameraInstance.h"
#include "api/media/CameraObject.h"
#include "api/net/NetStreamObject.h"
#include "base/geom/CoordinateUnits.h"
#include "display/draw/NodeVideoPicture.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "media/stream/NetStreamCore.h"
#include "media/video/MediaDecoder.h"
#include "net/security/AccessDecisions.h"
#include "net/security/VantorSecurity.h"
#include "player/core/CorePlayer.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::CharacterType;
using coreplayer::kTwipsPerPixel;
using coreplayer::SCharacter;
using coreplayer::SObject;

VideoObject::VideoObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate) {}

// The source holds a pointer to m_viewer, a member, so it has to let go before the members are
// destroyed.
VideoObject::~VideoObject() {
    detachPictureSource();
    m_attachedSource = nullptr;
    m_requestedWidth = m_requestedHeight = 0;
}

bool VideoObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_attachedSource);
    return DisplayObject::gcTrace(gc, cursor);
}

// The size is checked before anything is made, so a refused size leaves the object
// without a node; the kind is checked last, on the node the object ends up with.
void VideoObject::ctor(int32_t width, int32_t height) {
    coreplayer::CorePlayer* owner = player();
    // Without a player there is no size rule to ask, and any size passes.
    if (owner && !owner->isBitmapSizeAllowed(width, height))
        toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    // videoCharacter reads the requested size, so it is settled before a node is made. A node that
    // already exists keeps its character.
    takeRequestedSize(width, height);
    if (!sobject()) createNode(videoCharacter(owner));
    refuseCharacterOfOtherKind();
}

// One zero side discards both arguments: a new Video asked for 100 x 0 becomes 320 x 240, not 100
// x 240.
void VideoObject::takeRequestedSize(int32_t width, int32_t height) {
    if (width != 0 && height != 0) {
        m_requestedWidth = width;
        m_requestedHeight = height;
        return;
    }
    SObject* node = sobject();
    if (node && node->character) {
        const Zunder::SRECT& bounds = node->character->bounds;
        // Bounds are in twips and need not start at zero. An xmin of 200 and an xmax of 3400 give
        // 3200 / 20 = 160 pixels; a part pixel is dropped.
        m_requestedWidth = (bounds.xmax - bounds.xmin) / kTwipsPerPixel;
        m_requestedHeight = (bounds.ymax - bounds.ymin) / kTwipsPerPixel;
        return;
    }
    if (m_requestedWidth == 0) m_requestedWidth = kDefaultWidth;
    if (m_requestedHeight == 0) m_requestedHeight = kDefaultHeight;
}

// Sides pass the size rule, so they are below 2^31 / 20 and their twips fit 32 bits.
SCharacter* VideoObject::videoCharacter(coreplayer::CorePlayer* owner) {
    coreplayer::ScriptPlayer* movie = scriptCharacterMovie(owner);
    if (!movie) return nullptr;
    const bool shared = owner->getEffectiveSwfVersion() < kOwnCharacterVersion;
    constexpr uint16_t id = coreplayer::CharacterId::ScriptVideo;
    // A known character comes back as it is, so the size just requested does not reach it. It may
    // also be of another kind, which is why the constructor checks the kind afterwards.
    if (shared)
        if (SCharacter* known = movie->findCharacter(id)) return known;
    SCharacter* character = shared ? movie->createCharacter(id) : movie->createPrivateCharacter(id);
    if (!character) return nullptr;
    character->type = CharacterType::VideoStream;
    character->dataLength = 0;
    // A 320 x 240 Video gets bounds of 6400 x 4800 twips.
    character->bounds = {0, m_requestedWidth * kTwipsPerPixel, 0, m_requestedHeight * kTwipsPerPixel};
    character->edgeBounds = character->bounds;
    return character;
}

void VideoObject::refuseCharacterOfOtherKind() {
    SObject* node = sobject();
    if (node && node->character && node->character->type != CharacterType::VideoStream)
        node->characterType = int32_t(CharacterType::VideoStream);
    refuseOtherCharacterKind(this, this, CharacterType::VideoStream);
}

// The pointer leads into the character, so a write through it changes every Video that shares that
// character.
uint8_t* VideoObject::videoFlags() const {
    SObject* node = sobject();
    return node && node->character ? &node->character->videoFlags : nullptr;
}

int32_t VideoObject::get_deblocking() {
    const uint8_t* flags = videoFlags();
    return flags ? (*flags & SCharacter::kVideoDeblockingMask) >> SCharacter::kVideoDeblockingShift : 0;
}

void VideoObject::set_deblocking(int32_t value) {
    uint8_t* flags = videoFlags();
    if (!flags) return;
    // Values outside the range are pulled to its ends, 9 to 7 and -3 to 0, so the shifted level
    // cannot spill into the other flags, which the mask keeps.
    const int32_t level = std::clamp(value, 0, 7);
    *flags =
        uint8_t((*flags & ~SCharacter::kVideoDeblockingMask) | level << SCharacter::kVideoDeblockingShift);
}

bool VideoObject::get_smoothing() {
    const uint8_t* flags = videoFlags();
    return flags && (*flags & SCharacter::kVideoSmoothing);
}

void VideoObject::set_smoothing(bool value) {
    uint8_t* flags = videoFlags();
    if (flags && !value) *flags &= uint8_t(~SCharacter::kVideoSmoothing);
}

// Zero until the first picture. Neither clear() nor clearImage() resets the size, so the last
// picture's stays readable after its pixels are gone.
int32_t VideoObject::get_videoWidth() {
    return m_videoWidth;
}

int32_t VideoObject::get_videoHeight() {
    return m_videoHeight;
}

// Only a stream's picture is cleared: the frame bitmap loses its pixels until the next
// picture, and the node is marked changed so the cleared picture is drawn.
void VideoObject::clear() {
    SObject* node = sobject();
    if (!node || !m_attachedSource ||
        !isApiInstance(toplevel(), m_attachedSource, abcblock::Api::vantor_net_NetStream::classIndex))
        return;
    dropFrameBitmap();
    node->setDirty(SObject::kDirty);
}

void VideoObject::dropFrameBitmap() {
    if (SObject* node = sobject()) coreplayer::NodeVideoPicture(*node).drop();
}

void VideoObject::showStreamPicture(const coreplayer::DecodedFrame& frame) {
    if (SObject* node = sobject()) coreplayer::NodeVideoPicture(*node).showStreamFrame(frame);
}

void VideoObject::showCameraPicture(const uint32_t* pixels, int32_t width, int32_t height) {
    if (SObject* node = sobject())
        coreplayer::NodeVideoPicture(*node).showCameraPicture(pixels, width, height);
}

// Asks for a redraw without a new picture: size, time and pixels stay as they are.
void VideoObject::Viewer::sourceChanged() {
    if (videoLives()) m_video.markChanged();
}

// The deblocking and smoothing bits of the node's character, which a stream hands its
// decoder.
uint32_t VideoObject::Viewer::videoFlags() const {
    if (!videoLives()) return 0;
    const uint8_t* flags = m_video.videoFlags();
    return flags ? *flags : 0;
}

void VideoObject::attachNetStream(ScriptObject* netStream) {
    detachPictureSource();
    m_attachedSource = netStream;
    // Null or an object of another class gives a null stream here, so the call then just detaches
    // the old source.
    auto* stream = dynamic_cast<NetStreamObject*>(netStream);
    if (stream && stream->streamCore()) {
        // The handle comes first: a picture delivered during attachVideo would otherwise be
        // dropped by videoLives().
        m_viewer.watch();
        stream->streamCore()->attachVideo(&m_viewer, &m_pictureSource, false);
    }
}

uint32_t VideoObject::pictureAccessFor(const coreplayer::SecurityContext* caller,
                                       std::string& sourceUrl) const {
    // A camera, or no source at all, fails this cast and is allowed.
    auto* stream = dynamic_cast<coreplayer::NetStreamCore*>(m_pictureSource);
    if (!stream) return net::kAccessAllowed;
    if (stream->serverStream()) {
        // The address is filled in before the decision, so it can be set even when access is
        // allowed.
        sourceUrl = stream->connectionUri();
        return stream->videoSampleAccess() ? net::kAccessAllowed : net::kAccessNoPolicyFileGranted;
    }
    const coreplayer::FileStreamController* controller = stream->fileController();
    const coreplayer::ProgressiveFileSource* source = controller ? controller->source() : nullptr;
    const coreplayer::SecurityContext* media = source ? source->securityContext() : nullptr;
    // A stream with no file source or no security context behind it has no other owner to ask.
    if (!media) return net::kAccessAllowed;
    sourceUrl = media->url;
    // The direct comparison of the two contexts decides first; the policy file manager is
    // consulted when it does not allow.
    if (contentAccessResult(caller, media) == 1) return net::kAccessAllowed;
    coreplayer::CorePlayer* owner = player();
    return net::checkContentAccess(caller, media, owner ? owner->policyFileManager() : nullptr);
}

void VideoObject::detachPictureSource() {
    if (m_pictureSource) m_pictureSource->detachVideo(&m_viewer);
    // With the pointer emptied, a second detach does nothing.
    m_pictureSource = nullptr;
}

void VideoObject::markChanged() {
    if (SObject* node = sobject()) node->setDirty(SObject::kDirty);
}

void VideoObject::Viewer::watch() {
    // Made at the first attach and kept for later ones, since it refers to the Video and not to
    // the source.
    if (!m_self) m_self = std::make_unique<Zunder::GCWeakHold>(m_video.core()->gc, &m_video);
}

void VideoObject::Viewer::showFrame(const coreplayer::DecodedFrame& frame) {
    if (!videoLives()) return;
    m_video.m_videoWidth = int32_t(frame.width);
    m_video.m_videoHeight = int32_t(frame.height);
    m_video.m_pictureTime = frame.timestamp;
    m_video.showStreamPicture(frame);
    m_video.markChanged();
}

void VideoObject::Viewer::clearImage() {
    if (!videoLives()) return;
    // -1 puts the time back to its state before the first picture.
    m_video.m_pictureTime = -1;
    m_video.m_picture.clear();
    m_video.dropFrameBitmap();
    m_video.markChanged();
}

// The camera's instance shows its pictures here from the next frame on; a Camera without
// a device (or null) only detaches the previous source.
void VideoObject::attachCamera(ScriptObject* camera) {
    detachPictureSource();
    m_attachedSource = camera;
    auto* face = dynamic_cast<CameraObject*>(camera);
    if (coreplayer::CameraInstance* instance = face ? face->instance() : nullptr) {
        m_viewer.watch();
        instance->attachVideo(&m_viewer, &m_pictureSource, false);
    }
}

void VideoObject::Viewer::showPicture(const uint32_t* pixels, int32_t width, int32_t height) {
    if (!videoLives()) return;
    // The words are copied, so picture() does not depend on the caller's buffer. Both sides are
    // widened before multiplying to keep the product out of 32-bit arithmetic.
    m_video.m_picture.assign(pixels, pixels + size_t(width) * size_t(height));
    m_video.m_videoWidth = width;
    m_video.m_videoHeight = height;
    m_video.showCameraPicture(pixels, width, height);
    m_video.markChanged();
}

}  // namespace Quenvar
