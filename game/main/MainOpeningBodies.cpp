// The game's opening and the controls around play. In every pass of the frame loop the
// opening sequence fades the white cover away (its website button's animation, the
// opening flourish, then the music, the collectables, the course handed over and the
// Game Center sign-in), and
// 1.5 s after the cover is gone opens the instructions panel; the panel's play button is
// armed once its opening animation reaches "ready", and a panel asked to close plays its
// closing animation and is dropped on its last frame. Over the running music a flourish
// may sound at every 5038.75 ms of it. Once per displayed frame two fingers that move
// apart or together scale the camera's zoom target.
//
// The play controls start a game again (at once after three completed games, else back
// to the opening's stage 2), the music and master sound switches, the interface sounds;
// the deactivate and activate events freeze and unfreeze the game (frame rate 0 and the
// timer stopped, the sound muted while it was on), and the stage never turns to portrait.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "SFXCalls.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/StageObject.h"
#include "api/events/EventDispatcherObject.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainHole.h"
#include "game/main/MainOpening.h"
#include "player/script/PlayerToplevel.h"
#include "vm/abc/VTable.h"
#include "vm/core/String.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;
using namespace holes;

namespace {

namespace OpeningSounds = abcblock::SFX::SFX::statics;
namespace OpeningDispatcher = abcblock::Api::vantor_events_EventDispatcher::instance;
namespace OpeningContainer = abcblock::Api::vantor_display_DisplayObjectContainer::instance;

// The instructions panel's play button, as `instructions.playgame` reads it.
Atom playButton(const Names& names, MovieClipObject* self) {
    // The button is read anew on each call, because a child of an animated panel may exist on some
    // of its frames and not on others. The caller must have checked that the panel exists.
    return names.get(objectAtom(present(names.env, Self::get_private_instructions(self))),
                     multinames::playgame);
}

// playgame.hasEventListener("click"), then removeEventListener("click", FirstPlay, false).
bool dropFirstPlay(const Names& names, MovieClipObject* self, Atom button) {
    // The result tells whether the button had a click listener at all, so that callers write their
    // trace line just when there was something to remove.
    EventDispatcherObject* target = present(names.env, asDispatcher(names.env, button));
    String* click = bodies::poolString(names.env, strings::click);
    if (!OpeningDispatcher::call_hasEventListener(target, click)) return false;
    // A listener is removed when type, function and capture flag match those it was added with.
    // The same bound method and `false` are therefore needed here as in runInstructions.
    OpeningDispatcher::call_removeEventListener(
        target, click, boundMethod(names.env, self, Self::dispatch::private_FirstPlay), false);
    return true;
}

void playInterfaceSound(MethodEnv* env, uint32_t name, double volume, double pan, int32_t variants) {
    OpeningSounds::call_playSound(soundPlayer(env), bodies::poolString(env, name), 0, volume, 0, pan,
                                  variants);
}

// SoundMixer.soundTransform = mixtrans, its volume set first.
void mixAt(const Names& names, MovieClipObject* self, double volume) {
    // Changing the volume on mixtrans alone is not heard: the mixer takes the settings over when
    // the object is assigned to it. Using the one stored object keeps its other settings.
    const Atom mixtrans = objectAtom(present(names.env, Self::get_private_mixtrans(self)));
    names.setNumber(mixtrans, multinames::volume, volume);
    names.set(globalValue(names.env, multinames::vantor_media_SoundMixer), multinames::soundTransform,
              mixtrans);
}

// The switch's own frame holds the setting, 1 for on and 2 for off. There is no separate flag
// here, so moving the switch changes what this returns.
bool soundIsOn(const Names& names, MovieClipObject* self) {
    const Atom audio =
        names.get(objectAtom(present(names.env, Self::get_private_UI(self))), multinames::audio);
    return names.number(audio, multinames::currentFrame) == 1;
}

// layer.child.gotoAndStop(frame): the score table's music switch or the interface's
// sound switch.
void showSwitch(MovieClipObject* self, MethodEnv* env, ScriptObject* layer, uint32_t child, int32_t frame) {
    // `frame` is the movie clip's frame number and not the method frame, which is opened here
    // because the calling handlers have none of their own.
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    goStop(names, names.get(objectAtom(present(env, layer)), child), intToAtom(frame));
}

// The master sound switch on `frame` and the mixer at `volume`.
void switchSound(MovieClipObject* self, MethodEnv* env, int32_t frame, double volume) {
    // Moving the switch also records the choice, since soundIsOn reads its frame. A volume changed
    // without it would be overwritten by the next Freeze or Unfreeze.
    showSwitch(self, env, Self::get_private_UI(self), multinames::audio, frame);
    MethodFrameScope scope(env->core(), env);
    mixAt(Names{scope.frame(), env}, self, volume);
}

StageObject* openingStage(MovieClipObject* self, MethodEnv* env) {
    return static_cast<StageObject*>(present(env, Display::call_get_stage(self)));
}

// Freeze and Unfreeze: the stage's rate, the timer, the trace line, and the mixer only
// while sound is on.
void setFrozen(MovieClipObject* self, MethodEnv* env, bool frozen) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    // Unfreezing sets a fixed 30 and not a remembered rate, so this number must agree with the
    // rate the game is meant to run at.
    Screen::call_set_frameRate(openingStage(self, env), frozen ? 0 : 30);
    callOn(names, objectAtom(present(env, Self::get_private_timer(self))),
           frozen ? multinames::stop : multinames::start, {});
    traceLine(env, bodies::poolString(env, frozen ? strings::FREEZE : strings::UN_FREEZE));
    // With the sound switched off the mixer is left alone; otherwise coming back to the game would
    // turn on sound the player had turned off. Freezing does not move the switch, so unfreezing
    // finds the same setting.
    if (soundIsOn(names, self)) mixAt(names, self, frozen ? 0 : Self::get_private_fullvol(self));
}

