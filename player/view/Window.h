#pragma once
// The engine's window: the options it was opened with (its first base), the player it
// belongs to, its content view and the script window bound to it. The platform supplies
// every operation but the bounds setters, which move or size the rectangle the platform
// answers and hand it back through `setBounds`.
//
// A window names its view and its script window through barriered members; `player`
// is the platform player, never collected. `closeCallback` runs once, when the window
// has closed. `activationEventsEnabled` decides whether an activation change reaches
// the script window.

#include <cstdint>
#include <optional>

#include "base/geom/SRECT.h"
#include "base/memory/GCMember.h"
#include "player/view/WindowInitOptions.h"

namespace Quenvar {
class WindowObject;
}

namespace coreplayer {

class CorePlayer;
class View;

class Window : public WindowInitOptions {
public:
    using CloseCallback = void (*)(Window* window);

    Window(CorePlayer* player, View* view, CloseCallback closeCallback);
    ~Window() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Opens the window; null options keep the initial values.
    virtual void open(const WindowInitOptions* options) = 0;
    virtual void close() = 0;
    virtual void activate() = 0;
    virtual bool isActive() = 0;
    virtual bool isClosed() = 0;
    virtual void bringToFront() = 0;
    // SRECT order: xmin, xmax, ymin, ymax.
    virtual void getBounds(Zunder::SRECT* bounds) = 0;
    virtual void setBounds(const Zunder::SRECT& bounds) = 0;
    virtual void setSize(int32_t width, int32_t height) = 0;
    virtual void setX(int32_t x);
    virtual void setY(int32_t y);
    virtual void setWidth(int32_t width);
    virtual void setHeight(int32_t height);
    // Tells the script window of the change when activation events are enabled, then the
    // platform's hook.
    virtual void activationChanged(bool active);
    virtual void onActivationChanged(bool /*active*/) {}
    // True when nobody kept the window open.
    virtual bool askToClose() = 0;
    virtual void closeNow() = 0;

    void setWindowObject(Quenvar::WindowObject* object);

    CorePlayer* player = nullptr;
    Zunder::RCMember<View> view;
    Zunder::RCMember<Quenvar::WindowObject> windowObject;
    CloseCallback closeCallback = nullptr;
    int32_t state = 0;
    bool visible = true;
    bool activationEventsEnabled = true;
    // gcTrace names view and windowObject.

private:
    // Moves the lower edge of one axis to `newMin` when given and gives the axis `size`
    // (its present one when not given), through setBounds.
    void setEdges(int32_t Zunder::SRECT::*min, int32_t Zunder::SRECT::*max, std::optional<int32_t> newMin,
                  std::optional<int32_t> size);
};

}  // namespace coreplayer
