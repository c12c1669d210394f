#pragma once
// The frame loop's scenery events (MainSceneryBodies.cpp): under the tally's gate, the
// current hole's case sets the ball mask's frame and starts and steps its scenery.

namespace Quenvar {
class MethodEnv;
class MethodFrame;
class MovieClipObject;
}  // namespace Quenvar

namespace abcblock::Main::code {

// P8, after the hole's intro pose: the switch on the hole; holes without scenery do nothing.
void runSceneryEvents(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);

}  // namespace abcblock::Main::code
