/*
 * Connects one capture device to the Videos and publishing streams that consume its frames. The
 * player drives it through update(), which takes a new frame under the device's lock, encodes it
 * for the streams, derives the activity level from the encoder's similarity and then draws it for
 * the viewers. Attaching and detaching only edit the two consumer lists; the next update sees the
 * change and acquires or releases the device. Script hears of results through the weakly held
 * script object, or, for activity in a player without a PlayerAvmCore, through the legacy object.
 */
#include "api/media/CameraInstance.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "api/events/EventDispatcherObject.h"
#include "api/media/CameraInstanceManager.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "media/camera/CameraFrameConsumer.h"
#include "media/camera/CoreCamera.h"
#include "media/camera/PlatformCamera.h"
#include "media/stream/NetStreamCore.h"
#include "media/stream/StreamMessage.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "vm/core/AvmCore.h"

namespace coreplayer {

namespace {

// The 15 names must stay in step with the getter range in the header, since the count handed over
// is 114 - 100 + 1 = 15 and is not taken from this array.
constexpr const char* kCameraLegacyAccessorNames[] = {
    "nativeModes",   "keyFrameInterval",
    "bandwidth",     "motionLevel",
    "motionTimeout", "quality",
    "loopback",      "width",
    "height",        "fps",
    "activityLevel", "muted",
    "currentFps",    "name",
    "index",
};

// The 24-bit picture format of the Video pictures a camera fills.
constexpr int32_t kPictureFormat = 5;

}  // namespace

CameraInstance::CameraInstance(CameraInstanceManager& manager, CoreCamera& device, bool asDefault)
    : GCRoot(manager.player().collector(), &refs, sizeof(refs)),
      manager(manager),
      core(&device),
      isDefault(asDefault),
      domain(manager.currentSecurityDomain()) {
    CorePlayer& player = manager.player();
    avm1::ScriptObject* object = player.createObject(0);
    player.setObjectClass(object, "Camera", false);
    object->kind = avm1::kCameraObjectKind;
    refs.avm1Object = object;
    installLegacyAccessors();
}

// The viewers forget this source; the device loses this user without any event.
CameraInstance::~CameraInstance() {
    for (const Viewer& entry : videos)
        if (entry.backRef && *entry.backRef == this) *entry.backRef = nullptr;
    videos.clear();
    streams.clear();
    // May still lower the device's user count, so the device has to outlive this instance.
    releaseDevice(false);
    scriptFace.reset();
    refs.avm1Object = nullptr;
}

void CameraInstance::installLegacyAccessors() {
    avm1::ScriptObject::addNativeGetters(refs.avm1Object.get(), kCameraLegacyAccessorNames,
                                         kLastGetter - kFirstGetter + 1, avm1::cameraNativeHandler,
                                         kFirstGetter, kReadOnlySetter);
}

// Maps similarity to activity in integer steps: 100 gives 0, 70 gives 3000 / 60 = 50, and 40 gives
// 6000 / 60 = 100. Anything lower, including -1 with its 10100, takes the early return of 100. A
// similarity above 100 would go negative and is held at 0.
int32_t CameraInstance::activityLevelFor(int32_t similarity) {
    const int32_t difference = (100 - similarity) * 100;
    if (difference > 6059) return 100;
    return std::max(difference / 60, 0);
}

Quenvar::ScriptObject* CameraInstance::scriptObject() const {
    return scriptFace ? static_cast<Quenvar::ScriptObject*>(scriptFace->get()) : nullptr;
}

// Replaces any earlier link, so one script object at a time hears the events; null drops the link.
// The hold is weak and does not keep the object alive.
void CameraInstance::setScriptObject(Quenvar::ScriptObject* object) {
    scriptFace =
        object ? std::make_unique<Zunder::GCWeakHold>(manager.player().collector(), object) : nullptr;
}

double CameraInstance::currentFps() const {
    // Cuts off rather than rounds: 14.97 becomes 149.7, then 149, and reads 14.9.
    return std::trunc(fpsHistory.rates().framesPerSecond * 10) / 10;
}

// ----- the per-frame work

bool CameraInstance::update() {
    const FrameOutcome outcome = processFrame();
    // Reported from here and not from processFrame, so that the activity handlers for a taken
    // frame run after the device's lock has been released.
    if (outcome.changed) dispatchActivity(outcome.active);
    return outcome.delivered;
}

// Tells whether anyone would hear an activity change: an "onActivity" member set on the legacy
// object itself, or an "activity" listener on the script object. A motion level of 100 switches
// the watch off whatever is listening.
bool CameraInstance::watchesMotion() {
    if (core->settings().motionLevel == 100) return false;
    if (avm1::ScriptObject* legacy = avm1Object(); legacy && legacy->findOwnMemberByName("onActivity"))
        return true;
    auto* face = static_cast<Quenvar::EventDispatcherObject*>(scriptObject());
    PlayerAvmCore* scriptCore = manager.player().avmCore();
    return face && scriptCore && face->hasListenersFor(scriptCore->internStringLatin1("activity"), false);
}

// Runs under the device's lock. The similarity the first publishing stream's encoder
// measures is the motion measurement; without one it stays -1, which reads as full
// activity.
CameraInstance::FrameOutcome CameraInstance::processFrame() {
    FrameOutcome outcome;
    const bool wanted = !videos.empty() || !streams.empty();
    if (PlatformCamera* platform = core->platform()) platform->poll();
    std::lock_guard<std::recursive_mutex> hold(core->lock());
    // After a mode change the device is released here and, if still wanted, acquired again further
    // down in the same call, which resets the level and the frame rate history.
    if (core->modeGeneration() != modeGeneration) {
        releaseDevice(true);
        modeGeneration = core->modeGeneration();
    }
    if (!wanted) {
        releaseDevice(true);
        return outcome;
    }
    acquireDevice();
    // Most of the work hangs on this test: without a frame newer than the last one taken, nothing
    // is encoded, measured or drawn.
    if (!core->takeNewFrame(lastFrameTaken)) return outcome;
    CoreCamera::FrameBufferLock front(*core, core->frontIndex(), false);
    if (!front.acquired()) return outcome;
    const bool publishes = std::any_of(streams.begin(), streams.end(),
                                       [](const Publication& entry) { return canPublish(*entry.stream); });
    // Attached Videos need the frame here only with loopback on, whereas an eligible stream needs
    // it regardless. With neither, and nobody watching motion, the level keeps its previous value.
    const bool needFrame = (!videos.empty() && core->settings().loopback) || publishes;
    const bool watchMotion = watchesMotion();
    if (needFrame || watchMotion) {
        CameraFrame frame{&core->settings(),   core->width(),
                          core->height(),      float(core->fps()),
                          core->frontBuffer(), core->bytesPerPixel() == 4 ? CameraFrame::kPixels32 : 3};
        // With no eligible stream the similarity is -1 and the level becomes 100, so any motion
        // level below 100 then counts the frame as active.
        const int32_t similarity = publishes ? publishFrame(frame) : -1;
        level = activityLevelFor(similarity);
        if (core->settings().motionLevel != 100) {
            outcome.changed = true;
            // With a motion level of 50, a similarity of 70 gives level 50 and is active; 71 gives
            // 2900 / 60 = 48 and is not.
            outcome.active = level >= core->settings().motionLevel;
        }
    }
    // Finished snapshots are removed only now, because publishFrame is walking this list when it
    // marks them.
    streams.erase(std::remove_if(streams.begin(), streams.end(),
                                 [](const Publication& entry) { return entry.snapshotSent; }),
                  streams.end());
    fpsHistory.record(1, core->fps());
    outcome.delivered = deliverToVideos();
    if (outcome.delivered)
        if (auto* face = static_cast<Quenvar::EventDispatcherObject*>(scriptObject()))
            if (PlayerAvmCore* scriptCore = manager.player().avmCore())
                face->dispatchPlainEvent(scriptCore->internStringLatin1("videoFrame"));
    return outcome;
}

// ----- publishing

bool CameraInstance::canPublish(const NetStreamCore& stream) {
    // A stream that fails this test stays attached and is tested again with the next frame, so it
    // may be attached before its connection is ready.
    return stream.publishing() && stream.streamId() != 0 && stream.connection() != nullptr;
}

int32_t CameraInstance::publishFrame(const CameraFrame& frame) {
    int32_t similarity = -1;
    for (Publication& publication : streams)
        if (canPublish(*publication.stream)) publishTo(publication, frame, similarity);
    return similarity;
}

// Encodes the frame for one stream and sends it. Each publication has its own encoder, made on its
// first eligible frame, so streams that joined at different times do not share encoder state.
void CameraInstance::publishTo(Publication& publication, const CameraFrame& frame, int32_t& similarity) {
    if (!publication.encoder) {
        CorePlayer& player = manager.player();
        publication.encoder =
            std::make_unique<SorensonFrameEncoder>([&player] { return uint32_t(player.getTimer()); });
    }
    int32_t reported = -1;
    std::optional<net::RtmpMessage> message = publication.encoder->encodeFrame(frame, reported);
    // Keeps the first real measurement: if the first stream's encoder leaves -1, the next stream
    // may still supply a value.
    if (similarity == -1) similarity = reported;
    // Leaving here keeps snapshotSent false, so a snapshot stream waits for a later frame when the
    // encoder produced no message.
    if (!message) return;
    NetStreamCore& stream = *publication.stream;
    uint32_t timestamp = stream.clock().elapsedMs(message->timestamp);
    // Keeps a stream's video time from running backwards: after 1000, a computed 950 is sent as
    // 1000, while 1040 is sent as it is and becomes the new floor.
    if (timestamp < publication.lastVideoTimestamp)
        timestamp = publication.lastVideoTimestamp;
    else
        publication.lastVideoTimestamp = timestamp;
    message->timestamp = timestamp;
    message->streamId = stream.streamId();
    stream.sendPublishedMedia(StreamQueue::kVideo, std::move(*message));
    // Negative means continuous publishing. A value of 0 sends one frame and nothing more; 500
    // with a frame stamped 1200 also sends an end message stamped 1700.
    if (publication.snapshotMilliseconds < 0) return;
    publication.snapshotSent = true;
    if (publication.snapshotMilliseconds >= 1)
        stream.sendPublishedMedia(
            StreamQueue::kVideo,
            net::RtmpMessage::make(StreamMessageType::kVideo, stream.streamId(),
                                   timestamp + uint32_t(publication.snapshotMilliseconds),
                                   {CoreCamera::kLoopbackCodec}));
}

void CameraInstance::attachStream(NetStreamCore* stream, int32_t snapshotMilliseconds) {
    // Attaching a stream again changes nothing: the entry keeps its encoder and its first snapshot
    // setting until it is detached.
    if (!stream || hasStream(stream)) return;
    streams.push_back({stream, nullptr, snapshotMilliseconds});
}

// The device is let go by the next frame's update, as for a viewer.
void CameraInstance::detachStream(NetStreamCore* stream) {
    streams.erase(std::remove_if(streams.begin(), streams.end(),
                                 [&](const Publication& entry) { return entry.stream == stream; }),
                  streams.end());
}

bool CameraInstance::hasStream(const NetStreamCore* stream) const {
    return std::any_of(streams.begin(), streams.end(),
                       [&](const Publication& entry) { return entry.stream == stream; });
}

namespace {

// Hands the platform's upload of a frame on to a viewer that takes rows as they are.
class ViewerFrameUpload final : public CameraFrameConsumer {
public:
    ViewerFrameUpload(StreamViewer& viewer, int32_t width, int32_t height)
        : m_viewer(viewer), m_width(width), m_height(height) {}
    void upload(const uint8_t* firstRow, int64_t rowStride, int32_t /*flags*/) override {
        m_viewer.showCameraFrame(firstRow, rowStride, m_width, m_height);
    }

private:
    StreamViewer& m_viewer;
    int32_t m_width;
    int32_t m_height;
};

}  // namespace

// The platform draws the front buffer once; every viewer gets that picture, except that
// a viewer taking rows (a video texture) gets the front buffer's rows themselves through
// the platform's upload while they hold 4 bytes a pixel, as it reads them.
bool CameraInstance::deliverToVideos() {
    PlatformCamera* platform = core->platform();
    const uint8_t* front = core->frontBuffer();
    // Without a viewer, a platform camera or a front buffer nothing is drawn, and the caller sends
    // no "videoFrame" event.
    if (videos.empty() || !platform || !front) return false;
    pictureWidth = core->width();
    pictureHeight = core->height();
    pictureBits.assign(size_t(pictureWidth) * size_t(pictureHeight), 0);
    // The bitmap points straight into pictureBits, one 32-bit pixel per element, hence a row of
    // width * 4 bytes: 640 pixels make 2560 bytes. The vector must not be resized while the
    // platform draws.
    CameraBitmap bitmap{reinterpret_cast<uint8_t*>(pictureBits.data()), pictureWidth, pictureHeight,
                        pictureWidth * 4, kPictureFormat};
    platform->drawFrame(front, bitmap);
    const bool rowsAsTheyAre = core->bytesPerPixel() == 4;
    for (const Viewer& entry : videos) {
        if (rowsAsTheyAre && entry.viewer->takesCameraFrames()) {
            ViewerFrameUpload upload(*entry.viewer, pictureWidth, pictureHeight);
            // When the platform declines the upload, the viewer falls through to the drawn picture
            // and still gets this frame.
            if (platform->uploadFrame(front, upload)) continue;
        }
        entry.viewer->showPicture(pictureBits.data(), pictureWidth, pictureHeight);
    }
    return true;
}

void CameraInstance::acquireDevice() {
    if (usingDevice) {
        // Runs for every wanted frame, but the instance adds itself as a user only once, guarded
        // by usingDevice.
        core->addUsers(0);
        return;
    }
    usingDevice = true;
    core->addUsers(1);
    // Starts the rate afresh, so frames from before a pause or a mode change do not count towards
    // currentFps.
    fpsHistory.clear();
}

// Does nothing unless the device is held, so it can be called on every idle frame without lowering
// the user count twice.
void CameraInstance::releaseDevice(bool announce) {
    if (!usingDevice) return;
    usingDevice = false;
    core->addUsers(-1);
    level = -1;
    // Cleared before the announcement, so the timeout test in dispatchActivity no longer measures
    // from the last active frame. An instance that was never active announces nothing.
    lastActiveTime = 0;
    if (announce) dispatchActivity(false);
}

// Active at once; inactive only once motionTimeout ms passed since the last active
// frame.
void CameraInstance::dispatchActivity(bool active) {
    const uint32_t now = uint32_t(FrameRateHistory::nowMillis());
    if (active) {
        const bool was = wasActive;
        wasActive = true;
        lastActiveTime = now;
        if (was) return;
    } else {
        // With a timeout of 2000 and the last active frame at 5000, an inactive frame at 6500 is
        // ignored and one at 7000 ends the activity. The unsigned subtraction stays correct when
        // the millisecond counter wraps between the two times.
        if (!wasActive || int32_t(now - lastActiveTime) < core->settings().motionTimeout) return;
        wasActive = false;
    }
    CorePlayer& player = manager.player();
    PlayerAvmCore* scriptCore = player.avmCore();
    if (scriptCore) {
        if (auto* face = static_cast<Quenvar::EventDispatcherObject*>(scriptObject()))
            face->dispatchActivityEvent(scriptCore->internStringLatin1("activity"), false, false, wasActive);
        // A player with a PlayerAvmCore never falls back to "onActivity", even when no script
        // object is linked; the state has changed all the same.
        return;
    }
    if (!avm1Object()) return;
    avm1::ScriptAtom argument;
    argument.setBoolean(wasActive ? 1 : 0);
    // The argument is pushed for the call and popped afterwards whether or not the method was
    // found, which keeps the script stack balanced.
    player.scriptStack().push(argument);
    if (player.callMethodByName(avm1Object()->atom(), nullptr, "onActivity", 1, nullptr)) player.doActions(0);
    player.scriptStack().pop();
}

// ----- viewers

void CameraInstance::attachVideo(StreamViewer* viewer, VideoSource** backRef, bool /*clearFirst*/) {
    const bool present = std::any_of(videos.begin(), videos.end(),
                                     [&](const Viewer& entry) { return entry.viewer == viewer; });
    // New viewers go to the front, so the latest one attached is served first. One already listed
    // is not added twice, but the back reference passed in is still pointed here.
    if (!present) videos.insert(videos.begin(), {viewer, backRef});
    if (backRef) *backRef = this;
}

// The device is let go by the next frame's update, on the player's own schedule: a
// viewer may leave from its destructor, where no script may run.
void CameraInstance::detachVideo(StreamViewer* viewer) {
    auto found = std::find_if(videos.begin(), videos.end(),
                              [&](const Viewer& entry) { return entry.viewer == viewer; });
    if (found == videos.end()) return;
    // A back reference that already names another source is left alone. The entry is erased before
    // the viewer is told to clear its image, so this list no longer refers to it by then.
    if (found->backRef && *found->backRef == this) *found->backRef = nullptr;
    videos.erase(found);
    viewer->clearImage();
}

// ----- permission

void CameraInstance::requestPermission() {
    ComponentFactory* factory = manager.player().componentFactory();
    // No factory counts as granted. A factory that gives no value sends no event from here; the
    // status can still be delivered through dispatchPermissionStatus.
    const std::optional<uint32_t> answer =
        factory ? factory->permissionRequestAnswer() : std::optional<uint32_t>(kGrantedString);
    if (answer) dispatchPermissionStatus(*answer);
}

void CameraInstance::dispatchPermissionStatus(uint32_t statusIndex) {
    auto* face = static_cast<Quenvar::EventDispatcherObject*>(scriptObject());
    PlayerAvmCore* scriptCore = manager.player().avmCore();
    if (!face || !scriptCore) return;
    face->dispatchPermissionEvent(scriptCore->internStringLatin1("permissionStatus"), false, false,
                                  scriptCore->constantString(statusIndex));
}

}  // namespace coreplayer
