/*
 * Waits until one of several descriptors can be read. Items are chained through their own next
 * pointers; wait polls their descriptors and returns the number of the first ready one, or 0 on a
 * timeout or an error. SocketWakeupPipe::wake writes a byte that its onReady takes out again.
 */
#include "net/sockets/SocketWaitSet.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "net/sockets/TcpSocket.h"
#include "net/sockets/UdpSocket.h"

namespace net {

SocketWakeupPipe::SocketWakeupPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    m_readFd = ends[0];
    m_writeFd = ends[1];
}

SocketWakeupPipe::~SocketWakeupPipe() {
    if (m_readFd >= 0) ::close(m_readFd);
    if (m_writeFd >= 0) ::close(m_writeFd);
}

bool SocketWakeupPipe::onReady() {
    char byte;
    // One byte is taken per call, so two wakes give two ready reports.
    return ::read(m_readFd, &byte, 1) == 1;
}

void SocketWakeupPipe::wake() {
    const char zero = 0;
    if (m_writeFd >= 0) (void)!::write(m_writeFd, &zero, 1);
}

void SocketWaitItem::setSocket(const TcpSocket* socket) {
    m_tcp = socket;
    m_udp = nullptr;
}

void SocketWaitItem::setSocket(const UdpSocket* socket) {
    m_udp = socket;
    m_tcp = nullptr;
}

int SocketWaitItem::watchedFd() const {
    if (m_tcp) return m_tcp->fd();
    if (m_udp) return m_udp->fd();
    return -1;
}

void SocketWaitSet::add(SocketWaitable& item) {
    // The last added comes first, and the link lives in the item, so an item can be in one set at
    // a time.
    item.next = head;
    head = &item;
}

uint32_t SocketWaitSet::wait(uint32_t timeoutMs, bool& error) {
    error = false;
    std::vector<pollfd> watched;
    std::vector<SocketWaitable*> items;
    uint32_t number = 0;
    for (SocketWaitable* item = head; item; item = item->next) {
        int fd = item->watchedFd();
        if (fd < 0) continue;
        // Items without a descriptor get no number: with C, B, A in the list and B unset, C is 1
        // and A is 2.
        item->index = ++number;
        watched.push_back({fd, POLLIN, 0});
        items.push_back(item);
    }
    int ready;
    do {
        // A timeout above INT_MAX turns negative, which poll takes as waiting without end; after a
        // signal the full time starts again.
        ready = ::poll(watched.data(), watched.size(), int(timeoutMs));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        error = true;
        return 0;
    }
    if (ready == 0) return 0;
    for (size_t i = 0; i < watched.size(); ++i) {
        if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        // A false from onReady ends the search and is reported as an error below.
        if (!items[i]->onReady()) break;
        return items[i]->index;
    }
    error = true;
    return 0;
}

}  // namespace net