// The opening sequence, driven by introstage and timed from stopwatch.
void runOpeningSequence(const Names& names, MovieClipObject* self) {
    MethodEnv* env = names.env;
    // Both fields are read on each call, in milliseconds of game time, so the opening waits while
    // the game is frozen.
    auto since = [&] {
        return double(Self::get_private_syncTimer(self)) - Self::get_private_stopwatch(self);
    };
    // Stages up to 1 belong to the time before the cover fades. The checks below are separate and
    // not exclusive, so a late pass can take several at once: with 2000 ms gone, stage -2 becomes
    // -1, then 0, then 1, and both the animation and the flourish start.
    if (Self::get_private_introstage(self) <= 1) {
        if (Self::get_private_introstage(self) == -2) Self::set_private_introstage(self, -1);
        if (Self::get_private_introstage(self) == -1 && since() > 200) {
            goPlay(names,
                   names.get(objectAtom(present(env, Self::get_private_whitefade(self))),
                             multinames::website_btn),
                   intToAtom(2));
            Self::set_private_introstage(self, 0);
        }
        if (Self::get_private_introstage(self) == 0 && since() > 1950) {
            OpeningSounds::call_playSound(soundPlayer(env), bodies::poolString(env, strings::flourish2), 0, 1,
                                          0, 0, 0);
            Self::set_private_introstage(self, 1);
        }
        // This does not look at the stage, so debug mode skips the wait and hands over in the
        // first pass.
        if (since() > 4050 || Self::get_private_debugmode(self)) {
            // The cover still lies there while it fades, so it must stop taking the clicks.
            names.set(objectAtom(present(env, Self::get_private_whitefade(self))), multinames::mouseEnabled,
                      kFalseAtom);
            Self::call_private_Playmusic(self);
            // The collectables are made before ColReset is called.
            Self::call_private_makecols(self);
            Self::call_private_ColReset(self);
            // Stage 2 closes this branch, so the music, the collectables and the sign-in are
            // started once for each opening.
            Self::set_private_introstage(self, 2);
            Self::call_private_initGC(self);
        }
        return;
    }
    // As long as the cover exists each pass takes 0.02 from its alpha. From full white that is
    // about 50 passes, or 0.8 s of game time at 16 ms a pass.
    if (ScriptObject* cover = Self::get_private_whitefade(self)) {
        const double alpha = names.number(cover->toAtom(), multinames::alpha);
        if (alpha > 0) {
            names.setNumber(cover->toAtom(), multinames::alpha, alpha - 0.02);
        } else {
            // Once the cover is transparent it leaves the display list and its field becomes null,
            // so later passes go on to the wait below. The stopwatch restarts here so that the 1.5
            // s count from the end of the fade.
            OpeningContainer::call_removeChild(self, static_cast<DisplayObject*>(cover));
            Self::set_private_whitefade(self, nullptr);
            Self::set_private_introstage(self, 2);
            Self::set_private_stopwatch(self, Self::get_private_syncTimer(self));
        }
        return;
    }
    // An open popup holds the panel back without restarting the wait, so the panel opens in the
    // first pass after the popup has closed.
    if (Self::get_private_introstage(self) == 2 &&
        double(Self::get_private_syncTimer(self)) > Self::get_private_stopwatch(self) + 1500 &&
        Self::get_private_popup(self) == 0) {
        Self::call_private_AddInstructions(self);
        // Set after the call, because AddInstructions may first remove an old panel, and that sets
        // the stage to 4.
        Self::set_private_introstage(self, 3);
    }
}

