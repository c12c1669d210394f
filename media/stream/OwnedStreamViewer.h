#pragma once
// The viewer a collected object (a video texture, a stage video, a video display
// object) hands a video source: it passes the source's stream frames and camera
// pictures on to its owner, but only while a collected object lives: the owner itself,
// or the collected object whose plain memory holds the owner. The source keeps the
// viewer until the owner's destructor detaches it, so a dead owner whose destructor has
// yet to run is left alone; the weak handle exists from `watch` on, and before it
// nothing is passed on.
//
// The owner has `showStreamFrame(const DecodedFrame&)` and
// `showCameraPicture(const uint32_t* words, int32_t width, int32_t height)`; an owner
// that also has `clearStreamImage()` hears the source clear its image, and one with
// `streamVideoFlags()` gives the flag byte the source's decoder follows. A stage video
// owner has `showsStageVideo()` and `createNativePlayback(stream)`; a texture owner has
// `texturePlayer()`, `nativeTextureStarted()` and `nativeTextureFrame()`; one with
// `showCameraFrame(firstRow, rowStride, width, height)` takes camera frames as rows.

#include <cstdint>
#include <memory>

#include "base/memory/GCWeakHold.h"
#include "media/stream/VideoSource.h"

namespace coreplayer {

template <class Owner>
class OwnedStreamViewer final : public StreamViewer {
public:
    // `videoObject`: the owner is a Video display object (as opposed to a stage video
    // plane or a texture).
    explicit OwnedStreamViewer(Owner& owner, bool videoObject = false)
        : m_owner(owner), m_videoObject(videoObject) {}
    bool isVideoObject() const override { return m_videoObject; }
    void showFrame(const DecodedFrame& frame) override {
        if (ownerLives()) m_owner.showStreamFrame(frame);
    }
    void clearImage() override {
        if constexpr (requires(Owner & owner) { owner.clearStreamImage(); }) {
            if (ownerLives()) m_owner.clearStreamImage();
        }
    }
    uint32_t videoFlags() const override {
        if constexpr (requires(const Owner& owner) { owner.streamVideoFlags(); }) {
            return ownerLives() ? m_owner.streamVideoFlags() : 0;
        } else {
            return 0;
        }
    }
    void showPicture(const uint32_t* pixels, int32_t width, int32_t height) override {
        if (ownerLives()) m_owner.showCameraPicture(pixels, width, height);
    }
    bool takesCameraFrames() const override {
        return requires(Owner & owner) {
            owner.showCameraFrame(nullptr, 0, 0, 0);
        };
    }
    void showCameraFrame(const uint8_t* firstRow, int64_t rowStride, int32_t width, int32_t height) override {
        if constexpr (requires(Owner & owner) {
                          owner.showCameraFrame(firstRow, rowStride, width, height);
                      }) {
            if (ownerLives()) m_owner.showCameraFrame(firstRow, rowStride, width, height);
        }
    }
    bool showsStageVideo() const override {
        if constexpr (requires(const Owner& owner) { owner.showsStageVideo(); }) {
            return m_owner.showsStageVideo();
        } else {
            return false;
        }
    }
    std::unique_ptr<NetStreamNativePlayback> createNativePlayback(NetStreamCore& stream) override {
        if constexpr (requires(Owner & owner) { owner.createNativePlayback(stream); }) {
            if (ownerLives()) return m_owner.createNativePlayback(stream);
        }
        return nullptr;
    }
    bool isTextureConsumer() const override {
        if constexpr (requires(const Owner& owner) { owner.texturePlayer(); }) {
            return true;
        } else {
            return false;
        }
    }
    VideoTexturePlayer* texturePlayer() override {
        if constexpr (requires(Owner & owner) { owner.texturePlayer(); }) {
            return ownerLives() ? m_owner.texturePlayer() : nullptr;
        } else {
            return nullptr;
        }
    }
    void nativeTextureStarted() override {
        if constexpr (requires(Owner & owner) { owner.nativeTextureStarted(); }) {
            if (ownerLives()) m_owner.nativeTextureStarted();
        }
    }
    void nativeTextureFrame() override {
        if constexpr (requires(Owner & owner) { owner.nativeTextureFrame(); }) {
            if (ownerLives()) m_owner.nativeTextureFrame();
        }
    }
    void watch(Zunder::GC* gc) { watch(gc, &m_owner); }
    // Passes on only while `life`, a collected object of `gc`, lives.
    void watch(Zunder::GC* gc, const void* life) {
        if (!m_self) m_self = std::make_unique<Zunder::GCWeakHold>(gc, life);
    }
    // Nothing is passed on from now on.
    void stopWatching() { m_self.reset(); }

private:
    bool ownerLives() const { return m_self && m_self->get(); }

    Owner& m_owner;
    const bool m_videoObject;
    std::unique_ptr<Zunder::GCWeakHold> m_self;
};

}  // namespace coreplayer
