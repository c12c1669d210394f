#pragma once
// The frame loop's aiming and striking section (MainAimBodies.cpp), run in each pass
// while the ball lies still, over the frame loop's activation `locals`.

namespace Quenvar {
class MethodEnv;
class MethodFrame;
class MovieClipObject;
class ScriptObject;
}  // namespace Quenvar

namespace abcblock::Main::code {

void aimAndStrike(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::ScriptObject* locals,
                  Quenvar::MethodEnv* env);

}  // namespace abcblock::Main::code
