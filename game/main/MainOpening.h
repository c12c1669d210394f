#pragma once
// The frame loop's opening sections (MainOpeningBodies.cpp): in every pass the opening
// sequence, the instructions panel and the music flourish; once per displayed frame the
// two-finger zoom.

#include "game/main/MainBodySupport.h"

namespace abcblock::Main::code {

// P11: the white cover, the opening flourish and the music, the instructions panel's
// arming and closing, and the flourishes over the running music.
void runOpening(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);
// E3: with two fingers down, the change of their distance since the last frame scales
// the camera's zoom target; then every finger's latest point becomes its previous one.
void zoomWithTwoFingers(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self,
                        Quenvar::ScriptObject* locals, Quenvar::MethodEnv* env);

// The course defaults' step that takes FirstPlay off the open instructions panel's play
// button, with its trace line.
void dropPlayListenerForDefaults(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self,
                                 Quenvar::MethodEnv* env);

// Start-up's rating kit: started, and when it is supported given the game's identifiers
// and told of the launch; an error it raises (it is missing, or it fails) is traced as the
// error's text and start-up goes on.
void startRatingKit(Quenvar::MethodFrame* frame, Quenvar::MethodEnv* env);

}  // namespace abcblock::Main::code
