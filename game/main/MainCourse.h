#pragma once
// The course's half of a moving ball's sub-step (MainCourseBodies.cpp), after its motion
// and the surface reset: `testFloors` finds the ground under the ball from the top floor
// down and drops a ball without ground to the floor below; `collideWithWalls` returns a
// ball fallen below the course to its last stroke, takes off the slope push and bounces
// the ball off the walls of its floor. The frame loop's activation `locals` holds the
// wall refinement's closure. The course elements find their zones through `lookUpZone`
// and test the ball against them with `ballInZone`.

#include "vm/core/AtomType.h"

namespace Quenvar {
class MethodEnv;
class MethodFrame;
class MovieClipObject;
class ScriptObject;
class String;
}  // namespace Quenvar

namespace abcblock::Main::code {

void testFloors(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);

// The zone of a course element: `clip1` = the floor clip `floorClip` among the hit map's
// children, then the element `element` among the children of its `ramps`, each converted
// to MovieClip. `ballInZone` is whether that zone's shape holds the ball's hit-map point:
// the ball's centre alone decides, its height plays no part.
Quenvar::ScriptObject* lookUpZone(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self,
                                  Quenvar::MethodEnv* env, Quenvar::String* floorClip,
                                  Quenvar::String* element);
bool ballInZone(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);
// Both: the zone `element` of the floor clip `floorClip` holds the ball's centre, with
// `clip1` left holding the zone.
bool ballInZoneOf(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env,
                  Quenvar::String* floorClip, Quenvar::String* element);
// Whether `target`'s shape holds the ball's hit-map point, `target` tested by name as the
// script tests whatever it holds.
bool holdsTheBallsPoint(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env,
                        Quenvar::Atom target);
void collideWithWalls(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self,
                      Quenvar::ScriptObject* locals, Quenvar::MethodEnv* env);

}  // namespace abcblock::Main::code
