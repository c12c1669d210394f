#pragma once
// Waiting on a loopback peer in the socket tests. The bounds only guard against a hang:
// a test that works never comes near them.

#include <poll.h>

#include <chrono>
#include <thread>

#include "net/sockets/ListenSocket.h"

namespace testsupport {

// Runs `step` every 2 ms until `done` holds; false when 60 s passed first.
template <typename Step, typename Done>
bool repeatUntil(Step step, Done done) {
    using namespace std::chrono_literals;
    for (auto limit = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < limit;) {
        step();
        if (done()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// The listener's next connection, or -1 when none comes within 60 s.
inline int acceptWithin(net::ListenSocket& listener) {
    pollfd waiting{listener.fd(), POLLIN, 0};
    return ::poll(&waiting, 1, 60000) == 1 ? listener.accept() : -1;
}

}  // namespace testsupport
