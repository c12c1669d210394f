#include "api/media/MediaManagerOperation.h"

#include <atomic>

#include "api/media/CameraRollObject.h"
#include "api/media/MediaBufferSource.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerErrorId.h"

namespace coreplayer {

namespace {

// Touched on the main thread only; atomic so that a test's second thread reads it safely.
std::atomic<bool> browseFlag{false};

}  // namespace

bool browseInProgress() {
    return browseFlag.load(std::memory_order_acquire);
}

void setBrowseInProgress(bool value) {
    browseFlag.store(value, std::memory_order_release);
}

MediaManagerOperation::MediaManagerOperation(CorePlayer& player, Zunder::ASyncManager& registry,
                                             Zunder::NetworkASyncPlayer* messages)
    : Zunder::GCRoot(player.heap(), this, sizeof(MediaManagerOperation)),
      Zunder::NetworkASync(registry, messages ? messages : &player.asyncMessageOwner),
      m_owner(player) {}

MediaManagerOperation::~MediaManagerOperation() {
    m_target = nullptr;
}

void MediaManagerOperation::setSaveTarget(Quenvar::ScriptObject* target, SaveCallback callback) {
    m_target = target;
    m_saveCallback = callback;
}

void MediaManagerOperation::setBrowseTarget(Quenvar::ScriptObject* target, BrowseCallback callback) {
    m_target = target;
    m_browseCallback = callback;
}

void MediaManagerOperation::setPermissionTarget(Quenvar::ScriptObject* target, PermissionCallback callback) {
    m_target = target;
    m_permissionCallback = callback;
}

void MediaManagerOperation::requestPermission(Quenvar::ScriptObject* target, PermissionCallback callback) {
    setPermissionTarget(target, callback);
}

void MediaManagerOperation::saveBitmap(render::Canvas* /*canvas*/) {
    postSaveResult(PlayerErrorId::CallsOutOfSequence);
}

void MediaManagerOperation::browse() {
    postBrowseResult(false, PlayerErrorId::CallsOutOfSequence);
}

void MediaManagerOperation::browseWithOptions(const Zunder::SRECT& /*origin*/, double /*width*/,
                                              double /*height*/) {
    browse();
}

void MediaManagerOperation::postSaveResult(uint32_t error) {
    postMessage(new MediaSaveResultMessage(error));
}

void MediaManagerOperation::postBrowseResult(bool success, uint32_t error, const std::string& uri,
                                             const std::string& mediaType, const std::string& relativePath) {
    postMessage(new MediaBrowseResultMessage(success, error, uri, mediaType, relativePath));
}

void MediaManagerOperation::postImageResult(std::unique_ptr<MediaBufferSource> source,
                                            const std::string& mediaType) {
    postMessage(new MediaImageResultMessage(std::move(source), mediaType));
}

void MediaManagerOperation::reportPermission(uint32_t status) {
    if (!m_permissionCallback || cancelled()) return;
    enterPlayer(m_owner, [&] {
        if (Quenvar::ScriptObject* object = m_target.get()) m_permissionCallback(object, status);
    });
}

// ----- messages

void MediaSaveResultMessage::handle(Zunder::NetworkASync* operation) {
    auto* request = static_cast<MediaManagerOperation*>(operation);
    if (request->saveCallback() && request->target()) request->saveCallback()(request->target(), error);
    request->cancel();
}

void MediaBrowseResultMessage::handle(Zunder::NetworkASync* operation) {
    auto* request = static_cast<MediaManagerOperation*>(operation);
    if (request->browseCallback() && request->target())
        request->browseCallback()(request->target(), error, success, uri.c_str(), mediaType.c_str(),
                                  relativePath.c_str());
    request->cancel();
}

MediaImageResultMessage::MediaImageResultMessage(std::unique_ptr<MediaBufferSource> source,
                                                 std::string mediaType)
    : source(std::move(source)), mediaType(std::move(mediaType)) {}

MediaImageResultMessage::~MediaImageResultMessage() = default;

void MediaImageResultMessage::handle(Zunder::NetworkASync* operation) {
    auto* request = static_cast<MediaManagerOperation*>(operation);
    if (request->target())
        Quenvar::CameraRollObject::dispatchImageSelected(request->target(), std::move(source),
                                                         mediaType.c_str());
    request->cancel();
}

}  // namespace coreplayer
