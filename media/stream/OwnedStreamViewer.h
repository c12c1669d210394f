#pragma once
// The viewer a collected object (a video texture, a stage video) hands a video source:
// it passes the source's stream frames and camera pictures on to its owner, but only
// while the owner lives. The source keeps the viewer until the owner's destructor
// detaches it, so a dead owner whose destructor has yet to run is left alone; the weak
// handle exists from `watch` on, and before it nothing is passed on.
//
// The owner has `showStreamFrame(const DecodedFrame&)` and
// `showCameraPicture(const uint32_t* words, int32_t width, int32_t height)`.

#include <cstdint>
#include <memory>

#include "base/memory/GCWeakHold.h"
#include "media/stream/VideoSource.h"

namespace coreplayer {

template <class Owner>
class OwnedStreamViewer final : public StreamViewer {
public:
    explicit OwnedStreamViewer(Owner& owner) : m_owner(owner) {}
    bool isVideoObject() const override { return false; }
    void showFrame(const DecodedFrame& frame) override {
        if (ownerLives()) m_owner.showStreamFrame(frame);
    }
    void clearImage() override {}
    void showPicture(const uint32_t* pixels, int32_t width, int32_t height) override {
        if (ownerLives()) m_owner.showCameraPicture(pixels, width, height);
    }
    void watch(Zunder::GC* gc) {
        if (!m_self) m_self = std::make_unique<Zunder::GCWeakHold>(gc, &m_owner);
    }

private:
    bool ownerLives() const { return m_self && m_self->get(); }

    Owner& m_owner;
    std::unique_ptr<Zunder::GCWeakHold> m_self;
};

}  // namespace coreplayer
