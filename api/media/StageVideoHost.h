#pragma once
// What a stage video asks of the view whose plane it shows: a new layout of the planes,
// and the colour spaces the view's display context presents. The view implements it,
// lets each stage video know it, and takes it back when the list goes.

#include <cstdint>

namespace Quenvar {

class StageVideoHost {
public:
    // A viewport, zoom, pan, depth or a first picture changed.
    virtual void stageVideoLayoutChanged() = 0;
    // The colour space code at `index` of the display context's list; false past its end
    // or without a display context.
    virtual bool stageVideoColourSpaceAt(uint32_t index, uint32_t& code) = 0;

protected:
    ~StageVideoHost() = default;
};

}  // namespace Quenvar
