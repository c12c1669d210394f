#pragma once
// The score table's tally (MainTableBodies.cpp), one pass of it while the table is open:
// the play-again confirmation and the level tiles follow the touches, the bank's figures
// are counted into the table's sums step by step with sounds, the rank is shown and the
// scores sent, the medals are presented one by one, the columns ease toward their
// heights, and a hole picked on a tile starts. And the closing scene that leads to the
// table.

namespace Quenvar {
class MethodEnv;
class MethodFrame;
class MovieClipObject;
class ScriptObject;
}  // namespace Quenvar

namespace abcblock::Main::code {

void tallyTable(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::ScriptObject* locals,
                Quenvar::MethodEnv* env);
// The scenery of the closing scene after the last hole, on the last hole's counter: the
// rocket takes off while the music fades, then its score button leads to the table, and
// the orbit's fireworks go off.
void runClosingScene(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);
// A new run's set-up takes the closing scene's listeners off its buttons.
void dropClosingListeners(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self,
                          Quenvar::MethodEnv* env);

}  // namespace abcblock::Main::code
