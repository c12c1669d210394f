#pragma once
// The course elements of a floor, run in a moving sub-step while the ball stands on that
// floor's ground (MainElementBodies.cpp). `runFloorElements` goes through the floor's rows
// of the course layout (CourseElements.h) in their order, skips a row whose condition
// does not hold (another hole is played, the moving block is in its false phase), and
// calls the row's operation with the row's arguments as they read at that moment. The
// operations are a table from the row's operation to a caller; an operation without a
// caller is left out of the sub-step.

#include <cstddef>
#include <cstdint>

#include "game/main/CourseElements.h"

namespace Quenvar {
class MethodEnv;
class MethodFrame;
class MovieClipObject;
class String;
}  // namespace Quenvar

namespace abcblock::Main::code {

// One row about to be called: its arguments read as the declared parameters take them.
struct ElementCall {
    Quenvar::MethodFrame* frame;
    Quenvar::MovieClipObject* self;
    Quenvar::MethodEnv* env;
    const game::course::Element& row;

    // The argument `index` as a Number: a number, a hole constant, a flag as 0 or 1, or
    // the slot it names read now (negated, negated after Math.abs, with a number added).
    double number(size_t index) const;
    int32_t integer(size_t index) const;  // as an int parameter converts it
    bool flag(size_t index) const;
    Quenvar::String* text(size_t index) const;
};

using ElementCaller = void (*)(const ElementCall& call);

// The caller of `operation`, or null while the sub-step leaves that operation out.
ElementCaller elementCaller(game::course::Operation operation);

// Whether `row` runs now: always, while its hole is played, or while the moving block is in
// its true phase.
bool elementRowHolds(Quenvar::MovieClipObject* self, const game::course::Element& row);

void runFloorElements(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env,
                      int32_t floor);

}  // namespace abcblock::Main::code
