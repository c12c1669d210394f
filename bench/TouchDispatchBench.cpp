// Touch moves through the view on the player's own core: a writer movie of 300 squares
// in a 20 x 15 grid on the main timeline, whose document class listens for "touchMove"
// (Game) or for nothing (QuietGame). One iteration is one move record handed to
// `View::onTouch`, walking across the grid, so each is hit-tested over the 300 objects;
// 10,000 moves per run. With nobody listening the view hands the record back at once, so
// that row also runs the display list's touch hit test at the move's point, the search a
// listened move makes first: the row is the cost of finding the object under a finger
// over the 300. Its check: every move inside a square found that square, and every move
// in the gaps between them found a square near it. With the listener, the check is that
// the listener heard every move. The aims are under 20 us a record with the listener and
// under 1 us without.
//
// Run under `taskset -c 0` for the one-core figure.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TouchBenchMovieBlocksRecords.h"
#include "TouchDispatchBenchCalls.h"
#include "TouchDispatchBenchCode.h"
#include "api/display/DisplayObject.h"
#include "base/vmpi/ClockSource.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/input/TouchPointState.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "tests/player/TestPlayer.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace {

namespace sw = swfwriter;
using namespace coreplayer;

constexpr int kColumns = 20;
constexpr int kRows = 15;
constexpr int kMoves = 10000;

namespace game = abcblock::TouchDispatchBench::bench_touch_Game::instance;

class ContentClient final : public ViewClient {
public:
    using ViewClient::ViewClient;
    void getContentRect(Zunder::SRECT* rect) override { *rect = {0, 800, 0, 600}; }
};

std::vector<uint8_t> gridMovie(const char* documentClass) {
    sw::MovieDescription movie;
    movie.version = 13;
    movie.frameSize = sw::Rect{0, kColumns * 20 * 20, 0, kRows * 20 * 20};
    movie.fileAttributes = 0x08;
    sw::Frame frame;
    sw::DoAbc block;
    block.flags = 1;
    block.name = "touch";
    std::copy(abcblock::TouchDispatchBench::record.identifier,
              abcblock::TouchDispatchBench::record.identifier + block.identifier.size(),
              block.identifier.begin());
    frame.tags.push_back(block);
    sw::SymbolClass symbols;
    symbols.symbols.emplace_back(0, documentClass);
    frame.tags.push_back(symbols);
    sw::Shape square = sw::solidShape(1, sw::Rgba{0, 128, 255, 255});
    square.path.moveTo(0, 0).lineTo(360, 0).lineTo(360, 360).lineTo(0, 360).lineTo(0, 0);
    frame.tags.push_back(square);
    for (int i = 0; i < kColumns * kRows; ++i) {
        sw::PlaceObject place;
        place.depth = uint16_t(i + 1);
        place.characterId = 1;
        place.matrix = sw::Matrix{0x10000, 0, 0, 0x10000, (i % kColumns) * 400, (i / kColumns) * 400};
        frame.tags.push_back(place);
    }
    movie.frames.push_back(frame);
    return sw::writeMovie(movie);
}

// The depth of the square drawn under a point of the 800 x 600 view (the stage shown at
// twice its size: squares of 36 pixels, 40 apart), or 0 in the gaps between squares.
int32_t squareDepthAt(int32_t x, int32_t y) {
    const int32_t inX = x % 40, inY = y % 40;
    if (inX < 1 || inX > 34 || inY < 1 || inY > 34) return 0;
    return (y / 40) * kColumns + x / 40 + 1;
}

// A touch hit test's answers against the squares under their points: the line of the
// bench's report, or an empty string when an answer is wrong.
std::string checkHits(const std::vector<Zunder::SPOINT>& points, const std::vector<int32_t>& depths) {
    size_t inside = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const int32_t expected = squareDepthAt(points[i].x, points[i].y);
        if (expected ? depths[i] != expected : (depths[i] < 1 || depths[i] > kColumns * kRows)) {
            std::fprintf(stderr, "check failed: the touch at (%d, %d) found depth %d, not %d\n", points[i].x,
                         points[i].y, depths[i], expected);
            return {};
        }
        inside += expected != 0;
    }
    return "checked: " + std::to_string(inside) + " moves found the square under them, " +
           std::to_string(points.size() - inside) + " in gaps a square near them";
}

void BM_TouchMoves(benchmark::State& state, const char* documentClass, int32_t listeners) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope(clock);
    abcblocks::TouchBenchMovieBlocks::registerRecords();
    playertest::TestPlayer player(clock);
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    player.rootMovie = &movie;
    player.displayList.rootMovie = &movie;
    const std::vector<uint8_t> file = gridMovie(documentClass);
    movie.onStreamData(file.data(), static_cast<int32_t>(file.size()));
    movie.onStreamComplete();
    player.movieLoaded = true;
    View* view = View::create(&player, &player.displayList);
    player.displayList.view = view;
    view->setClient(std::make_unique<ContentClient>(view));
    player.displayList.layoutFlags = DisplayList::kShowAll;
    player.displayList.recalculateViewLayout();
    if (!player.avmCore() || player.displayList.touchListenerCount != listeners) {
        state.SkipWithError("the game's document class did not run");
        return;
    }
    TouchEventData touch;
    touch.id = 1;
    touch.primaryPoint = true;
    touch.stage = TouchEventData::kBegin | TouchEventData::kMove;
    touch.x = touch.y = 10;
    view->onTouch(&touch);
    touch.stage = TouchEventData::kMove;
    Quenvar::ScriptObject* document = movie.rootObject ? movie.rootObject->getScriptObject() : nullptr;
    const int32_t heardBefore = listeners && document ? game::get_moves(document) : 0;
    std::vector<Zunder::SPOINT> points;
    std::vector<int32_t> depths;
    points.reserve(kMoves);
    depths.reserve(kMoves);
    DisplayList& list = player.displayList;
    int64_t step = 0;
    int64_t dispatched = 0;
    for (auto _ : state) {
        // Across the grid and back: a new square every few moves, the view is 800 x 600.
        touch.x = float((step * 7) % 800);
        touch.y = float((step * 3) % 600);
        ++step;
        dispatched += view->onTouch(&touch);
        if (!listeners) {
            const Zunder::SPOINT point{int32_t(touch.x), int32_t(touch.y)};
            SObject* hit = list.findMouseTarget(point, touch.id);
            points.push_back(point);
            depths.push_back(hit ? hit->depth : -1);
        }
    }
    if (listeners) {
        const int32_t heard = document ? game::get_moves(document) - heardBefore : 0;
        if (heard != step) {
            const std::string failure = "check failed: the listener heard " + std::to_string(heard) + " of " +
                                        std::to_string(step) + " moves";
            state.SkipWithError(failure.c_str());
            return;
        }
        state.SetLabel("checked: the listener heard all " + std::to_string(step) + " moves");
    } else {
        const std::string line = checkHits(points, depths);
        if (line.empty()) {
            state.SkipWithError("check failed: a touch hit test found the wrong square (see above)");
            return;
        }
        state.SetLabel(line);
    }
    state.counters["dispatched"] = double(dispatched);
    state.counters["objects"] = double(kColumns * kRows);
}
BENCHMARK_CAPTURE(BM_TouchMoves, listening, "bench.touch.Game", 1)
    ->Iterations(kMoves)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TouchMoves, nobodyListening, "bench.touch.QuietGame", 0)
    ->Iterations(kMoves)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
