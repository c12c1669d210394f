/*
 * Opens an X window, draws frames into it and turns its event queue into pointer callbacks. A
 * frame is first averaged down by the link's reduction into a kept RGBA copy, and that copy is
 * converted to the visual's pixel layout and sent to the server, both when it is shown and again
 * on exposure. The display, window and kept frame live in one Connection, which releases them in
 * order. The reduction is fixed at opening, while the window's size follows resize events.
 */
#include "host/uikit/X11WindowLink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace host {

namespace {

// The default handler ends the process; a failed request here only loses a picture.
int recordProtocolError(Display* /*display*/, XErrorEvent* /*error*/) {
    // Xlib ignores the value; what matters is that the handler returns, so the process goes on.
    return 0;
}

// The bit position of a visual's colour mask and its width, to place an 8-bit channel.
struct ChannelPlace {
    int shift = 0;
    int bits = 0;
    // The first loop counts the zeros below the mask and the second its run of ones: 0xF800 gives
    // shift 11 and 5 bits. A zero mask skips both loops and leaves 0 and 0.
    explicit ChannelPlace(unsigned long mask) {
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
    }
    // A channel narrower than 8 bits keeps only its top bits: with shift 11 and 5 bits, 200
    // becomes 200 >> 3 = 25, placed as 25 << 11 = 51200. A wider channel is moved up so that its
    // top bits are filled.
    unsigned long place(uint8_t channel) const {
        return bits >= 8 ? (unsigned long)channel << (shift + bits - 8)
                         : (unsigned long)(channel >> (8 - bits)) << shift;
    }
    // The reverse of place, without the bits that were dropped: from 5 bits, 25 comes back as 200,
    // and so would an original 207.
    uint8_t take(unsigned long pixel) const {
        const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
        return bits >= 8 ? uint8_t(value >> (bits - 8)) : uint8_t(value << (8 - bits));
    }
};

}  // namespace

// All handles start at zero or null and the destructor tests each one, so open can return early at
// any step and still release exactly what it had made.
struct X11WindowLink::Connection {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    int32_t width = 0, height = 0;
    int32_t reduction = 1;  // frame pixels a window pixel takes, along each side
    PresentedFrame shown;   // RGBA at the window's pixels, kept for exposures
    Atom protocols = 0, deleteWindow = 0;
    bool closed = false;

