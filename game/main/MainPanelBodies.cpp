// The pop-up panels over the course and the game's side of Game Center.
//
// OpenInfo opens the info panel (help pages, scores button, links) after closing any
// panel open; CloseWindow takes whichever panel is open down with the listeners it had
// and shows the course again; MenuFrame enlarges a panel on phones; HideGame and ShowGame
// hide and show the course layers behind a panel.
//
// initGC signs the player in and listens for the results: a failed sign-in is retried
// at most five times, a failed achievement while fewer than six submissions in a row
// failed; a failed score is counted and never sent again. Nothing is queued while the
// player is signed out.

#include <cstdint>
#include <initializer_list>

#include "ApiCallsPackage.vantor.display.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "SFXCalls.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainHole.h"
#include "player/script/PlayerToplevel.h"
#include "vm/abc/AbcEnv.h"
#include "vm/core/String.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;
using namespace holes;

namespace {

namespace PanelSounds = abcblock::SFX::SFX::statics;

// The info panel's listeners, in the order OpenInfo attaches them.
struct PanelListener {
    // Property id of the button or clip, looked up on the panel by name when the row is used. The
    // Game Center rows set it to 0, because their events come from the controller itself and no
    // child is looked up.
    uint32_t child;
    // String id of the event. Attaching and detaching must use the same type, or the listener
    // stays on.
    uint32_t type;
    // Dispatch id of the handler method on the main object.
    uint32_t handler;
};
// OpenInfo attaches from this table and closeInfoPanel detaches from it, so a row added here is
// covered at both ends. The scoring clip has two rows because mouseOver and mouseOut are separate
// events.
constexpr PanelListener kInfoPanelListeners[] = {
    {multinames::close_btn, strings::mouseUp, Self::dispatch::private_CloseWindowButton},
    {multinames::scores_btn, strings::mouseUp, Self::dispatch::private_ScoresButton},
    {multinames::scoring, strings::mouseOver, Self::dispatch::private_Scoring2},
    {multinames::scoring, strings::mouseOut, Self::dispatch::private_Scoring1},
    {multinames::website_btn, strings::mouseUp, Self::dispatch::private_Website},
    {multinames::ghbandcamp, strings::mouseUp, Self::dispatch::private_GHbandcampButton},
    {multinames::ghfacebook, strings::mouseUp, Self::dispatch::private_GHfacebookButton},
    {multinames::ghtwitter, strings::mouseUp, Self::dispatch::private_GHtwitterButton},
    {multinames::ghplovik, strings::mouseUp, Self::dispatch::private_GHplovikButton},
};

// The score table's buttons CloseWindow takes its listeners off.
constexpr PanelListener kScoreTableListeners[] = {
    {multinames::info_btn, strings::mouseUp, Self::dispatch::private_OpenInfo},
    {multinames::playagain_btn, strings::mouseUp, Self::dispatch::private_Restart},
    {multinames::highscores_btn, strings::mouseUp, Self::dispatch::private_loadHighscores},
    {multinames::close_btn, strings::mouseUp, Self::dispatch::private_CloseWindowButton},
};

// The cast is unchecked, so pass only objects that really are display objects.
DisplayObject* shownObject(MethodEnv* env, ScriptObject* object) {
    return static_cast<DisplayObject*>(present(env, object));
}

// `layer` shrunk to nothing and hidden.
void hideLayer(MethodEnv* env, ScriptObject* layer) {
    DisplayObject* hidden = shownObject(env, layer);
    // Scale and visibility are both changed, so a layer comes back only when both are restored;
    // setting visible alone would leave it at zero size.
    Display::call_set_scaleX(hidden, 0);
    Display::call_set_scaleY(hidden, 0);
    Display::call_set_visible(hidden, false);
}

// Expects the score table to be open: it works on the clip in totaltag, which CloseWindow vouches
// for by testing popup for 1. Listeners come off first, while the children can still be reached
// through the table, then the clip is removed and the field cleared.
void closeScoreTable(const Names& names, MovieClipObject* self) {
    MethodEnv* env = names.env;
    MethodFrame* frame = names.frame;
    const Atom table = objectAtom(Self::get_private_totaltag(self));
    // Finds a numbered child by its built name: the pooled prefix followed by the number, so 7
    // gives the prefix with 7 on the end.
    auto childNamed = [&](uint32_t prefix, int32_t number) {
        return callOn(names, table, multinames::getChildByName,
                      {stringToAtom(joined(frame, bodies::poolString(env, prefix), intToAtom(number)))});
    };
    // The counter is a field of the main object, not a local. Closing the table therefore
    // overwrites whatever it held, and nothing called from the loop body may change it.
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= 18;
         Self::set_private_a(self, Self::get_private_a(self) + 1)) {
        const Atom tile = childNamed(strings::holeButtonPrefix, Self::get_private_a(self));
        // Two separate steps for each tile: this takes off the main object's own LevSel handler,
        // and the RemoveListeners call below asks the tile to drop its own.
        stopListening(names, self, tile, strings::mouseUp, Self::dispatch::private_LevSel);
        callOn(names, tile, multinames::RemoveListeners, {});
    }
    // Twelve bubbles, as the table has always taken down; the other four listen weakly
    // and a removed table gets no pointer events.
    for (Self::set_private_a(self, 1); Self::get_private_a(self) <= 12;
         Self::set_private_a(self, Self::get_private_a(self) + 1))
        callOn(names, childNamed(strings::medalBubblePrefix, Self::get_private_a(self)),
               multinames::RemoveListeners, {});
    const Atom banks = names.get(table, multinames::banks);
    // The two arrays run in parallel: entry n of one belongs to entry n of the other, so a
    // reordering must be made in both.
    const uint32_t bankNames[] = {multinames::bank0, multinames::bank1, multinames::bank2, multinames::bank3};
    const uint32_t bankHandlers[] = {Self::dispatch::private_Bank0, Self::dispatch::private_Bank1,
                                     Self::dispatch::private_Bank2, Self::dispatch::private_Bank3};
    for (int32_t bank = 0; bank < 4; ++bank)
        stopListening(names, self, names.get(banks, bankNames[bank]), strings::mouseUp, bankHandlers[bank]);
    for (const PanelListener& listener : kScoreTableListeners)
        stopListening(names, self, names.get(table, listener.child), listener.type, listener.handler);
    // The music buttons sit one level deeper, inside the music clip, and listen for click instead
    // of mouseUp, which is why they are not rows of kScoreTableListeners.
    const Atom music = names.get(table, multinames::music);
    stopListening(names, self, names.get(music, multinames::music1_btn), strings::click,
                  Self::dispatch::private_MusicOff);
    stopListening(names, self, names.get(music, multinames::music2_btn), strings::click,
                  Self::dispatch::private_MusicOn);
    abcblock::Api::vantor_display_DisplayObjectContainer::instance::call_removeChild(
        self, shownObject(env, Self::get_private_totaltag(self)));
    // Cleared only after removeChild, which still reads the field to know what to remove.
    Self::set_private_totaltag(self, nullptr);
    Self::call_private_Untouch(self);
    Display::call_set_visible(shownObject(env, Self::get_private_arrow01(self)), false);
    Display::call_set_visible(shownObject(env, Self::get_private_arrow02(self)), false);
}

