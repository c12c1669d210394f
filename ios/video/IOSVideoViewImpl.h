#pragma once
// The native objects of one stage video plane: the video view, the playback controller
// whose view it is, and the stage view's controller (borrowed, set by the plane's
// attach). Tearing the record down lets the view and the controller go.

#include <memory>

#include "ios/video/CTVideoView.h"
#include "ios/video/CTVideoViewController.h"

namespace ios {

class CTStageViewController;

struct IOSVideoViewImpl {
    ~IOSVideoViewImpl() {
        view.reset();
        controller.reset();
        stageViewController = nullptr;
    }

    std::shared_ptr<CTVideoView> view;
    std::shared_ptr<CTVideoViewController> controller;
    CTStageViewController* stageViewController = nullptr;
};

}  // namespace ios
