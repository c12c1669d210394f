#pragma once
// One asynchronous camera-roll request (photo-library access, a save to the saved-photos
// album, a pick from the photo library). The requester stores its target and one
// callback, then calls one start operation; the platform's work reports later through
// one of the result messages below, whose handling on the player's thread calls the
// stored callback with the target and then cancels the operation. This base has no
// platform: every start but `requestPermission` (which stores and never reports) reports
// 2037 "Functions called in incorrect sequence, or earlier call was unsuccessful.".
//
// The operation is a root of the player's collector over its own memory, so the counted
// target reference keeps the target alive while the request is out. A platform object
// that points to the operation while the platform works clears the idle flag while it
// lives (`setBusy`), so that the registry never deletes the operation under it.
//
// Main thread only (it is also the player's thread).

#include <cstdint>
#include <memory>
#include <string>

#include "base/geom/SRECT.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "base/net/NetworkASync.h"
#include "base/net/NetworkASyncMessageImpl.h"

namespace Quenvar {
class ScriptObject;
}

namespace render {
class Canvas;
}

namespace coreplayer {

class CorePlayer;
class MediaBufferSource;

class MediaManagerOperation : public Zunder::GCRoot, public Zunder::NetworkASync {
public:
    using SaveCallback = void (*)(Quenvar::ScriptObject* target, uint32_t error);
    // The three texts are NUL-terminated UTF-8.
    using BrowseCallback = void (*)(Quenvar::ScriptObject* target, uint32_t error, bool success,
                                    const char* uri, const char* mediaType, const char* relativePath);
    // The status is an index of the player's constant strings ("granted", "denied").
    using PermissionCallback = void (*)(Quenvar::ScriptObject* target, uint32_t status);

    // Registered with `registry`; reports to `messages`, the player's message queue unless
    // given.
    MediaManagerOperation(CorePlayer& player, Zunder::ASyncManager& registry,
                          Zunder::NetworkASyncPlayer* messages = nullptr);
    ~MediaManagerOperation() override;

    void setSaveTarget(Quenvar::ScriptObject* target, SaveCallback callback);
    void setBrowseTarget(Quenvar::ScriptObject* target, BrowseCallback callback);
    void setPermissionTarget(Quenvar::ScriptObject* target, PermissionCallback callback);

    // ----- the start operations; every outcome arrives later through the callback
    virtual void requestPermission(Quenvar::ScriptObject* target, PermissionCallback callback);
    virtual void saveBitmap(render::Canvas* canvas);
    virtual void browse();
    virtual void browseWithOptions(const Zunder::SRECT& origin, double width, double height);

    // ----- the platform's side
    void setBusy(bool busy) { setIdle(!busy); }
    void postSaveResult(uint32_t error);
    void postBrowseResult(bool success, uint32_t error, const std::string& uri = {},
                          const std::string& mediaType = {}, const std::string& relativePath = {});
    void postImageResult(std::unique_ptr<MediaBufferSource> source, const std::string& mediaType);
    // The permission answer, inside the player (no message): calls the callback.
    void reportPermission(uint32_t status);

    CorePlayer& owner() const { return m_owner; }
    Quenvar::ScriptObject* target() const { return m_target.get(); }
    SaveCallback saveCallback() const { return m_saveCallback; }
    BrowseCallback browseCallback() const { return m_browseCallback; }
    PermissionCallback permissionCallback() const { return m_permissionCallback; }

private:
    CorePlayer& m_owner;
    Zunder::RCMember<Quenvar::ScriptObject> m_target;
    SaveCallback m_saveCallback = nullptr;
    BrowseCallback m_browseCallback = nullptr;
    PermissionCallback m_permissionCallback = nullptr;
};

// The album's answer: 0 saved, else an error number.
class MediaSaveResultMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    explicit MediaSaveResultMessage(uint32_t error) : error(error) {}
    void handle(Zunder::NetworkASync* operation) override;
    const uint32_t error;
};

// A browse that ended without a picked image: cancelled (error 0) or failed.
class MediaBrowseResultMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    MediaBrowseResultMessage(bool success, uint32_t error, std::string uri, std::string mediaType,
                             std::string relativePath)
        : success(success),
          error(error),
          uri(std::move(uri)),
          mediaType(std::move(mediaType)),
          relativePath(std::move(relativePath)) {}
    void handle(Zunder::NetworkASync* operation) override;
    const bool success;
    const uint32_t error;
    const std::string uri, mediaType, relativePath;
};

// A picked image: its media source and the media type ("image").
class MediaImageResultMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    MediaImageResultMessage(std::unique_ptr<MediaBufferSource> source, std::string mediaType);
    ~MediaImageResultMessage() override;
    void handle(Zunder::NetworkASync* operation) override;
    std::unique_ptr<MediaBufferSource> source;
    const std::string mediaType;
};

// Set while the photo-library picker is open; a further browse fails with 2041.
bool browseInProgress();
void setBrowseInProgress(bool value);

}  // namespace coreplayer
