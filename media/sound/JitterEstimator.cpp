#include "media/sound/JitterEstimator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/platform/PlatformTimer.h"

namespace coreplayer {

namespace {

constexpr double kEmptyWindowFirst = std::numeric_limits<double>::infinity();
// Beyond this a window's spread no longer fits the 32-bit delays it stands for.
constexpr double kLargestSpread = 2147483647.0;

// Weight of the window i places after the one being filled (i = 1 .. 15): the oldest
// weighs 1, the most recently completed 987.
constexpr std::array<int32_t, JitterEstimator::kWindowCount - 1> kWindowWeights = {
    1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987};
constexpr int32_t kWeightSum = 2582;

double latenessNow(uint32_t timestamp) {
    return double(Zunder::platformTimerMillis()) - double(timestamp) + 4294967295.0;
}

}  // namespace

bool JitterEstimator::Window::isEmpty() const {
    return std::isinf(first);
}

void JitterEstimator::Window::empty() {
    first = kEmptyWindowFirst;
    last = 0;
    accumulated = 0;
}

JitterEstimator::JitterEstimator() {
    resetAll();
}

void JitterEstimator::resetAll() {
    for (Window& window : windows) window.empty();
    current = 0;
}

void JitterEstimator::resetCurrent() {
    filledMs = 0;
    windows[current].empty();
}

void JitterEstimator::closeInterval() {
    Window& window = windows[current];
    // An empty window has no interval to close; its spread stays what it was.
    if (!window.isEmpty()) window.accumulated += window.last - window.first;
    window.last = 0;
    window.first = kEmptyWindowFirst;
}

// The window being filled takes the message's lateness; once it holds more than
// `windowMs` of media the next window (the oldest) is emptied and filled from now on.
void JitterEstimator::addMessage(uint32_t timestamp, int32_t durationMs) {
    const double lateness = latenessNow(timestamp);
    Window& window = windows[current];
    if (window.isEmpty()) {
        window.first = lateness;
        window.last = lateness;
    } else {
        window.last = std::max(window.last, lateness);
        if (window.spread() > kLargestSpread) {
            window.empty();
            filledMs = 0;
        }
    }
    filledMs += durationMs;
    if (filledMs > windowMs) {
        current = (current + 1) % kWindowCount;
        filledMs = 0;
        windows[current].empty();
    }
}

int32_t JitterEstimator::estimate() const {
    double weighted = 0;
    for (int i = 1; i < kWindowCount; ++i) {
        const Window& window = windows[(current + i) % kWindowCount];
        const double value = window.isEmpty() ? minimumMs : std::max(double(minimumMs), window.spread());
        weighted += kWindowWeights[i - 1] * value;
    }
    const double delay = std::max(weighted / kWeightSum, double(minimumMs));
    return int32_t(std::min(std::trunc(delay), double(maximumMs)));
}

}  // namespace coreplayer
