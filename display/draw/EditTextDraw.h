#pragma once
// Edit text (character kind 9) on the software road: the node's classic text field
// drawn into the node's render cache.

namespace coreplayer {

struct RenderClipState;
struct SObject;

void drawEditText(SObject& object, const RenderClipState& state, int forHitTest);

}  // namespace coreplayer