// The instructions panel: armed on its "ready" label, closed when asked, dropped at the
// end of its closing animation.
void runInstructions(const Names& names, MovieClipObject* self) {
    MethodEnv* env = names.env;
    // instruct tells what the panel waits for: 1 until it is ready to be armed, 0 while it stands
    // open, -1 when asked to close and -2 during its closing animation. Without a panel none of
    // these has an effect.
    if (!Self::get_private_instructions(self)) return;
    auto panel = [&] { return objectAtom(present(env, Self::get_private_instructions(self))); };
    // The label is compared first, and the button is looked up just when it matches. The button is
    // tested as well, because it may not exist yet although the label has been reached.
    if (Self::get_private_instruct(self) == 1 &&
        aotEquals(names.frame, names.get(panel(), multinames::currentLabel), text(env, strings::ready)) &&
        !aotEquals(names.frame, playButton(names, self), kNullObjectAtom)) {
        OpeningDispatcher::call_addEventListener(
            present(env, asDispatcher(env, playButton(names, self))), bodies::poolString(env, strings::click),
            boundMethod(env, self, Self::dispatch::private_FirstPlay), false, 0, true);
        // Page 2 shows until the controls have been shown. After that the page follows the
        // completed games: none gives page 2, one gives page 3.
        const Atom pages = names.get(panel(), multinames::pages);
        if (!Self::get_private_showncontrols(self))
            goStop(names, pages, intToAtom(2));
        else
            goStop(names, pages, number(env, double(Self::get_private_completes(self)) + 2));
        Self::call_private_MenuSound(self);
        // Without this the listener would be added and the sound played again in each pass spent
        // on the label.
        Self::set_private_instruct(self, 0);
    }
    if (Self::get_private_instruct(self) == -1) {
        // The listener goes before the animation starts, so a second click on the closing panel
        // cannot start the game again.
        if (dropFirstPlay(names, self, playButton(names, self)))
            traceLine(env, bodies::poolString(env, strings::removed_play_button_listener));
        goPlay(names, panel(), text(env, strings::close));
        Self::set_private_instruct(self, -2);
    }
    // Checked in each pass until the animation stands on its last frame. RemoveInstructions then
    // drops the panel and sets instruct back to 0.
    if (Self::get_private_instruct(self) == -2 &&
        names.number(panel(), multinames::currentFrame) == names.number(panel(), multinames::totalFrames))
        Self::call_private_RemoveInstructions(self);
}

