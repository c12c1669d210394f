#pragma once
// A virtual X server (Xvfb) of a test's own, for the tests that drive desktop windows
// with synthetic pointer input; no name when Xvfb is not installed or does not start.

#include <cstdlib>
#include <string>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host::testing {

// A virtual X server of this test's own, on the display number it picks, with one
// screen of `screen` (WIDTHxHEIGHTxDEPTH).
class VirtualDisplay {
public:
    explicit VirtualDisplay(const char* screen = "320x240x24") {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        m_server = fork();
        if (m_server == 0) {
            close(pipeEnds[0]);
            const std::string fd = std::to_string(pipeEnds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
                  "tcp", "-nolisten", "unix", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        // The server writes its number and then a newline, and ends when it cannot write
        // the newline: the pipe stays open until the line is whole.
        std::string line;
        pollfd ready{pipeEnds[0], POLLIN, 0};
        char byte = 0;
        while (m_server > 0 && line.find('\n') == std::string::npos && poll(&ready, 1, 20'000) == 1 &&
               read(pipeEnds[0], &byte, 1) == 1)
            line += byte;
        if (line.find('\n') != std::string::npos) m_name = ":" + std::to_string(std::atoi(line.c_str()));
        close(pipeEnds[0]);
    }
    ~VirtualDisplay() {
        if (m_server <= 0) return;
        kill(m_server, SIGTERM);
        waitpid(m_server, nullptr, 0);
    }
    const std::string& name() const { return m_name; }

private:
    pid_t m_server = -1;
    std::string m_name;
};

}  // namespace host::testing
