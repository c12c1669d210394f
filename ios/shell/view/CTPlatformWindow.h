#pragma once
// The engine's platform window of a NativeWindow over the player's window: the initial
// NativeWindow of the main display list stands for the window the player made when its
// stage view was attached. The maker installed with
// `CTComponentFactory::setPlatformWindowMaker` attaches the standalone view
// controller's stage view to the runtime host's player on first use and answers that
// window; a NativeWindow of any other display list gets none. Main thread only.

#include <string>

#include "base/memory/GCMember.h"
#include "ios/shell/player/CTComponentFactory.h"
#include "player/view/PlatformWindow.h"

namespace ios {

class CTWindow;

class CTPlatformWindow final : public coreplayer::PlatformWindow {
public:
    explicit CTPlatformWindow(CTWindow* window);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The maker the shell installs.
    static CTComponentFactory::PlatformWindowMaker maker();

    void activate() override;
    bool isActive() override;
    // The phone's window shows no title.
    void setTitle(const std::u16string& /*title*/) override {}
    bool isClosed() override;
    // The phone's window never moves.
    void setReportsMoves(bool /*reports*/) override {}

    CTWindow* window() const { return m_window.get(); }

private:
    Zunder::RCMember<CTWindow> m_window;
};

}  // namespace ios
