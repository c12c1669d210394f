#pragma once
// The platform window of a player: it attaches the player to the application's window,
// hands the stage view to the player, takes the launch screen off and closes.
//
// A window is open from `open` until `closeNow`; `closing` holds between a close
// request and the deferred close, and `closed` is final. A close request is deferred to
// a later turn of the run loop through `idleClose`, except while the system ends the
// process, when no later turn comes; the deferred close announces a "closing" nobody
// can cancel, then closes now: `closed`, "close", the close callback, a full collection. The destructor
// detaches `idleClose`, so a deferred close that runs after the window has gone does nothing. Closed or
// closing windows neither activate nor come to the front. Main thread only.

#include <cstdint>
#include <memory>

#include "player/view/Window.h"

namespace host {
class UIWindow;
}

namespace ios {

class CTPlayer;
class CTWindow;

// Closes its window on a later turn of the run loop; it does not own the window.
class WindowIdleClose {
public:
    explicit WindowIdleClose(CTWindow* window) : m_window(window) {}
    void setWindow(CTWindow* window) { m_window = window; }
    CTWindow* window() const { return m_window; }
    void close();

private:
    CTWindow* m_window;
};

class CTWindow final : public coreplayer::Window {
public:
    // Writes the launch stamps to the startup log when the player is its own root.
    CTWindow(CTPlayer* player, coreplayer::View* view, CloseCallback closeCallback);
    ~CTWindow() override;
    static CTWindow* create(CTPlayer* player, coreplayer::View* view, CloseCallback closeCallback = nullptr);
    static constexpr int kStartupLog = 3;

    void open(const coreplayer::WindowInitOptions* options) override;
    void close() override;
    void activate() override;
    bool isActive() override;
    bool isClosed() override { return closed; }
    void bringToFront() override;
    void getBounds(Zunder::SRECT* bounds) override;
    void setBounds(const Zunder::SRECT& /*bounds*/) override {}
    void setSize(int32_t width, int32_t height) override;
    bool askToClose() override;
    void closeNow() override;
    void applicationActivated();
    void applicationDeactivated();
    void setActivationSuppressed(bool suppressed) { activationSuppressed = suppressed; }
    bool isClosing() const { return closing; }
    CTPlayer* platformPlayer() const;

    std::shared_ptr<host::UIWindow> uiWindow;
    bool closed = false;
    bool closing = false;
    std::shared_ptr<WindowIdleClose> idleClose;
    bool activationSuppressed = false;
};

}  // namespace ios
