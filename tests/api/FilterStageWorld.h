#pragma once
// A 64×48 transparent stage showing a written root movie (`movieFile`) at one pixel per
// twenty twips, drawn into a memory compositor, with the helpers filter tests share:
// frames redrawn in part or whole, filters and Arrays made by script.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "display/list/DisplayList.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/api/TransparentScreen.h"

namespace Quenvar {

class FilterStageWorld : public PlayerStageWorld<> {
public:
    static constexpr int32_t kStageWidth = 64;
    static constexpr int32_t kStageHeight = 48;

protected:
    virtual std::vector<uint8_t> movieFile() = 0;

    void beforeStage() override {
        loadRootMovie(*this, *player, movieFile());
        player->displayList.updateStageMatrix(Zunder::SRECT{0, kStageWidth * 20, 0, kStageHeight * 20},
                                              {0, kStageWidth, 0, kStageHeight}, 2,
                                              coreplayer::DisplayList::kExactFit);
        player->displayList.transparent = 1;
        player->displayList.setGPUCompositor(&screen);
    }
    void TearDown() override {
        player->displayList.setGPUCompositor(nullptr);
        PlayerStageWorld::TearDown();
    }
    // The next frame with only what changed redrawn, then every stored pixel.
    std::vector<uint32_t> nextFrame() {
        player->displayList.render();
        return screen.words();
    }
    std::vector<uint32_t> wholeFrame() {
        player->displayList.invalidateAll();
        return nextFrame();
    }
    Atom newFilter(const char* name, std::initializer_list<Atom> arguments = {}) {
        return keep(construct(definition(name, "vantor.filters"), std::vector<Atom>(arguments)));
    }
    Atom arrayOf(std::initializer_list<Atom> elements) {
        const Atom array = keep(construct(definition("Array")));
        for (Atom element : elements) call(array, "push", {element});
        return array;
    }

    TransparentScreen screen{kStageWidth, kStageHeight};
};

}  // namespace Quenvar
