#pragma once
// The soft keyboard: it shows while a text control is first responder and posts, on the
// default notification centre with no object, "UIKeyboardWillShowNotification" and
// "UIKeyboardDidShowNotification" when a control takes it (again for a control that takes
// over from another), and "UIKeyboardWillHideNotification" and
// "UIKeyboardDidHideNotification" when the last one lets it go. Each carries its end
// frame in screen points under `kFrameEndUserInfoKey`: the keyboard's height (216 points
// to begin with, settable) along the bottom of the main screen. Main thread only.

#include <optional>

#include "host/coregraphics/CGGeometry.h"
#include "host/foundation/NSNotificationCenter.h"

namespace host {

class UIKeyboard {
public:
    static constexpr const char* kWillShowNotification = "UIKeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "UIKeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "UIKeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "UIKeyboardDidHideNotification";
    static constexpr const char* kFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

    static UIKeyboard& shared();

    bool isVisible() const { return m_visible; }
    double height() const { return m_height; }
    void setHeight(double height) { m_height = height; }
    // Where the keyboard ends up when shown, in screen points.
    CGRect shownFrame() const;

    // Called by the text controls.
    void show();
    void announceHide();
    void finishHide();

    // The end frame a keyboard notification carries, if any.
    static std::optional<CGRect> frameEnd(const NSNotification& notification);

private:
    void post(const char* name);

    bool m_visible = false;
    bool m_hiding = false;
    double m_height = 216;
};

}  // namespace host