// Expects the info panel to be open, which CloseWindow checks by testing popup for 2. The order
// matters: listeners are looked up through the panel, the panel is removed, and only then is
// helptag cleared.
void closeInfoPanel(const Names& names, MovieClipObject* self) {
    const Atom panel = objectAtom(Self::get_private_helptag(self));
    for (const PanelListener& listener : kInfoPanelListeners)
        stopListening(names, self, names.get(panel, listener.child), listener.type, listener.handler);
    abcblock::Api::vantor_display_DisplayObjectContainer::instance::call_removeChild(
        self, shownObject(names.env, Self::get_private_helptag(self)));
    Self::set_private_helptag(self, nullptr);
}

// gcController.authenticate().
void authenticate(MethodFrame* frame, MovieClipObject* self, MethodEnv* env) {
    const Names names{frame, env};
    callOn(names, objectAtom(present(env, Self::get_private_gcController(self))), multinames::authenticate,
           {});
}

// In debug builds the interface's debug field shows `prefix` and the failure count.
void showSubmission(MethodFrame* frame, MovieClipObject* self, MethodEnv* env, uint32_t prefix) {
    // Outside debug mode this returns before the interface or its debug field is touched.
    if (!Self::get_private_debugmode(self)) return;
    const Names names{frame, env};
    const Atom field = names.get(objectAtom(present(env, Self::get_private_UI(self))), multinames::debug);
    // The count is read at the moment of the call, so the caller decides whether the text shows it
    // before or after a change.
    Self::call_private_UpdateText(
        self, atomObject(field),
        joined(frame, bodies::poolString(env, prefix), intToAtom(Self::get_private_subTries(self))));
}

}  // namespace