// A flourish may sound at each 5038.75 ms point of the music on channel 3.
void runFlourish(const Names& names, MovieClipObject* self) {
    MethodEnv* env = names.env;
    const Atom channels = objectAtom(present(env, OpeningSounds::get_schanArray(soundPlayer(env))));
    // Channel 3 is the one MusicOff stops. While the array holds no channel there, no flourish is
    // tried.
    const Atom music = entry(names.frame, channels, 3);
    if (!aotToBoolean(names.frame, music)) return;
    // flourish is the number of the next point, and it returns to 1 when the music stands at its
    // start.
    if (names.number(music, multinames::position) == 0) Self::set_private_flourish(self, 1);
    // With flourish at 2 the next point is at 10077.5 ms. A pass handles one point at most.
    if (!(names.number(music, multinames::position) >= 5038.75 * Self::get_private_flourish(self))) return;
    // The counter moves on before the draw, so each point gets one try whether or not it sounds.
    Self::set_private_flourish(self, Self::get_private_flourish(self) + 1);
    // One try in four succeeds: a random number below 0.25 gives 0, and the others give 1, 2 or 3.
    if (std::floor(random(env) * 4) != 0) return;
    traceLine(env, bodies::poolString(env, strings::flourish));
    // Twice the random number less 1 spreads the pan from -1 to 1, so each flourish comes from
    // another place between left and right.
    OpeningSounds::call_playSound(soundPlayer(env), bodies::poolString(env, strings::flourish), 0, 1, 0,
                                  random(env) * 2 - 1, 12);
}

// A touch entry is an array: 1 and 2 hold the previous x and y, 3 and 4 the latest. The zoom
// compares the two pairs.
double touchValue(MethodFrame* frame, Atom touch, int32_t index) {
    return aotToNumber(frame, entry(frame, touch, index));
}

}  // namespace

void startRatingKit(MethodFrame* frame, MethodEnv* env) {
    AvmCore* core = env->core();
    const Names names{frame, env};
    // The guard must exist before the block is entered, because beginCatch uses it to take over
    // the thrown error.
    ExceptionFrame guard(core);
    try {
        const Atom kit = globalValue(env, multinames::ApplicationRater);
        callOn(names, kit, multinames::init, {});
        // A device without support is no error: start-up goes on with neither identifiers nor a
        // launch reported.
        if (!aotToBoolean(frame, names.get(kit, multinames::isSupported))) return;
        traceLine(env, bodies::poolString(env, strings::Application_Rater_is_supported_));
        const Atom service = names.get(kit, multinames::service);
        callOn(names, service, multinames::setApplicationId,
               {text(env, strings::androidPackage), names.get(kit, multinames::IMPLEMENTATION_ANDROID)});
        callOn(names, service, multinames::setApplicationId,
               {text(env, strings::storeApplication), names.get(kit, multinames::IMPLEMENTATION_IOS)});
        // Set before the launch is reported, so the kit already has the setting when it handles
        // that call.
        names.set(service, multinames::autoPrompt, kFalseAtom);
        callOn(names, service, multinames::applicationLaunched, {});
    } catch (const ScriptThrow& thrown) {
        // Must come first in the handler, before the raised value is read and further script calls
        // are made.
        guard.beginCatch(thrown);
        Exception* raised = core->currentException;
        // Script code can throw any value. Just instances of the Error class are absorbed here,
        // and anything else is thrown on to the caller.
        auto* errorClass = static_cast<ClassClosure*>(env->toplevel()->builtinClass(Toplevel::kErrorClass));
        if (!errorClass || !core->istype(raised->atom, errorClass->ivtable()->traits()))
            core->throwException(raised);
        traceLine(env, aotConvertToString(frame, raised->atom));
    }
}

// The sequence runs first, so a panel it opens is already seen by runInstructions in the same
// pass.
void runOpening(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Names names{frame, env};
    runOpeningSequence(names, self);
    runInstructions(names, self);
    runFlourish(names, self);
}

