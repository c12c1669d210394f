#pragma once
// The frame clock says when the root movie's next frame is due. It keeps a grid of frame
// times in double milliseconds of the player's clock: `frameTime` is when the current
// frame was due and `nextFrameTime` when the next one is. While the player keeps up, each
// frame advance moves the grid on by whole grid intervals (the root movie's frame
// interval, but never shorter than `kShortestGridInterval`), so rounding never drifts.
// The grid never lets the player replay more than two grid intervals of lost time: when
// the tick's start lies more than two intervals behind or ahead of the grid, the grid is
// re-anchored on the first grid point after the tick's start (a suspended application
// plays one frame when it comes back, not the frames it missed).
//
// The clock starts once per player (`movieStarted`), and the first frame is due one grid
// interval after the start. Starting the platform's frame timer sets both grid values to
// the current time, so a resumed player plays at once and keeps its grid from there.
//
// A frame is due by the timer when the tick asks for no clock (`advance` false) or its
// start has reached the rounded `nextFrameTime`. When a streaming sound drives the movie,
// the sound's position decides instead: the frames the stream is ahead of its timeline
// are due, plus a correction while the recent lateness of ticks (the sum of the last five
// lateness samples less the largest) lies in [kLatencyCorrectionFloor,
// kLatencyResetCeiling); at or above the ceiling the samples are cleared.
//
// The clock also counts what the frame advance played: every due frame is played, and
// the frames beyond the first of one tick, like skipped renders, count as skipped.

#include <array>
#include <cstdint>

namespace coreplayer {

class PlatformFrameTimer;

class FrameClock {
public:
    static constexpr double kShortestGridInterval = 16.666666666666668;
    static constexpr int kLatencySampleCount = 5;
    static constexpr int32_t kLatencyCorrectionFloor = 44;
    static constexpr int32_t kLatencyResetCeiling = 4000;
    // The platform timer's period while the player is throttled, and the leeway every
    // start of the platform timer passes.
    static constexpr int32_t kThrottledTimerPeriod = 250;
    static constexpr int32_t kTimerLeeway = 400;

    // Where a streaming sound has got to, as the sound code reports it for the timeline
    // it drives.
    struct StreamPosition {
        int32_t streamFrame;        // the frame the stream's sound has reached
        int32_t timelineFrame;      // the timeline's current frame
        uint32_t blockSampleCount;  // samples in one block of the stream
        int soundRateCode;          // 0, 1, 2, 3 for 5.5, 11, 22 and 44 kHz
    };

    // The time one tick may spend delivering queued messages: a third of the frame
    // interval, truncated (13 ms at 24 frames per second). Both answers saturate at the
    // int32 limits, and an interval that is not a number gives 0 before their rules.
    static int32_t messageBudgetFor(double frameInterval);
    // The platform timer's period for a frame interval in milliseconds (8333 at 24
    // frames per second); 100 when that would be below 1 (no number, or not positive).
    static int32_t timerPeriodFor(double frameInterval);

    // Starts the platform timer for a root movie with this frame interval, unless the
    // frame timer is disabled (answers false then). See `startTimerWithPeriod`.
    bool startFrameTimer(PlatformFrameTimer& timer, bool frameTimerEnabled, double frameInterval,
                         int32_t now);
    // Stores the period (raised to at least 1), starts the platform timer when none runs
    // and puts the grid on `now`; false when the platform refused to start a timer.
    bool startTimerWithPeriod(PlatformFrameTimer& timer, int32_t period, int32_t now);
    // Stops the platform timer when one runs.
    void stopFrameTimer(PlatformFrameTimer& timer);
    // Runs the platform timer at `period` without changing the stored period (throttling
    // and its end).
    void restartPlatformTimer(PlatformFrameTimer& timer, int32_t period);

    // Starts the grid at `now` with the first frame due one grid interval later. Answers
    // false, changing nothing, when the clock has already started.
    bool startMovieClock(int32_t now, double frameInterval);
    // The movie no longer plays: the next start begins the grid again.
    void stopMovieClock() { m_movieStarted = false; }
    // The played and skipped counts of the performance summary start again from zero.
    void resetFrameCounts() { m_framesPlayed = m_framesSkipped = 0; }

    // The start of a tick's frame work: one frame is due unless the player is paused.
    void beginFrameWork(int32_t now, bool paused);
    bool isFrameDueByTimer(bool advance) const;
    // Takes the due frames from the stream's position, with the lateness correction when
    // `correctLateness` (content of version 6 or later); answers whether any are due.
    bool decideByStream(const StreamPosition& position, bool correctLateness, double frameInterval);

    // The frame advance: counts the due frames as played and moves the grid on by them.
    void beginFrameAdvance(double frameInterval);
    // A raised frame rate takes effect from the last frame played: the next frame falls
    // due at most one new interval after that frame's start, not at the end of the
    // interval of the lower rate (100 s after a rate of 0).
    void retimeNextFrame(double frameInterval);
    // Takes one due frame; false when none is left.
    bool takeDueFrame();
    void countSkippedRender() { ++m_framesSkipped; }

    bool movieStarted() const { return m_movieStarted; }
    double frameTime() const { return m_frameTime; }
    double nextFrameTime() const { return m_nextFrameTime; }
    int32_t frameStartTime() const { return m_frameStartTime; }
    int32_t lastFrameStart() const { return m_lastFrameStart; }
    int32_t framesDue() const { return m_framesDue; }
    int32_t framesPlayed() const { return m_framesPlayed; }
    int32_t framesSkipped() const { return m_framesSkipped; }
    int32_t timerPeriod() const { return m_timerPeriod; }
    bool platformTimerRunning() const { return m_timerStartCount > 0; }

private:
    // Moves the grid on by the due frames, re-anchoring it when the tick's start is more
    // than two grid intervals away from it.
    void scheduleNextFrame(double frameInterval);
    // Records this tick's lateness and answers the frames it adds to the stream's count.
    int32_t latencyCorrection(const StreamPosition& position, double frameInterval);
    static int32_t blockMillis(const StreamPosition& position);

    double m_frameTime = 0;
    double m_nextFrameTime = 0;
    int32_t m_frameStartTime = 0;
    int32_t m_lastFrameStart = 0;
    int32_t m_framesDue = 0;
    int32_t m_framesPlayed = 0;
    int32_t m_framesSkipped = 0;
    int32_t m_timerPeriod = 0;
    int32_t m_timerStartCount = 0;  // platform timers running: 0 or 1
    std::array<int32_t, kLatencySampleCount> m_latencySamples{};
    int m_latencyIndex = 0;
    bool m_movieStarted = false;
};

}  // namespace coreplayer
