#pragma once
// Helpers for tests of engine threads: a recorder of life-events lines that a test can
// wait on, and a gate that holds a thread until the test opens it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/threads/LifeEventsLog.h"

namespace Zunder {

class RecordedLifeEvents : public LifeEventsLog {
public:
    RecordedLifeEvents() { setLifeEventsLog(this); }
    ~RecordedLifeEvents() override { setLifeEventsLog(nullptr); }

    void writeLine(const char* line) override {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(line);
        m_changed.notify_all();
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // Waits (in real time, at most 10 s) until a line starting with `prefix` is written.
    bool waitForLineStartingWith(const std::string& prefix) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const std::string& line : m_lines)
                if (line.rfind(prefix, 0) == 0) return true;
            return false;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// Closed until `open`; `waitUntilOpen` blocks in real time, without the engine's clock.
class Gate {
public:
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void waitUntilOpen() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open; });
    }
    bool isOpen() {
        std::lock_guard lock(m_mutex);
        return m_open;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

}  // namespace Zunder
