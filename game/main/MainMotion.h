#pragma once
// The frame loop's ball sub-steps (MainMotionBodies.cpp): `moveBall` is one sub-step of a
// moving ball, `fadeShadow` the shadow of every sub-step,
// `pickUpCollectables` the collectables a moving ball takes.

namespace Quenvar {
class MethodEnv;
class MethodFrame;
class MovieClipObject;
}  // namespace Quenvar

namespace abcblock::Main::code {

void moveBall(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);
void fadeShadow(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);
// The pick-up scan of a moving ball over the collectables of its floor
// (MainHoleBodies.cpp).
void pickUpCollectables(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);

}  // namespace abcblock::Main::code