    ~Connection() {
        if (!display) return;
        if (gc) XFreeGC(display, gc);
        // The window is zero here if the server already reported it destroyed, so it is not
        // destroyed twice. The display is closed last because the other two calls need it.
        if (window) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

std::unique_ptr<X11WindowLink> X11WindowLink::open(int32_t width, int32_t height, const std::string& title,
                                                   const std::string& displayName, std::string& failure) {
    const char* name = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    if (!name || !*name) {
        failure = "no display: DISPLAY is not set";
        return nullptr;
    }
    // Xlib keeps one error handler for the whole process, so this applies to every display
    // connection in it, not just this one.
    XSetErrorHandler(recordProtocolError);
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(name);
    if (!connection->display) {
        failure = std::string("no display: cannot open display ") + name;
        return nullptr;
    }
    Display* display = connection->display;
    const int screen = DefaultScreen(display);
    XVisualInfo wanted{};
    // XCreateSimpleWindow takes its visual from the root window, so the images sent later must
    // match the default visual. True colour is needed because pixels are built directly from the
    // colour masks, with no colour map lookup.
    if (!XMatchVisualInfo(display, screen, DefaultDepth(display, screen), TrueColor, &wanted) ||
        wanted.visual != DefaultVisual(display, screen)) {
        failure = std::string("no display: display ") + name + " has no true-colour default visual";
        return nullptr;
    }
    connection->visual = wanted.visual;
    connection->depth = wanted.depth;
    // Frames larger than the display are shown halved, or a third, ... until they fit.
    const int32_t displayWidth = DisplayWidth(display, screen),
                  displayHeight = DisplayHeight(display, screen);
    // A 2048 by 1536 frame on a 1280 by 800 display fails at 1 and fits at 2, as 1024 by 768. The
    // search stops at kMostReduction even if the frame is still too large.
    while (connection->reduction < kMostReduction &&
           (width / connection->reduction > displayWidth || height / connection->reduction > displayHeight))
        ++connection->reduction;
    // X rejects a window with a zero side, so a tiny or empty request still gets one pixel.
    width = std::max(1, width / connection->reduction);
    height = std::max(1, height / connection->reduction);
    connection->width = width;
    connection->height = height;
    connection->window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(width), unsigned(height), 0,
                            BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, connection->window, title.c_str());
    // The desktop's close asks through a message instead of destroying the window.
    connection->protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    connection->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // Without this registration a window manager may simply cut the connection on close; with it,
    // the request arrives as the ClientMessage that processEvents looks for.
    XSetWMProtocols(display, connection->window, &connection->deleteWindow, 1);
    XSelectInput(display, connection->window,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | StructureNotifyMask);
    connection->gc = XCreateGC(display, connection->window, 0, nullptr);
    XMapWindow(display, connection->window);
    // Pictures and pointer input need the window on screen; nothing else is read yet.
    XEvent event;
    // Blocks until the window is mapped. XWindowEvent takes only events that match the mask, so an
    // Expose arriving meanwhile stays queued for processEvents.
    do XWindowEvent(display, connection->window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    return std::unique_ptr<X11WindowLink>(new X11WindowLink(std::move(connection)));
}

X11WindowLink::X11WindowLink(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}

X11WindowLink::~X11WindowLink() = default;

int32_t X11WindowLink::width() const {
    return m_connection->width;
}

int32_t X11WindowLink::height() const {
    return m_connection->height;
}

int32_t X11WindowLink::reduction() const {
    return m_connection->reduction;
}

uint64_t X11WindowLink::windowId() const {
    return m_connection->window;
}

void X11WindowLink::show(const uint8_t* pixels, int32_t width, int32_t height, size_t stride,
                         PixelOrder order) {
    PresentedFrame& shown = m_connection->shown;
    const int32_t n = m_connection->reduction;
    // Division rounds down, so frame columns and rows that do not fill a whole block are dropped:
    // 1025 pixels at reduction 2 give 512. An empty frame skips the loops, and putShownFrame then
    // returns without drawing.
    shown.width = width / n;
    shown.height = height / n;
    shown.rgba.resize(size_t(shown.width) * size_t(shown.height) * 4);
    // Red is byte 0 in RGBA and byte 2 in BGRA, and blue is the other of the two; green and alpha
    // keep their places in both.
    const int red = order == PixelOrder::RGBA ? 0 : 2, blue = 2 - red;
    // Each window pixel is the rounded mean of the n by n frame pixels it stands for.
    const uint32_t count = uint32_t(n * n), half = count / 2;
    for (int32_t y = 0; y < shown.height; ++y)
        for (int32_t x = 0; x < shown.width; ++x) {
            uint32_t sum[4] = {};
            for (int32_t dy = 0; dy < n; ++dy) {
                const uint8_t* from = pixels + size_t(y * n + dy) * stride + size_t(x * n) * 4;
                for (int32_t dx = 0; dx < n; ++dx, from += 4)
                    for (int channel = 0; channel < 4; ++channel) sum[channel] += from[channel];
            }
            uint8_t* to = &shown.rgba[(size_t(y) * size_t(shown.width) + size_t(x)) * 4];
            // Adding half the count first rounds to nearest: 10, 11, 11 and 11 sum to 43, and (43
            // + 2) / 4 is 11 where plain division gives 10.
            to[0] = uint8_t((sum[red] + half) / count);
            to[1] = uint8_t((sum[1] + half) / count);
            to[2] = uint8_t((sum[blue] + half) / count);
            to[3] = uint8_t((sum[3] + half) / count);
        }
    putShownFrame();
}

void X11WindowLink::show(const PresentedFrame& frame) {
    show(frame.rgba.data(), frame.width, frame.height, size_t(frame.width) * 4, PixelOrder::RGBA);
}

// The frame goes through an image of the visual's own layout, so the server takes the
// pixels as they are.
void X11WindowLink::putShownFrame() {
    Connection& c = *m_connection;
    // The kept frame and the window can differ in size after a resize, so only the area they share
    // is drawn.
    const int32_t width = std::min(c.shown.width, c.width), height = std::min(c.shown.height, c.height);
    if (!c.window || width <= 0 || height <= 0) return;
    // Passing 0 for the row length lets Xlib work it out from the width and the 32-bit padding.
    // The buffer can only be sized once that is known, so the image starts without data.
    XImage* image = XCreateImage(c.display, c.visual, unsigned(c.depth), ZPixmap, 0, nullptr, unsigned(width),
                                 unsigned(height), 32, 0);
    if (!image) return;
    // XDestroyImage frees this buffer along with the image, so it has to come from malloc and must
    // not be freed separately.
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(height)));
    const ChannelPlace red(c.visual->red_mask), green(c.visual->green_mask), blue(c.visual->blue_mask);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* at = &c.shown.rgba[(size_t(y) * size_t(c.shown.width) + size_t(x)) * 4];
            XPutPixel(image, x, y, red.place(at[0]) | green.place(at[1]) | blue.place(at[2]));
        }
    XPutImage(c.display, c.window, c.gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XDestroyImage(image);
    // Xlib buffers requests; without the flush the picture could wait until some later call sends
    // them.
    XFlush(c.display);
}