// ----- the info panel

Atom Main_instance_private_OpenInfo(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    // Must come first. CloseWindow removes the open panel, sets popup to 0, undoes the blur and
    // shows the course, so running it later would take down the new panel or undo the steps below.
    // Opening the panel while it is already open replaces it with a fresh one.
    Self::call_private_CloseWindow(self);
    Self::call_private_blurBG(self, 1);
    Self::call_private_InfoSound(self);
    Self::set_private_helptag(self, names.create(multinames::Helptag));
    // Sets the base position, which has to happen before MenuFrame, since that shifts the panel
    // relative to where it stands.
    Self::call_private_SetMovieclipTransform(self, Self::get_private_helptag(self),
                                             Self::get_private_xmobile(self), Self::get_private_ymobile(self),
                                             false, 1);
    const Atom panel = objectAtom(Self::get_private_helptag(self));
    for (const PanelListener& listener : kInfoPanelListeners)
        listenOn(names, self, names.get(panel, listener.child), listener.type, listener.handler, true);
    // Page 2 holds the control hints; each completed game moves the panel a page on.
    const int32_t page = Self::get_private_showncontrols(self) ? Self::get_private_completes(self) + 2 : 2;
    // With the controls already shown and three completed games the page is 3 + 2 = 5; until they
    // have been shown it is 2, whatever the count.
    goStop(names, names.get(panel, multinames::pages), intToAtom(page));
    abcblock::Api::vantor_display_DisplayObjectContainer::instance::call_addChild(
        self, shownObject(env, Self::get_private_helptag(self)));
    // Tells CloseWindow which panel to take down: 1 is the score table, 2 this panel, 0 none.
    Self::set_private_popup(self, 2);
    Self::call_private_MenuFrame(self, Self::get_private_helptag(self));
    Self::call_private_HideGame(self);
    return kUndefinedAtom;
}

namespace {

// Works on the open info panel's scoring clip, whose hover listeners lead here: page 2 while the
// pointer is over it, page 1 once it leaves.
Atom showScoringPage(MovieClipObject* self, MethodEnv* env, int32_t page) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    goStop(names, names.get(objectAtom(Self::get_private_helptag(self)), multinames::scoring),
           intToAtom(page));
    return kUndefinedAtom;
}

}  // namespace

Atom Main_instance_private_Scoring1(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    return showScoringPage(self, env, 1);
}

Atom Main_instance_private_Scoring2(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    return showScoringPage(self, env, 2);
}

// Harmless with no panel open: the course is shown again all the same.
Atom Main_instance_private_CloseWindow(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    // At most one teardown is needed, because popup holds a single value. It is reset only after
    // the teardown, and the steps that follow run whichever panel was open.
    if (Self::get_private_popup(self) == 1) closeScoreTable(names, self);
    if (Self::get_private_popup(self) == 2) closeInfoPanel(names, self);
    Self::set_private_linkmode(self, 0);
    Self::call_private_blurBG(self, 0);
    // With popup at 0, a second CloseWindow skips both teardowns and so never reaches for a panel
    // field that has been cleared.
    Self::set_private_popup(self, 0);
    Self::call_private_ShowGame(self);
    PanelSounds::call_stopSound(soundPlayer(env), 1);
    Self::call_RemoveDragNotice(self);
    return kUndefinedAtom;
}

Atom Main_instance_private_CloseWindowButton(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    Self::call_private_CloseWindow(self);
    // Played after CloseWindow, because that method stops sound on its way out and would otherwise
    // run after this sound had started.
    Self::call_private_MenuSound(self);
    return kUndefinedAtom;
}

