#pragma once
// The scoring steps of the frame loop and of a sunk hole (MainScoreBodies.cpp):
// `scoreSunkHole` turns the strokes of the hole just sunk into its points and result
// frame, `tallyHole` is the pass's end-of-hole section: the score tab, its count in steps
// of 200, the medal show, the end of the course, the rainbow's drain and the hole's intro
// pose.

namespace Quenvar {
class MethodEnv;
class MethodFrame;
class MovieClipObject;
}  // namespace Quenvar

namespace abcblock::Main::code {

void scoreSunkHole(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);
void tallyHole(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);

}  // namespace abcblock::Main::code
