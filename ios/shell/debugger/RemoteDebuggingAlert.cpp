#include "ios/shell/debugger/RemoteDebuggingAlert.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <utility>

#include "host/foundation/NSTimer.h"
#include "host/foundation/RunLoop.h"
#include "ios/shell/debugger/ListenErrorAlert.h"
#include "ios/shell/debugger/NotConnectedErrorAlert.h"
#include "net/sockets/SocketResolve.h"

namespace ios {

namespace {

constexpr double kTickSeconds = 1.0;

std::string waitingMessage(int64_t secondsLeft) {
    return "The Hesk application is waiting for the debugger to make a connection. This may take upto " +
           std::to_string(secondsLeft) + " seconds.";
}

}  // namespace

RemoteDebuggingAlert& RemoteDebuggingAlert::setHost_andPort(std::optional<std::string> host, int64_t port) {
    m_host = std::move(host);
    m_port = port == 0 ? kDefaultPort : port;
    m_timeOut = kWaitSeconds;
    m_timer.reset();
    m_socket.close();
    m_acceptSocket = -1;
    m_buttonClicked = false;
    return *this;
}

int RemoteDebuggingAlert::acceptConnectionOrTimeOut() {
    createSocket_andPort(m_host, m_port);
    if (!listening()) {
        ListenErrorAlert().showListenErrorAlert(m_port);
        return -1;
    }
    showProgressAlert();
    if (m_timeOut == 0 && m_acceptSocket < 0) NotConnectedErrorAlert().showNotConnectedAlert();
    return m_acceptSocket;
}

// Passive and numeric: the host is an address, never a name to look up; without one
// the socket listens on any address.
void RemoteDebuggingAlert::createSocket_andPort(const std::optional<std::string>& host, int64_t port) {
    net::AddrInfoList addresses;
    const std::string service = std::to_string(port);
    const addrinfo* entry =
        addresses.resolve(host ? host->c_str() : nullptr, service.c_str(), AI_PASSIVE | AI_NUMERICHOST,
                          AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP);
    if (!entry || !m_socket.bind(*entry)) return;
    const int flags = fcntl(m_socket.fd(), F_GETFL, 0);
    if (fcntl(m_socket.fd(), F_SETFL, flags < 0 ? O_NONBLOCK : flags | O_NONBLOCK) != 0 ||
        !m_socket.listen(1))
        m_socket.close();
}

void RemoteDebuggingAlert::showProgressAlert() {
    m_alertView =
        std::make_shared<host::UIAlertView>("Quarn Hesk: Waiting for Connection", "\n", this, "Cancel");
    setLabelWithText(waitingMessage(m_timeOut));
    m_alertView->show();
    m_timer = host::NSTimer::scheduledTimerWithTimeInterval_repeats_block(
        kTickSeconds, true, [this](host::NSTimer&) { moveProgressBar(); });
    if (!m_buttonClicked)
        while (m_timer->isValid() && !m_buttonClicked)
            host::RunLoop::current()->runUntil(host::RunLoop::now() + kTickSeconds);
    m_alertView.reset();
}

void RemoteDebuggingAlert::moveProgressBar() {
    if (m_timeOut-- <= 1) {
        m_timeOut = std::max<int64_t>(m_timeOut, 0);
        endWait();
        return;
    }
    setLabelWithText(waitingMessage(m_timeOut));
    if (!listening()) {
        endWait();
        return;
    }
    // Non-blocking: no pending connection answers at once, and the wait goes on.
    const int accepted = m_socket.accept();
    if (accepted < 0) return;
    m_acceptSocket = accepted;
    endWait();
}

// The run-loop step in progress ends too, so the wait returns at the tick that ended it.
void RemoteDebuggingAlert::endWait() {
    if (m_alertView) m_alertView->dismissWithClickedButtonIndex(-1, true);
    if (m_timer) m_timer->invalidate();
    m_socket.close();
    host::RunLoop::current()->stop();
}

void RemoteDebuggingAlert::setLabelWithText(const std::string& text) {
    if (m_alertView) m_alertView->setMessage(text);
}

void RemoteDebuggingAlert::alertView_clickedButtonAtIndex(host::UIAlertView&, int64_t) {
    m_buttonClicked = true;
    if (m_timer) m_timer->invalidate();
    m_socket.close();
    host::RunLoop::current()->stop();
}

}  // namespace ios
