#pragma once
// A window: the root view of the screen's views. One window is the key window, made so
// by `makeKeyAndVisible` and held weakly, so the key window is gone when its last owner
// lets it go. Main thread only.

#include <memory>

#include "host/uikit/UIView.h"

namespace host {

class UIWindow : public UIView {
public:
    using UIView::UIView;

    // The key window, or null (a message to it answers zero values).
    static std::shared_ptr<UIWindow> keyWindow();
    void makeKeyAndVisible();
};

}  // namespace host
