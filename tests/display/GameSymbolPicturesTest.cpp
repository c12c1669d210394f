// Symbols of the game's movie drawn against their SVG pictures: the scene the build
// writes for the game's symbols, without its script blocks, with one symbol placed on
// the main timeline, drawn by the engine and by the SVG renderer within the
// rasterizer's sampling bound (the course board whole, the background, the ski run of
// the scenery, the pause and play screens and smaller interface symbols, their text
// fields' words too; the foreground shows nothing until its scene plays). The engine's
// frames are written beside the other rendered frames.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tests/display/RenderedMovie.h"
#include "tests/display/SamplingBound.h"
#include "tools/swf/SceneReader.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;

const sw::MovieDescription& gameSymbolScene() {
    static const sw::MovieDescription scene = [] {
        std::ifstream in(GAME_SYMBOLS_SCENE);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return sw::readScene(text);
    }();
    return scene;
}

// The character id the scene binds `className` to; 0 when none.
uint16_t gameSymbolId(const std::string& className) {
    for (const sw::Tag& tag : gameSymbolScene().frames.at(0).tags)
        if (const auto* classes = std::get_if<sw::SymbolClass>(&tag))
            for (const auto& [id, name] : classes->symbols)
                if (name == className) return id;
    return 0;
}

// The scene's definitions without its blocks and class bindings (nothing runs), and
// `id` placed at (x, y) twips scaled by `scale`, on a stage of the given pixels.
sw::MovieDescription gameSymbolMovie(uint16_t id, int32_t x, int32_t y, double scale, int32_t width,
                                     int32_t height) {
    sw::MovieDescription movie = gameSymbolScene();
    movie.frameSize = sw::Rect{0, width * 20, 0, height * 20};
    std::vector<sw::Tag> kept;
    for (sw::Tag& tag : movie.frames.at(0).tags)
        if (!std::holds_alternative<sw::DoAbc>(tag) && !std::holds_alternative<sw::SymbolClass>(tag))
            kept.push_back(std::move(tag));
    sw::PlaceObject place = placement(id, 1, x, y);
    place.matrix->a = place.matrix->d = int32_t(scale * 65536);
    kept.push_back(place);
    movie.frames.assign(1, sw::Frame{std::nullopt, std::move(kept)});
    return movie;
}

TEST(GameSymbolPictures, SymbolsDrawAsTheirPictures) {
    struct Case {
        const char* className;
        int32_t x, y;
        double scale;
        int32_t width, height;
    };
    // The course board is drawn at a quarter of its size, the others at their own.
    const Case cases[] = {
        {"Levs", 0, 0, 0.25, 480, 360},
        {"Gamebg", 0, 0, 1, 960, 720},
        {"Glimmerhop_fla.ski_movie_47", 6000, 6000, 1, 600, 400},
        {"Pausescreen", 0, 0, 1, 960, 720},
        {"Maskedplay", 0, 0, 1, 960, 720},
        {"FlagUp", 2000, 2000, 1, 200, 200},
        {"levelselect", 1000, 1000, 1, 200, 200},
        {"medalselect", 1000, 1000, 1, 200, 200},
    };
    for (const Case& c : cases) {
        const uint16_t id = gameSymbolId(c.className);
        ASSERT_NE(id, 0) << c.className;
        const sw::MovieDescription description = gameSymbolMovie(id, c.x, c.y, c.scale, c.width, c.height);
        RenderedMovie movie(description);
        movie.displayList().render();
        ASSERT_FALSE(movie.player.resourceLimitHit) << c.className;
        const Picture ours = movie.frame();
        const std::string name = std::string("game-symbol-") + c.className;
        writePng(ours, std::string(RENDERED_FRAMES_DIR) + "/" + name + ".png");
        const Picture svg = renderSvg(sw::frameSvgs(description)[0], name);
        ASSERT_FALSE(svg.pixels.empty()) << c.className;
        size_t painted = 0;
        for (size_t i = 0; i < ours.pixels.size(); ++i) painted += ours.pixels[i] != ours.pixels[0];
        EXPECT_GT(painted, 100u) << c.className << " draws almost nothing";
        expectWithinSamplingBound(ours, svg, name);
    }
}

}  // namespace
}  // namespace rendertest