bool X11WindowLink::isClosed() const {
    return m_connection->closed;
}

int32_t X11WindowLink::processEvents(const PointerHandler& handler) {
    Connection& c = *m_connection;
    int32_t handled = 0;
    // Only the events queued as the call begins: those that come while a handler runs
    // wait for the next call, so a pointer sending events faster than they are handled
    // never holds the caller (a pass of the run loop, whose frames wait behind it).
    for (int pending = XEventsQueued(c.display, QueuedAfterFlush); pending > 0 && !c.closed; --pending) {
        XEvent event;
        XNextEvent(c.display, &event);
        // An Expose carries the number of exposures still to follow, so one redraw of the whole
        // frame at the last of them covers the group.
        if (event.type == Expose && event.xexpose.count == 0) {
            putShownFrame();
        } else if (event.type == ConfigureNotify) {
            // Only the drawing area changes here; the reduction stays, so pointer scaling is
            // unaffected by a resize.
            c.width = event.xconfigure.width;
            c.height = event.xconfigure.height;
        } else if (event.type == ClientMessage && event.xclient.message_type == c.protocols &&
                   Atom(event.xclient.data.l[0]) == c.deleteWindow) {
            c.closed = true;
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == c.window) {
            // Clearing the handle makes putShownFrame and readBack return early and keeps the
            // destructor from using a window that is gone.
            c.window = 0;
            c.closed = true;
        } else if (event.type == ButtonPress && event.xbutton.button == Button1) {
            // Window position 10 at reduction 2 is reported as 20, the first frame pixel of the
            // block shown there.
            handler(PointerPhase::Pressed, event.xbutton.x * c.reduction, event.xbutton.y * c.reduction);
            ++handled;
        } else if (event.type == MotionNotify && (event.xmotion.state & Button1Mask)) {
            handler(PointerPhase::Moved, event.xmotion.x * c.reduction, event.xmotion.y * c.reduction);
            ++handled;
        } else if (event.type == ButtonRelease && event.xbutton.button == Button1) {
            handler(PointerPhase::Released, event.xbutton.x * c.reduction, event.xbutton.y * c.reduction);
            ++handled;
        }
    }
    return handled;
}

PresentedFrame X11WindowLink::readBack() {
    Connection& c = *m_connection;
    PresentedFrame frame;
    if (!c.window) return frame;
    // Waits until the server has carried out the earlier drawing requests, so the image read next
    // includes them.
    XSync(c.display, False);
    XImage* image =
        XGetImage(c.display, c.window, 0, 0, unsigned(c.width), unsigned(c.height), AllPlanes, ZPixmap);
    // A failed read gives an empty frame, with zero width and height.
    if (!image) return frame;
    frame.width = c.width;
    frame.height = c.height;
    frame.rgba.resize(size_t(c.width) * size_t(c.height) * 4);
    const ChannelPlace red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* to = &frame.rgba[(size_t(y) * size_t(c.width) + size_t(x)) * 4];
            to[0] = red.take(pixel);
            to[1] = green.take(pixel);
            to[2] = blue.take(pixel);
            to[3] = 255;
        }
    XDestroyImage(image);
    return frame;
}

}  // namespace host