// Needs tcount from the frame loop, and works on the entries in slots 1 and 2. The new target is
// set after PositionVisuals has run, so that call can use it from the next frame on.
void zoomWithTwoFingers(MethodFrame* frame, MovieClipObject* self, ScriptObject* locals, MethodEnv* env) {
    const Atom table = objectAtom(present(env, Self::get_private_touch_array(self)));
    const Atom first = entry(frame, table, 1);
    const Atom second = entry(frame, table, 2);
    // Two fingers present but not in slots 1 and 2 are not zoomed on in that frame.
    if (Locals::get_tcount(locals) > 1 && !isNullOrUndefinedAtom(first) && !isNullOrUndefinedAtom(second)) {
        // The A values are the gap between the fingers at their previous points, the B values the
        // gap at their latest ones.
        Locals::set_xdA(locals, touchValue(frame, first, 1) - touchValue(frame, second, 1));
        Locals::set_ydA(locals, touchValue(frame, first, 2) - touchValue(frame, second, 2));
        Locals::set_xdB(locals, touchValue(frame, first, 3) - touchValue(frame, second, 3));
        Locals::set_ydB(locals, touchValue(frame, first, 4) - touchValue(frame, second, 4));
        const double xdA = Locals::get_xdA(locals), ydA = Locals::get_ydA(locals);
        const double xdB = Locals::get_xdB(locals), ydB = Locals::get_ydB(locals);
        Locals::set_disA(locals, std::sqrt(xdA * xdA + ydA * ydA));
        Locals::set_disB(locals, std::sqrt(xdB * xdB + ydB * ydB));
        const double disA = Locals::get_disA(locals);
        // Fingers that stood on one point give no ratio: the target would be infinite or
        // not a number, which no later bound removes. That frame does not zoom.
        if (disA > 0) {
            // The target changes by the same share as the distance. With a target of 1.5 and
            // fingers that went from 100 to 120 apart, it becomes 1.5 + 1.5 * 20 / 100 = 1.8.
            const double target = Self::get_private_scaleoffset_targ(self);
            Self::set_private_scaleoffset_targ(self,
                                               target + target * (Locals::get_disB(locals) - disA) / disA);
            // How far the target has gone from 1 towards the hole's own zoom: a target of 1.8 with
            // holecamsc at 2 gives about 0.8. The tiny addend keeps the divisor from being 0 when
            // holecamsc is exactly 1.
            const double toward = (Self::get_private_scaleoffset_targ(self) - 1) /
                                  (Self::get_private_holecamsc(self) - 1 + 0.00000001);
            // The value is capped at 1 but has no lower bound, so a target below 1 with holecamsc
            // above 1 gives a negative one. Not-a-number is passed through explicitly, because
            // std::min in this argument order would turn it into 1.
            Self::set_private_zoommultiplier(self, std::isnan(toward) ? toward : std::min(1.0, toward));
        }
    }
    // Done for each finger present, even in a frame that did not zoom. Otherwise the next zoom
    // would also include movement from earlier frames and jump.
    for (Locals::set_num(locals, 1); Locals::get_num(locals) <= Self::get_private_touchfingermax(self);
         Locals::set_num(locals, Locals::get_num(locals) + 1)) {
        const Atom touch = entry(frame, table, Locals::get_num(locals));
        if (isNullOrUndefinedAtom(touch)) continue;
        setEntry(frame, touch, 1, entry(frame, touch, 3));
        setEntry(frame, touch, 2, entry(frame, touch, 4));
    }
}

// Removes just the listener. The panel and its instruct state stay as they are, and a panel whose
// button does not exist at the moment is left alone.
void dropPlayListenerForDefaults(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Names names{frame, env};
    if (!Self::get_private_instructions(self)) return;
    const Atom button = playButton(names, self);
    if (aotToBoolean(frame, button) && dropFirstPlay(names, self, button))
        traceLine(env, bodies::poolString(env, strings::defaultsRemoved));
}

// With three or more completed games the reset is immediate. Otherwise the window closes and the
// opening is taken up again at stage 2, so that the instructions panel comes back.
Atom Main_instance_private_PlayAgain(MovieClipObject* self, MethodEnv* env) {
    if (Self::get_private_completes(self) > 2) {
        Self::call_private_reset(self, 1);
        return kUndefinedAtom;
    }
    Self::call_private_CloseWindow(self);
    // RemoveInstructions is what sets stage 4. At 3 or below the opening is still running or its
    // panel is open, so a second start is not allowed.
    if (Self::get_private_introstage(self) <= 3) return kUndefinedAtom;
    Self::call_private_Defaults(self);
    // These fields are set after Defaults has run, so it cannot overwrite them. At -1 the frame
    // loop neither aims nor moves the ball, and the player's clock stands.
    Self::set_private_md(self, -1);
    // Puts the stopwatch far enough back that the 1.5 s wait is already over: with syncTimer at
    // 60000 it becomes -40000, and 60000 is above -38500. The panel then opens as soon as no popup
    // is in the way.
    Self::set_private_stopwatch(self, double(Self::get_private_syncTimer(self)) - 100000);
    Self::set_private_introstage(self, 2);
    // Music still at its top volume is left to play on. It is started again just when it is
    // enabled and its volume has dropped.
    if (Self::get_private_musicEnabled(self) &&
        Self::get_private_mvol(self) < Self::get_private_mvol_top(self)) {
        Self::call_private_Playmusic(self);
        MethodFrameScope scope(env->core(), env);
        traceLine(env, joined(scope.frame(), bodies::poolString(env, strings::mplay1),
                              number(env, Self::get_private_mvol(self))));
    }
    return kUndefinedAtom;
}

