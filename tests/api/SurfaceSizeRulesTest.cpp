// The size rules of cached surfaces: content before SWF 9 reaches one AA unit short of
// another pixel to the right and below, and a filtered surface the player refuses says
// so once (warning 99 with the filter-grown size) until it can be used again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/draw/CachedSurface.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/api/TransparentScreen.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;

constexpr int32_t kSizeRulesStageWidth = 64, kSizeRulesStageHeight = 48;

// A player that keeps the debugger warnings it would send.
class SizeRulesWarningPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    void reportWarning(int32_t code, const std::vector<std::string>& texts) override {
        std::string line = std::to_string(code);
        for (const std::string& text : texts) line += " " + text;
        warnings.push_back(line);
    }
    std::vector<std::string> warnings;
};

// An orange shape from (3.3, 4.1) to (10.2, 8.0) pixels, placed cached, in a movie of
// `version`.
std::vector<uint8_t> sizeRulesMovie(uint8_t version) {
    sw::Shape shape = sw::solidShape(1, sw::Rgba{240, 140, 20, 255}, 0, sw::Rgba{0, 0, 0, 0});
    shape.path.moveTo(0, 0).lineTo(138, 0).lineTo(138, 78).lineTo(0, 78).lineTo(0, 0);
    sw::PlaceObject place;
    place.version = 3;
    place.depth = 1;
    place.characterId = 1;
    place.matrix = sw::Matrix{0x10000, 0, 0, 0x10000, 66, 82};
    place.cacheAsBitmap = 1;
    sw::MovieDescription movie;
    movie.version = version;
    movie.frameSize = sw::Rect{0, kSizeRulesStageWidth * 20, 0, kSizeRulesStageHeight * 20};
    movie.frames.push_back(
        sw::Frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, shape, place}});
    return sw::writeMovie(movie);
}

template <uint8_t Version>
class SizeRulesWorld : public PlayerStageWorld<SizeRulesWarningPlayer> {
protected:
    void beforeStage() override {
        loadRootMovie(*this, *player, sizeRulesMovie(Version));
        player->displayList.updateStageMatrix(
            Zunder::SRECT{0, kSizeRulesStageWidth * 20, 0, kSizeRulesStageHeight * 20},
            {0, kSizeRulesStageWidth, 0, kSizeRulesStageHeight}, 2, coreplayer::DisplayList::kExactFit);
        player->displayList.transparent = 1;
        player->displayList.setGPUCompositor(&screen);
    }
    void TearDown() override {
        player->displayList.setGPUCompositor(nullptr);
        PlayerStageWorld::TearDown();
    }

public:
    std::vector<uint32_t> wholeFrame() {
        player->displayList.invalidateAll();
        player->displayList.render();
        return screen.words();
    }
    coreplayer::SObject* shapeNode() { return movieRootOf(player->displayList)->firstChild; }
    TransparentScreen screen{kSizeRulesStageWidth, kSizeRulesStageHeight};
};

class SurfaceSizeRulesSwf8Test : public SizeRulesWorld<8> {};
class SurfaceSizeRulesSwf16Test : public SizeRulesWorld<16> {};

// The canvas of the shape at the stage's AA scale: its pixel box, one pixel wider and
// higher before SWF 9; the extra pixels stay clear, so the frame is the uncached one.
template <typename World>
void expectSizeRulesCanvas(World& world, bool legacy) {
    const std::vector<uint32_t> cached = world.wholeFrame();
    coreplayer::SObject* shape = world.shapeNode();
    ASSERT_NE(shape, nullptr);
    coreplayer::CachedSurface* surface = shape->aux().cachedSurface;
    ASSERT_NE(surface, nullptr);
    const int32_t aa = surface->antialiasScale;
    const Zunder::SRECT& bounds = surface->contentBounds;
    EXPECT_EQ(bounds.xmin, 3 * aa);
    EXPECT_EQ(bounds.ymin, 4 * aa);
    EXPECT_EQ(bounds.xmax, 11 * aa + (legacy ? aa - 1 : 0));
    EXPECT_EQ(bounds.ymax % aa, legacy ? aa - 1 : 0) << "whole pixels down to the bottom edge";
    EXPECT_EQ(surface->width, legacy ? 9 : 8);
    EXPECT_EQ(surface->height, (bounds.ymax - bounds.ymin + aa - 1) / aa);
    shape->setCacheAsBitmap(false);
    EXPECT_EQ(world.wholeFrame(), cached);
}

TEST_F(SurfaceSizeRulesSwf8Test, ALegacyCanvasReachesAPixelFurther) {
    expectSizeRulesCanvas(*this, true);
}

TEST_F(SurfaceSizeRulesSwf16Test, ACanvasIsThePixelBoxOfItsContent) {
    expectSizeRulesCanvas(*this, false);
}

// Refused with a filter, the surface warns once with its filter-grown size; usable
// again, it warns again the next time it is refused. Refused without one, it does not.
TEST_F(SurfaceSizeRulesSwf16Test, ARefusedFilteredSurfaceWarnsOnce) {
    coreplayer::SObject* shape = shapeNode();
    ASSERT_NE(shape, nullptr);
    auto scaleTo = [&](double scale) {
        Zunder::MATRIX matrix;
        matrix.setIdentity(player.get());
        matrix.convertToFloat();
        matrix.setComponents(66, 82, scale, 0, 0, scale);
        shape->setMatrix(matrix);
    };
    auto filterWith = [&](bool blur) {
        render::FilterList filters;
        if (blur) filters.append(new render::BlurFilter());
        shape->setFilters(filters);
    };
    filterWith(true);
    wholeFrame();
    coreplayer::CachedSurface* surface = shape->aux().cachedSurface;
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(player->warnings.empty()) << "usable";
    scaleTo(10000);
    wholeFrame();
    ASSERT_EQ(player->warnings.size(), 1u);
    EXPECT_EQ(player->warnings[0],
              "99 " + std::to_string(surface->filterWidth) + " " + std::to_string(surface->filterHeight));
    scaleTo(10001);
    wholeFrame();
    EXPECT_EQ(player->warnings.size(), 1u) << "once while it stays refused";
    scaleTo(1);
    wholeFrame();
    filterWith(false);
    scaleTo(10000);
    wholeFrame();
    EXPECT_EQ(player->warnings.size(), 1u) << "refused without a filter: no warning";
    scaleTo(1);
    wholeFrame();
    filterWith(true);
    scaleTo(10000);
    wholeFrame();
    EXPECT_EQ(player->warnings.size(), 2u) << "refused again after it was used";
}

}  // namespace
}  // namespace Quenvar
