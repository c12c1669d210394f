#pragma once
// A movie from the writer played by a player whose display list draws into a memory
// canvas, through a compositor that exists only here, read as ARGB pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tests/display/Picture.h"
#include "tests/display/WriterPlacement.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SceneSvg.h"

namespace rendertest {

using namespace coreplayer;

// A player with one root movie whose stage is drawn at one device pixel per 20 twips
// with the given anti-aliasing scale.
struct RenderedMovie {
    // With `globals`, the player belongs to that process from the start (its text engine
    // and glyph engine are the process's).
    explicit RenderedMovie(const swfwriter::MovieDescription& description, int32_t aaShift = 2,
                           CoreGlobals* globals = nullptr)
        : RenderedMovie(swfwriter::writeMovie(description), description.frameSize.xmax / 20,
                        description.frameSize.ymax / 20, aaShift, globals) {}
    RenderedMovie(const std::vector<uint8_t>& file, int32_t pixelWidth, int32_t pixelHeight,
                  int32_t aaShift = 2, CoreGlobals* globals = nullptr)
        : width(pixelWidth), height(pixelHeight), context(width, height) {
        if (globals) player.attachGlobals(*globals);
        player.rootMovie = &movie;
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
        const Zunder::SRECT movieRect{0, width * 20, 0, height * 20};
        player.displayList.updateStageMatrix(movieRect, {0, width, 0, height}, aaShift,
                                             DisplayList::kExactFit);
        player.displayList.setGPUCompositor(&context);
    }
    ~RenderedMovie() { player.displayList.setGPUCompositor(nullptr); }

    Picture frame() const {
        Picture picture{width, height, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) picture.pixels.push_back(context.pixel(x, y));
        return picture;
    }
    DisplayList& displayList() { return player.displayList; }

    int32_t width, height;
    CorePlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    MemoryDisplayContext context;
};

}  // namespace rendertest
