#pragma once
// Movies whose document classes take touch points, played in a test view: a player whose
// platform reports touch support, the movie loaded as its root with the blocks it names
// registered, and the platform's touch records handed to the view between frames.

#include <cstdint>
#include <span>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "display/list/DisplayList.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/input/TouchPointState.h"
#include "player/view/View.h"
#include "tests/player/TestPlayer.h"
#include "tests/player/TestViewClient.h"

namespace movietest {

// The platform reports touch support, so the script's input mode is taken.
class TouchPlayer : public playertest::TestPlayer {
public:
    using TestPlayer::TestPlayer;
    bool platformReportsTouchSupport() override { return true; }
};

// A record of a sequence, at a point in stage pixels, handed in before frame `frame`.
struct TouchStep {
    int frame;
    uint8_t phases;
    int32_t id;
    bool primary;
    double x, y;
};

// A touch's first record, as the platform sends it.
constexpr uint8_t kTouchBegin = coreplayer::TouchEventData::kBegin | coreplayer::TouchEventData::kMove;
constexpr uint8_t kTouchMove = coreplayer::TouchEventData::kMove;
constexpr uint8_t kTouchEnd = coreplayer::TouchEventData::kEnd;

// `file` as the root movie of `player`, the application's own movie from its directory,
// a second into the clock, with `registerBlocks` run before it streams in, in a view of
// `viewBounds` pixels.
template <typename RegisterBlocks>
coreplayer::ScriptPlayer& playTouchMovie(TouchPlayer& player, Zunder::VirtualClock& clock,
                                         RegisterBlocks registerBlocks, const std::vector<uint8_t>& file,
                                         const Zunder::SRECT& viewBounds) {
    coreplayer::ScriptPlayer& movie = *coreplayer::ScriptPlayer::create(&player);
    clock.advance(1000 * 1'000'000ull);
    registerBlocks();
    coreplayer::DisplayList& list = player.displayList;
    player.rootMovie = &movie;
    list.rootMovie = &movie;
    movie.url = "app:/movie.swf";
    movie.onStreamData(file.data(), static_cast<int32_t>(file.size()));
    movie.onStreamComplete();
    playertest::attachTestView(player, list, viewBounds);
    return movie;
}

// Hands the view the steps of `frame`, at view points `viewScale` times the stage's.
inline void handTouches(TouchPlayer& player, std::span<const TouchStep> sequence, int frame,
                        double viewScale = 1) {
    for (const TouchStep& step : sequence) {
        if (step.frame != frame) continue;
        coreplayer::TouchEventData data;
        data.id = step.id;
        data.primaryPoint = step.primary;
        data.x = float(step.x * viewScale);
        data.y = float(step.y * viewScale);
        data.contactX = data.contactY = data.pressure = 1.0f;
        data.stage = step.phases;
        coreplayer::enterPlayer(player, [&] { player.displayList.view->onTouch(&data); });
    }
}

}  // namespace movietest