// The button's frame serves as the memory of a two-step question. The first press moves it to
// frame 5, and a press while it is above frame 2 counts as the answer: it returns to frame 1 and
// the game starts again.
Atom Main_instance_private_Restart(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    Self::call_private_BipSound(self);
    const Atom button =
        names.get(objectAtom(present(env, Self::get_private_totaltag(self))), multinames::playagain_btn);
    if (names.number(button, multinames::currentFrame) > 2) {
        goStop(names, button, intToAtom(1));
        Self::call_private_PlayAgain(self);
    } else {
        goStop(names, button, intToAtom(5));
        Self::set_private_confirmEnable(self, false);
    }
    return kUndefinedAtom;
}

Atom Main_instance_private_CloseConfirm(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    const Atom button =
        names.get(objectAtom(present(env, Self::get_private_totaltag(self))), multinames::playagain_btn);
    // Takes back the question Restart opened. On any other frame the button is left untouched.
    if (names.number(button, multinames::currentFrame) == 5) goStop(names, button, intToAtom(1));
    return kUndefinedAtom;
}

Atom Main_instance_private_AddInstructions(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    // Keeps it to one panel at a time. The old one is taken out with its listener before the field
    // is overwritten, since afterwards nothing here could reach it.
    if (Self::get_private_instructions(self)) Self::call_private_RemoveInstructions(self);
    Self::set_private_instructions(self, names.create(multinames::Instructions));
    auto* panel = static_cast<MovieClipObject*>(present(env, Self::get_private_instructions(self)));
    OpeningContainer::call_addChild(self, panel);
    names.setNumber(panel->toAtom(), multinames::scaleX, Self::call_Oniphone(self) ? 1.7 : 0.9);
    // scaleY is copied from the value read back from scaleX, so the panel keeps its proportions.
    names.set(panel->toAtom(), multinames::scaleY, names.get(panel->toAtom(), multinames::scaleX));
    // Centred across and slightly above the middle: with a swidth of 800, a sheight of 600 and no
    // mobile offset the point is 400, 294.
    Self::call_private_SetMovieclipTransform(
        self, panel, Self::get_private_swidth(self) * 0.5 + Self::get_private_xmobile(self),
        Self::get_private_sheight(self) * 0.49 + Self::get_private_ymobile(self), false, 1);
    // The play button is not armed here. This value makes runInstructions do it once the opening
    // animation has reached its label.
    Self::set_private_instruct(self, 1);
    return kUndefinedAtom;
}

// Can be called with the panel in any state. With no panel it returns at once and leaves
// introstage as it is.
Atom Main_instance_private_RemoveInstructions(MovieClipObject* self, MethodEnv* env) {
    ScriptObject* panel = Self::get_private_instructions(self);
    if (!panel) return kUndefinedAtom;
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    // After a normal closing the listener is already gone. It is still there when AddInstructions
    // replaces a panel that was armed and not closed.
    const Atom button = playButton(names, self);
    if (aotToBoolean(names.frame, button) && dropFirstPlay(names, self, button))
        traceLine(env, bodies::poolString(env, strings::removed_play_button_listener));
    OpeningContainer::call_removeChild(self, static_cast<DisplayObject*>(panel));
    Self::set_private_instructions(self, nullptr);
    // Stage 4 lets PlayAgain pass its check and keeps the opening sequence from adding another
    // panel.
    Self::set_private_introstage(self, 4);
    Self::set_private_instruct(self, 0);
    return kUndefinedAtom;
}

// Just asks for the closing: the next runInstructions removes the listener and starts the
// animation, while the game is reset at once.
Atom Main_instance_private_FirstPlay(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    Self::set_private_instruct(self, -1);
    Self::call_private_reset(self, 1);
    Self::call_private_MenuSound(self);
    return kUndefinedAtom;
}

