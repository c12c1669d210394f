#pragma once
// The one door to the X display: a desktop window that shows presented frames and
// reports what button 1 of the pointer does in it. Nothing outside this class includes
// the X headers. Sizes and pointer coordinates are the frames' pixels: a frame larger
// than the display is shown reduced, each window pixel the mean of 2 by 2 frame pixels
// (or 3 by 3, ...), and the pointer's place in the window is scaled back to the frame's.
//
// A link exists only when the display opened and offered a true-colour visual; `open`
// says why not otherwise, and returns once the window is on screen. A shown frame is
// kept and shown again whenever the window is exposed (mapped again, uncovered or
// resized), so a frame shown while it was off screen appears once it is back; pixels
// beyond the window are cut off and a frame smaller than the window leaves the rest as
// it was. The window is closed once the desktop asks it to close (its close button) or
// it was destroyed; it then shows nothing and reports no more events. X protocol errors are recorded, never
// fatal: the window is a convenience of the desktop run, not something the engine depends on.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/eagl/PresentedFrame.h"

namespace host {

class X11WindowLink {
public:
    enum class PixelOrder { RGBA, BGRA };
    enum class PointerPhase { Pressed, Moved, Released };
    using PointerHandler = std::function<void(PointerPhase phase, int32_t x, int32_t y)>;

    // A window for frames of `width` by `height` pixels on the display named, or the one
    // DISPLAY names when `displayName` is empty. Null with `failure` set when there is none.
    static std::unique_ptr<X11WindowLink> open(int32_t width, int32_t height, const std::string& title,
                                               const std::string& displayName, std::string& failure);
    ~X11WindowLink();
    X11WindowLink(const X11WindowLink&) = delete;
    X11WindowLink& operator=(const X11WindowLink&) = delete;

    // The most frame pixels a window pixel takes along each side.
    static constexpr int32_t kMostReduction = 8;

    // The window's size now, in its own pixels, as it was last resized.
    int32_t width() const;
    int32_t height() const;
    // The frame pixels a window pixel takes along each side: 1 when frames fit the display.
    int32_t reduction() const;
    bool isClosed() const;
    // Rows top first, `stride` bytes apart; reduced as the window is.
    void show(const uint8_t* pixels, int32_t width, int32_t height, size_t stride, PixelOrder order);
    void show(const PresentedFrame& frame);
    // Handles the events the display has sent so far: exposures redraw, resizes and the
    // close are noted, button 1's press, motion while held and release go to `handler`.
    // Events that arrive while it runs are left for the next call. Answers how many went
    // to the handler.
    int32_t processEvents(const PointerHandler& handler);
    // What the window shows now, read back from the display (alpha 255).
    PresentedFrame readBack();
    // The window's identifier on its display, for tools that address it.
    uint64_t windowId() const;

private:
    struct Connection;
    explicit X11WindowLink(std::unique_ptr<Connection> connection);
    void putShownFrame();

    std::unique_ptr<Connection> m_connection;
};

}  // namespace host
