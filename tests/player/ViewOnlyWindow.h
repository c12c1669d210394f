#pragma once
// A window that only holds its stage view: every platform operation does nothing but
// opening, which keeps the options it was opened with; it is always open and active, and
// a close request is always granted.

#include <cstdint>

#include "base/geom/SRECT.h"
#include "player/view/Window.h"

namespace playertest {

class ViewOnlyWindow final : public coreplayer::Window {
public:
    using Window::Window;
    void open(const coreplayer::WindowInitOptions* options) override {
        opened = true;
        if (options) copyOptionsFrom(*options);
    }
    void close() override {}
    void activate() override {}
    bool isActive() override { return true; }
    bool isClosed() override { return false; }
    void bringToFront() override {}
    void getBounds(Zunder::SRECT*) override {}
    void setBounds(const Zunder::SRECT&) override {}
    void setSize(int32_t, int32_t) override {}
    bool askToClose() override { return true; }
    void closeNow() override {}
    bool opened = false;
};

}  // namespace playertest
