/*
 * Turns UIKit rectangles in points into pixel edges measured upward, and tests such edges against
 * the key window. Both list queries obtain their record from mainScreen, which reads the screen,
 * the key window and the scale afresh on each call, so nothing is cached between calls. The two
 * static methods do the arithmetic on their arguments alone.
 */
#include "ios/shell/runtime/CTScreen.h"

#include <algorithm>
#include <cmath>

#include "host/uikit/UIScreen.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/view/CTUtilities.h"

namespace ios {

namespace {

// Without a key window the zero rectangle puts the window's bottom at 0, so a screen's vertical
// edges come out negated, and no rectangle can overlap it.
host::CGRect screenKeyWindowBounds() {
    const std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow();
    return window ? window->bounds() : host::CGRectZero;
}

// Toward zero, as a C conversion does, with values past an integer's range held at its
// ends and NaN read as 0.
int32_t screenEdge(double value) {
    // NaN has to be caught first: clamp would pass it through, and converting it to an integer is
    // undefined.
    if (std::isnan(value)) return 0;
    return int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

// Flips the vertical axis, so the lower edge in points gives ymin. With a window bottom of 960 and
// scale 2, points (0, 20, 320, 460) give x 0 to 640, ymin 960 - (40 + 920) = 0 and ymax 960 - 40 =
// 920. Edges are truncated only after the sums, so fractions of origin and size add up first.
Zunder::SRECT screenPixelEdges(const host::CGRect& points, double scale, double windowBottom) {
    const double x = points.origin.x * scale;
    const double y = points.origin.y * scale;
    const double width = points.size.width * scale;
    const double height = points.size.height * scale;
    Zunder::SRECT edges;
    edges.xmin = screenEdge(x);
    edges.xmax = screenEdge(x + width);
    edges.ymin = screenEdge(windowBottom - (y + height));
    edges.ymax = screenEdge(windowBottom - y);
    return edges;
}

// A rectangle with its size made positive.
host::CGRect standardizedScreenRect(host::CGRect rect) {
    if (rect.size.width < 0) {
        rect.origin.x += rect.size.width;
        rect.size.width = -rect.size.width;
    }
    if (rect.size.height < 0) {
        rect.origin.y += rect.size.height;
        rect.size.height = -rect.size.height;
    }
    return rect;
}

bool screenRectsOverlap(host::CGRect a, host::CGRect b) {
    a = standardizedScreenRect(a);
    b = standardizedScreenRect(b);
    const double left = std::max(a.origin.x, b.origin.x);
    const double right = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double top = std::max(a.origin.y, b.origin.y);
    const double bottom = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    // Strict comparisons make a rectangle of zero width or height overlap nothing.
    return left < right && top < bottom;
}

}  // namespace

coreplayer::ScreenRecord CTScreen::recordFor(const host::CGRect& bounds, const host::CGRect& applicationFrame,
                                             const host::CGRect& window, double scale) {
    const double windowBottom = (window.origin.y + window.size.height) * scale;
    coreplayer::ScreenRecord record;
    record.bounds = screenPixelEdges(bounds, scale, windowBottom);
    record.visibleBounds = screenPixelEdges(applicationFrame, scale, windowBottom);
    record.colorDepth = kColorDepth;
    return record;
}

bool CTScreen::meetsWindow(const Zunder::SRECT& rect, const host::CGRect& window) {
    const double windowBottom = window.origin.y + window.size.height;
    // Widening to double before subtracting keeps extreme edges from overflowing an integer.
    // Reversed edges give a negative size, which the overlap test normalises. For a window 480
    // high at the origin, ymin 0 and ymax 100 become y 380, height 100.
    const host::CGRect asked{{double(rect.xmin), windowBottom - double(rect.ymax)},
                             {double(rect.xmax) - rect.xmin, double(rect.ymax) - rect.ymin}};
    return screenRectsOverlap(asked, window);
}

std::optional<coreplayer::ScreenRecord> CTScreen::mainScreen() {
    const host::UIScreen& screen = host::UIScreen::mainScreen();
    return recordFor(screen.bounds(), screen.applicationFrame(), screenKeyWindowBounds(),
                     CTUtilities::scale());
}

std::optional<std::vector<coreplayer::ScreenRecord>> CTScreen::screens() {
    std::vector<coreplayer::ScreenRecord> list;
    if (std::optional<coreplayer::ScreenRecord> main = mainScreen()) list.push_back(*main);
    return list;
}

std::optional<std::vector<coreplayer::ScreenRecord>> CTScreen::screensInRect(const Zunder::SRECT& rect) {
    std::vector<coreplayer::ScreenRecord> list;
    if (meetsWindow(rect, screenKeyWindowBounds()))
        if (std::optional<coreplayer::ScreenRecord> main = mainScreen()) list.push_back(*main);
    return list;
}

}  // namespace ios
