#pragma once
// Alerts. Nobody answers one by itself here: every alert shown is recorded (title,
// message and button titles, in the order shown) for the headless run's log and for
// tests, which take them. An alert object that is shown also stays visible until it is
// dismissed; a test answers it as the user would (`clickButtonAtIndex`: the delegate
// hears of the click, then of the dismissal). Main thread only, except the record.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

class UIAlertView;
class UITextField;

struct ShownAlert {
    std::string title, message;
    std::vector<std::string> buttonTitles;
    bool operator==(const ShownAlert&) const = default;
};

// Every notice defaults to nothing.
class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertView_clickedButtonAtIndex(UIAlertView&, int64_t /*index*/) {}
    virtual void alertView_didDismissWithButtonIndex(UIAlertView&, int64_t /*index*/) {}
};

class UIAlertView : public std::enable_shared_from_this<UIAlertView> {
public:
    enum Style : int64_t { kDefaultStyle = 0, kSecureTextInput = 1, kPlainTextInput = 2 };

    // The cancel button, when given, is button 0; the other buttons follow in order. The
    // delegate is held weakly: it outlives the alert's visible time.
    UIAlertView(std::string title, std::string message, UIAlertViewDelegate* delegate,
                std::optional<std::string> cancelButtonTitle,
                std::vector<std::string> otherButtonTitles = {});
    ~UIAlertView();
    UIAlertView(const UIAlertView&) = delete;
    UIAlertView& operator=(const UIAlertView&) = delete;

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }
    int64_t addButtonWithTitle(std::string title);
    int64_t numberOfButtons() const { return int64_t(m_buttonTitles.size()); }
    std::string buttonTitleAtIndex(int64_t index) const;
    int64_t cancelButtonIndex() const { return m_cancelButtonIndex; }
    Style alertViewStyle() const { return m_style; }
    // A text input style gives the alert its text field 0.
    void setAlertViewStyle(Style style);
    UITextField* textFieldAtIndex(int64_t index) const;

    // Records the alert and makes it visible.
    void show();
    bool isVisible() const { return m_visible; }
    // Hides the alert; the delegate hears of the dismissal with `index` (-1: none).
    void dismissWithClickedButtonIndex(int64_t index, bool animated);
    // The user presses button `index`: the delegate hears of the click, then the alert
    // is dismissed with it. Nothing happens to an alert that is not visible.
    void clickButtonAtIndex(int64_t index);

    // The alerts shown and not dismissed yet, oldest first.
    static std::vector<std::shared_ptr<UIAlertView>> visibleAlerts();

    // Records an alert that nobody answers.
    static void show(ShownAlert alert);
    static std::vector<ShownAlert> takeShownAlerts();

private:
    std::string m_title;
    std::string m_message;
    UIAlertViewDelegate* m_delegate;
    std::vector<std::string> m_buttonTitles;
    int64_t m_cancelButtonIndex = -1;
    Style m_style = kDefaultStyle;
    std::unique_ptr<UITextField> m_textField;
    bool m_visible = false;
};

}  // namespace host
