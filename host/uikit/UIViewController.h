#pragma once
// A view controller: it owns its view, made on the first ask by `loadView` (a plain
// view of the key window's bounds unless a subclass makes another) and followed by
// `viewDidLoad`. The rotation answers are the platform's: a controller rotates, to
// every orientation on a pad and to all but upside down elsewhere. Main thread only.

#include <cstdint>
#include <memory>

#include "host/uikit/UIView.h"

namespace host {

// Interface orientations as a mask: bit N stands for orientation N (1 portrait, 2 upside
// down, 3 landscape right, 4 landscape left).
enum UIInterfaceOrientationMask : uint64_t {
    UIInterfaceOrientationMaskPortrait = 1 << 1,
    UIInterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    UIInterfaceOrientationMaskLandscapeRight = 1 << 3,
    UIInterfaceOrientationMaskLandscapeLeft = 1 << 4,
    UIInterfaceOrientationMaskAll = 0x1E,
    UIInterfaceOrientationMaskAllButUpsideDown = 0x1A,
};

class UIViewController : public std::enable_shared_from_this<UIViewController> {
public:
    UIViewController() = default;
    virtual ~UIViewController() = default;
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // Loads the view first when there is none.
    const std::shared_ptr<UIView>& view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<UIView> view) { m_view = std::move(view); }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual bool shouldAutorotate();
    virtual uint64_t supportedInterfaceOrientations();

private:
    std::shared_ptr<UIView> m_view;
};

}  // namespace host