Atom Main_instance_private_Play(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    Self::call_private_MenuSound(self);
    // With no panel open this value has no effect, because runInstructions returns early, and the
    // next AddInstructions sets it to 1.
    Self::set_private_instruct(self, -1);
    Self::call_private_reset(self, 1);
    return kUndefinedAtom;
}

Atom Main_instance_private_MusicOn(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    showSwitch(self, env, Self::get_private_totaltag(self), multinames::music, 1);
    Self::call_private_Playmusic(self);
    // PlayAgain reads this flag, so the choice also holds for the next game.
    Self::set_private_musicEnabled(self, true);
    return kUndefinedAtom;
}

Atom Main_instance_private_MusicOff(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    showSwitch(self, env, Self::get_private_totaltag(self), multinames::music, 2);
    // Stops the music's channel alone, so the menu sound below and the other effects can still be
    // heard.
    OpeningSounds::call_stopSound(soundPlayer(env), 3);
    Self::set_private_musicEnabled(self, false);
    Self::call_private_MenuSound(self);
    return kUndefinedAtom;
}

// Restores fullvol and puts the switch on frame 1, the frame soundIsOn takes as on.
Atom Main_instance_private_AudioOn(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    switchSound(self, env, 1, Self::get_private_fullvol(self));
    return kUndefinedAtom;
}

// Mutes the mixer and stops no channel, so music that is playing runs on silently and is heard
// further along when the sound returns.
Atom Main_instance_private_AudioOff(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    switchSound(self, env, 2, 0);
    return kUndefinedAtom;
}

Atom Main_instance_private_BeepSound(MovieClipObject*, MethodEnv* env) {
    // The pan of 0.5 places the beep to the right of the middle, unlike the hover and menu sounds,
    // which are centred.
    playInterfaceSound(env, strings::beep, 0.13, 0.5, 0);
    return kUndefinedAtom;
}

Atom Main_instance_private_HoverSound(MovieClipObject*, MethodEnv* env) {
    playInterfaceSound(env, strings::hover, 0.3, 0, 4);
    return kUndefinedAtom;
}

Atom Main_instance_private_MenuSound(MovieClipObject*, MethodEnv* env) {
    playInterfaceSound(env, strings::menu, 1, 0, 0);
    return kUndefinedAtom;
}

Atom Main_instance_private_RollOver(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    // Drops an aim in progress, the same value checkTouchBorder sets when a touch reaches the
    // border.
    Self::set_private_aim(self, 0);
    return kUndefinedAtom;
}

Atom Main_instance_private_ActivateListener(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    Self::call_private_Unfreeze(self);
    return kUndefinedAtom;
}

Atom Main_instance_private_DeactivateListener(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    Self::call_private_Freeze(self);
    return kUndefinedAtom;
}

Atom Main_instance_private_Freeze(MovieClipObject* self, MethodEnv* env) {
    setFrozen(self, env, true);
    return kUndefinedAtom;
}

Atom Main_instance_private_Unfreeze(MovieClipObject* self, MethodEnv* env) {
    setFrozen(self, env, false);
    return kUndefinedAtom;
}

// Ends the application with exit code 0, the usual sign of a normal end. DeactivateListener, in
// contrast, just freezes the game.
Atom Main_instance_private_deactivate(MovieClipObject*, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    const Atom application = names.get(globalValue(env, multinames::vantor_desktop_NativeApplication),
                                       multinames::nativeApplication);
    callOn(names, application, multinames::exit, {intToAtom(0)});
    return kUndefinedAtom;
}

Atom Main_closure_private_init_orientationChangeListener(Atom, ScriptObject* p_e, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    const Atom turn = objectAtom(p_e);
    const Atom after = names.get(turn, multinames::afterOrientation);
    // The turn is cancelled while it is still being announced, which is when preventDefault has an
    // effect. Turns to the other orientations go through, so the game can still flip between the
    // two landscape positions.
    if (aotEquals(names.frame, after, text(env, strings::default_)) ||
        aotEquals(names.frame, after, text(env, strings::upsideDown)))
        callOn(names, turn, multinames::preventDefault, {});
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
