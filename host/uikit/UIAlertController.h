#pragma once
// Alert controllers with actions. Nobody answers one here: a presented controller is
// kept (title, message, actions, text fields) until a test or the headless run takes it
// and chooses an action, which runs that action's handler once.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

class UIAlertController {
public:
    enum ActionStyle { kDefault = 0, kCancel = 1, kDestructive = 2 };
    struct Action {
        std::string title;
        ActionStyle style = kDefault;
        std::function<void(UIAlertController&)> handler;
    };

    UIAlertController(std::string title, std::string message)
        : m_title(std::move(title)), m_message(std::move(message)) {}

    static void present(const std::shared_ptr<UIAlertController>& controller);
    static std::vector<std::shared_ptr<UIAlertController>> takePresented();

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    void addAction(Action action) { m_actions.push_back(std::move(action)); }
    const std::vector<Action>& actions() const { return m_actions; }
    // A text field preset to `text`; its text is what the user leaves in it.
    void addTextField(std::string text) { m_textFields.push_back(std::move(text)); }
    std::vector<std::string>& textFields() { return m_textFields; }
    // Runs the handler of the action at `index`; a second choice does nothing.
    void choose(size_t index);

private:
    std::string m_title;
    std::string m_message;
    std::vector<Action> m_actions;
    std::vector<std::string> m_textFields;
    bool m_chosen = false;
};

}  // namespace host