// Phones show panels larger, an iPhone 4 a little less so; tablets leave them as made.
Atom Main_instance_private_MenuFrame(MovieClipObject* self, ScriptObject* p_mov, MethodEnv* env) {
    if (!Self::call_Oniphone(self)) return kUndefinedAtom;
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    const Atom system = names.get(globalValue(env, multinames::myData), multinames::myOSLowerCase);
    const int32_t found =
        aotToInt(frame, callOn(names, system, multinames::indexOf, {text(env, strings::iphone4)}));
    DisplayObject* panel = shownObject(env, p_mov);
    // indexOf gives -1 when the text is missing, so 0 or more means it was found, including right
    // at the start.
    const bool iphone4 = found >= 0;
    Display::call_set_scaleX(panel, iphone4 ? 1.18 : 1.3);
    Display::call_set_scaleY(panel, Display::call_get_scaleX(panel));
    // Scale is set outright but position is moved from its current value, so a second call on the
    // same panel would shift it again. A panel at x 200, y 100 goes to 90, 105 on most phones and
    // to 130, 125 on an iPhone 4.
    Display::call_set_x(panel, Display::call_get_x(panel) - (iphone4 ? 70 : 110));
    Display::call_set_y(panel, Display::call_get_y(panel) + (iphone4 ? 25 : 5));
    const Atom rainbow = names.get(p_mov->toAtom(), multinames::rainbow_man);
    // Not every panel need have this clip; one without it is simply left alone.
    if (!isNullOrUndefinedAtom(rainbow)) setShown(names, rainbow, false);
    return kUndefinedAtom;
}

Atom Main_instance_private_HideGame(MovieClipObject* self, MethodEnv* env) {
    Self::call_private_ScaleGamebg(self, 0);
    for (ScriptObject* layer : {Self::get_private_fore(self), Self::get_private_masked(self),
                                Self::get_private_UI(self), Self::get_private_holeflag(self)})
        hideLayer(env, layer);
    Self::set_private_flagheight(self, 0);
    hideLayer(env, Self::get_private_locator(self));
    // Unlike the layers above, this one keeps its scale and is only made invisible.
    Display::call_set_visible(shownObject(env, Self::get_private_riser(self)), false);
    return kUndefinedAtom;
}

// ----- Game Center

Atom Main_instance_private_initGC(MovieClipObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    // Only starts the sign-in. The outcome arrives later as an event, in authTrue or authFailed.
    authenticate(frame, self, env);
    const Atom controller = objectAtom(present(env, Self::get_private_gcController(self)));
    const PanelListener results[] = {
        {0, strings::playerAuthenticated, Self::dispatch::private_authTrue},
        {0, strings::playerNotAuthenticated, Self::dispatch::private_authFailed},
        {0, strings::playerAuthenticationChanged, Self::dispatch::private_authChanged},
        {0, strings::submitScoreSucceeded, Self::dispatch::private_scoreSucceed},
        {0, strings::submitScoreFailed, Self::dispatch::private_scoreFailed},
        {0, strings::submitAchievementSucceeded, Self::dispatch::private_achievementSucceed},
        {0, strings::submitAchievementFailed, Self::dispatch::private_achievementFailed},
    };
    for (const PanelListener& result : results)
        listenOn(names, self, controller, result.type, result.handler, false);
    return kUndefinedAtom;
}

Atom Main_instance_private_authTrue(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    Self::set_private_authGC(self, true);
    // A success gives the next run of failures its full five retries again.
    Self::set_private_authTries(self, 0);
    return kUndefinedAtom;
}

// The first failure and five retries; the player then stays signed out.
Atom Main_instance_private_authFailed(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    Self::set_private_authTries(self, Self::get_private_authTries(self) + 1);
    // Failures one to five ask again and the sixth stops. The count is not reset on giving up, so
    // a later failure, for example after authChanged, gets no retry until a sign-in succeeds.
    if (Self::get_private_authTries(self) >= 6) return kUndefinedAtom;
    MethodFrameScope scope(env->core(), env);
    authenticate(scope.frame(), self, env);
    return kUndefinedAtom;
}

