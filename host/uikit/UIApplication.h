#pragma once
// The application object, as far as the shell reads it: the status bar's interface
// orientation (1 portrait, 2 upside down, 3 landscape right, 4 landscape left), which
// the headless run or a test sets, starting in portrait.

#include <atomic>
#include <cstdint>

namespace host {

class UIApplication {
public:
    static UIApplication& sharedApplication();

    int64_t statusBarOrientation() const { return m_statusBarOrientation.load(); }
    void setStatusBarOrientation(int64_t orientation) { m_statusBarOrientation.store(orientation); }

private:
    std::atomic<int64_t> m_statusBarOrientation{1};
};

}  // namespace host
