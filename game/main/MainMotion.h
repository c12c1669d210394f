#pragma once
// The frame loop's ball sub-steps (MainMotionBodies.cpp): `moveBall` is one sub-step of a
// moving ball, `fadeShadow` the shadow of every sub-step.

namespace Quenvar {
class MethodEnv;
class MethodFrame;
class MovieClipObject;
}  // namespace Quenvar

namespace abcblock::Main::code {

void moveBall(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);
void fadeShadow(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);

}  // namespace abcblock::Main::code
