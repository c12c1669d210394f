#pragma once
// How much audio a live output holds back to ride over irregular arrival.
//
// Each message's lateness is the platform's millisecond clock minus the message's media
// timestamp (unsigned 32-bit), plus 4294967295, in double precision: the offset between
// the two clocks is unknown, so only differences of lateness mean anything. Media time
// is cut into 16 windows of a little over 10000 ms each (a window closes with the
// message that takes it past 10000 ms, not at exactly 10000). A window remembers the
// lateness of its first message and the largest lateness seen since; their difference,
// plus the spread of earlier intervals of the same window (`closeInterval`), is how far
// arrival strayed within it.
//
// The estimate weighs the 15 completed windows by the Fibonacci numbers 1 .. 987, the
// most recently completed one heaviest, each window counting at least `minimumMs`; the
// window being filled does not count. The result lies in [120, 3000].

#include <array>
#include <cstdint>

namespace coreplayer {

class JitterEstimator {
public:
    static constexpr int kWindowCount = 16;

    JitterEstimator();

    // Every window empty, filling the first.
    void resetAll();
    // The window being filled starts again, empty.
    void resetCurrent();
    // The window being filled keeps its spread so far and starts a new interval, so a
    // gap in playback does not count as lateness.
    void closeInterval();
    // A message of `durationMs` media milliseconds stamped `timestamp` arrives now.
    void addMessage(uint32_t timestamp, int32_t durationMs);

    // The target delay in milliseconds.
    int32_t estimate() const;
    int32_t maximumDelay() const { return maximumMs; }
    // The constant kept with the bounds for the live output; the estimate does not use it.
    int32_t longDelay() const { return longDelayMs; }

private:
    struct Window {
        double first;  // lateness of the first message; +infinity while empty
        double last;   // the largest lateness seen
        double accumulated;

        bool isEmpty() const;
        void empty();
        double spread() const { return (last - first) + accumulated; }
    };

    int32_t current = 0;
    int32_t filledMs = 0;
    int32_t windowMs = 10000;
    int32_t minimumMs = 120;
    int32_t maximumMs = 3000;
    int32_t longDelayMs = 8000;
    std::array<Window, kWindowCount> windows{};
};

}  // namespace coreplayer