// Asks for sign-in again instead of judging the new state here; authGC and authTries are left to
// the handlers of the result.
Atom Main_instance_private_authChanged(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    authenticate(scope.frame(), self, env);
    return kUndefinedAtom;
}

Atom Main_instance_private_scoreSucceed(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    // Shown before the reset, so the text tells how many failures came before this success: after
    // two failures it reads 2.
    showSubmission(scope.frame(), self, env, strings::succTrace);
    Self::set_private_subTries(self, 0);
    return kUndefinedAtom;
}

// Counted and shown; a failed score is not sent again.
Atom Main_instance_private_scoreFailed(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    Self::set_private_subTries(self, Self::get_private_subTries(self) + 1);
    MethodFrameScope scope(env->core(), env);
    // Shown after counting, so the first failure reads 1.
    showSubmission(scope.frame(), self, env, strings::failTrace);
    return kUndefinedAtom;
}

Atom Main_instance_private_achievementSucceed(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    // The counter is shared with scores, so this success also clears failures that scores had
    // added.
    Self::set_private_subTries(self, 0);
    return kUndefinedAtom;
}

// The achievement being submitted goes again while fewer than six in a row failed.
Atom Main_instance_private_achievementFailed(MovieClipObject* self, ScriptObject*, MethodEnv*) {
    Self::set_private_subTries(self, Self::get_private_subTries(self) + 1);
    // Because scores count here too, three failed scores leave an achievement two resends: its
    // failures make the count 4 and 5, which send again, then 6, which stops. No argument is
    // passed, so the achievement to send must still be held in the object's state.
    if (Self::get_private_subTries(self) < 6) Self::call_private_submitGCachievement(self);
    return kUndefinedAtom;
}

Atom Main_instance_private_Submit(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    // The button goes before anything is sent, so it cannot be pressed twice for one table. The
    // table must be open, as the button is looked up on it.
    setShown(names, names.get(objectAtom(Self::get_private_totaltag(self)), multinames::submit_btn), false);
    Self::set_private_submitted(self, true);
    Self::call_private_BipSound(self);
    Self::call_private_SubmitScores(self);
    return kUndefinedAtom;
}

// The system's own review request where the kit offers one, else the kit's dialog unless
// the player declined it before.
Atom Main_instance_private_RequestReview(MovieClipObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    const Atom kit = globalValue(env, multinames::ApplicationRater);
    if (!aotToBoolean(frame, names.get(kit, multinames::isSupported))) return kUndefinedAtom;
    const Atom service = names.get(kit, multinames::service);
    const Atom review = names.get(service, multinames::review);
    if (aotToBoolean(frame, names.get(review, multinames::isSupported))) {
        // The system decides whether a prompt really appears, and the return keeps the kit's own
        // dialog from following it.
        callOn(names, review, multinames::requestReview, {});
        return kUndefinedAtom;
    }
    // Only the declined state stops the dialog; any other state goes on to show it.
    if (aotEquals(frame, names.get(service, multinames::state), names.get(kit, multinames::STATE_DECLINED)))
        return kUndefinedAtom;
    callOn(names, service, multinames::setDialogTitle, {text(env, strings::Enjoying_Glimmerhop_)});
    callOn(names, service, multinames::setDialogMessage,
           {text(env, strings::Please_take_a_moment_to_rate_it_on_the_App_Store_)});
    // The labels go in the order rate, decline, remind later. All texts are set before
    // showRateDialog, which opens the dialog with them.
    callOn(names, service, multinames::setLabels,
           {text(env, strings::Rate), text(env, strings::No_thanks), text(env, strings::Remind_me_later)});
    callOn(names, service, multinames::showRateDialog, {});
    return kUndefinedAtom;
}

Atom Main_instance_private_loadHighscores(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    // The press is heard even when enableNewGC is off and no leaderboard opens.
    Self::call_private_BipSound(self);
    if (!Self::get_private_enableNewGC(self)) return kUndefinedAtom;
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    callOn(names, objectAtom(present(env, Self::get_private_gcController(self))),
           multinames::showLeaderboardView, {text(env, strings::grp_hesk_totalpoints)});
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
