#pragma once
// The wait for a debugger that connects to the player: a listening TCP socket on the
// given host and port, and an alert that counts down the seconds left while the current
// run loop runs, a second at a time. Each tick of the one-second timer polls the
// non-blocking socket once; a connection, Cancel or the end of the time ends the wait.
// Listening that fails shows `ListenErrorAlert`; a time that runs out with nothing
// accepted shows `NotConnectedErrorAlert`. One object serves one wait; the accepted
// descriptor belongs to the caller. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/uikit/UIAlertView.h"
#include "net/sockets/ListenSocket.h"

namespace host {
class NSTimer;
}  // namespace host

namespace ios {

class RemoteDebuggingAlert final : public host::UIAlertViewDelegate {
public:
    static constexpr int64_t kDefaultPort = 7936;
    static constexpr int64_t kWaitSeconds = 60;

    // Stores the host (none: any address) and the port (0: 7936).
    RemoteDebuggingAlert& setHost_andPort(std::optional<std::string> host, int64_t port);
    // The accepted descriptor, or -1.
    int acceptConnectionOrTimeOut();

    // The steps of the wait.
    void createSocket_andPort(const std::optional<std::string>& host, int64_t port);
    void showProgressAlert();
    void moveProgressBar();
    void setLabelWithText(const std::string& text);
    void alertView_clickedButtonAtIndex(host::UIAlertView& alert, int64_t index) override;

    int64_t port() const { return m_port; }
    int64_t timeOut() const { return m_timeOut; }
    bool listening() const { return m_socket.fd() >= 0; }

private:
    void endWait();

    std::shared_ptr<host::UIAlertView> m_alertView;
    std::shared_ptr<host::NSTimer> m_timer;
    bool m_buttonClicked = false;
    std::optional<std::string> m_host;
    int64_t m_port = kDefaultPort;
    int64_t m_timeOut = kWaitSeconds;
    net::ListenSocket m_socket;
    int m_acceptSocket = -1;
};

}  // namespace ios
