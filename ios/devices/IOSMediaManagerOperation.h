#pragma once
// The camera-roll operation of this platform: photo-library access through the assets
// library, saves to the saved-photos album (ios/devices/ImageSaveRequest.h) and picks
// through the picker controller (ios/devices/browseImageViewController.h), which it
// keeps while it lives. Only one picker is open in the process at a time: a browse
// while one is open fails with 2041 "Only one file browsing session may be performed
// at a time.", told to its own target only.
//
// A permission answer reaches the main queue and then the operation through its id, so
// an answer for an operation that is gone finds nothing; once told, the operation is
// cancelled and the registry lets it go.
//
// A player that shuts down stops its operations: an open picker is closed and a save in
// flight forgets the operation, both without a report, so the shutdown does not wait
// for the user or the album.

#include <memory>

#include "api/media/MediaManagerOperation.h"

namespace ios {

class ImageSaveRequest;
class browseImageViewController;

class IOSMediaManagerOperation final : public coreplayer::MediaManagerOperation {
public:
    static constexpr int32_t kPopoverMinWidth = 320;
    static constexpr int32_t kPopoverMaxWidth = 600;

    IOSMediaManagerOperation(coreplayer::CorePlayer& player, Zunder::ASyncManager& registry,
                             Zunder::NetworkASyncPlayer* messages = nullptr);
    // Releases the controller, then the target.
    ~IOSMediaManagerOperation() override;

    void requestPermission(Quenvar::ScriptObject* target, PermissionCallback callback) override;
    void saveBitmap(render::Canvas* canvas) override;
    void browse() override;
    void browseWithOptions(const Zunder::SRECT& origin, double width, double height) override;
    void stop() override;

    const std::shared_ptr<browseImageViewController>& controller() const { return m_controller; }

private:
    // False, having reported 2041, while another picker is open.
    bool openController();

    std::shared_ptr<browseImageViewController> m_controller;
    std::weak_ptr<ImageSaveRequest> m_saveRequest;
};

}  // namespace ios
