#pragma once
// The scenes and frame labels of a timeline, as its scene-data tag lists them. A
// scene's frame count is the next scene's offset minus its own; the last scene's runs
// to the timeline's frame count.

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

struct SceneInfo {
    struct Scene {
        uint32_t frameOffset;
        std::string name;
        uint32_t frameCount;
    };
    struct Label {
        uint32_t frameNumber;
        std::string name;
    };
    std::vector<Scene> scenes;
    std::vector<Label> labels;
};

}  // namespace coreplayer
