// The info panel's links and the score table's share feature.
//
// Each link button opens one page in a new window through the game's web class. The share
// handlers compose a boast from the figure `sharetype` names, read off the open score
// table, and open the share page of Twitter or Facebook with it; the boast and the game's
// address go into the page's address escaped as URL components, so a text with "&", "#"
// or spaces cannot change the query. The zones choose the figure once the tally has shown
// it. The game attaches none of the share, zone and sponsor handlers to anything.

#include <cstdint>

#include "MainCalls.h"
#include "MainCode.h"
#include "game/main/MainBodySupport.h"
#include "game/main/MainHole.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Main::code {

using namespace ::Quenvar;
using namespace support;
using namespace holes;

namespace {

// Web.getURL(address, "_blank").
Atom openPage(MethodFrame* frame, MethodEnv* env, String* address) {
    const Names names{frame, env};
    callOn(names, globalValue(env, multinames::Zureruza_Web), multinames::getURL,
           {address ? stringToAtom(address) : kNullObjectAtom, text(env, strings::_blank)});
    return kUndefinedAtom;
}

Atom openFixedPage(MethodEnv* env, uint32_t address) {
    MethodFrameScope scope(env->core(), env);
    return openPage(scope.frame(), env, bodies::poolString(env, address));
}

// A String field as the script's concatenation shows it: null reads as "null".
String* shownText(MethodFrame* frame, String* value) {
    return value ? value : aotConvertToString(frame, kNullObjectAtom);
}

// `value` escaped as a URL component.
String* component(MethodFrame* frame, MethodEnv* env, String* value) {
    return Toplevel::encodeURIComponent(atomObject(env->scope()->getScope(0)), shownText(frame, value));
}

String* concat(String* left, String* right) {
    return String::concatStrings(left, right);
}

// A zone's figure is chosen once the tally has shown it, and, but for the rank, only for a
// bank that holds a score for the last hole.
Atom chooseFigure(MovieClipObject* self, MethodEnv* env, int32_t figure) {
    if (!(Self::get_private_totaltype(self) > figure - 1) || Self::get_private_sharetype(self) == figure)
        return kUndefinedAtom;
    if (figure == 5) {
        Self::set_private_sharetype(self, 5);
        return kUndefinedAtom;
    }
    const int32_t bank = Self::get_private_showbank(self);
    if (!(bank > 0 || Self::get_private_hole(self) > Self::get_private_endhole(self))) return kUndefinedAtom;
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Atom row = entry(frame, objectAtom(present(env, Self::get_private_points(self))), bank);
    if (aotToNumber(frame, entry(frame, row, Self::get_private_endhole(self))) > 0)
        Self::set_private_sharetype(self, figure);
    return kUndefinedAtom;
}

Atom setTargetAlpha(MethodEnv* env, ScriptObject* event, double alpha) {
    MethodFrameScope scope(env->core(), env);
    const Names names{scope.frame(), env};
    names.setNumber(names.get(objectAtom(present(env, event)), multinames::currentTarget), multinames::alpha,
                    alpha);
    return kUndefinedAtom;
}

}  // namespace

Atom Main_instance_private_Website(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    return openPage(scope.frame(), env, Self::get_private_devurl(self));
}

Atom Main_instance_private_GHtwitterButton(MovieClipObject*, ScriptObject*, MethodEnv* env) {
    return openFixedPage(env, strings::twitterPage);
}

Atom Main_instance_private_GHfacebookButton(MovieClipObject*, ScriptObject*, MethodEnv* env) {
    return openFixedPage(env, strings::facebookPage);
}

Atom Main_instance_private_GHbandcampButton(MovieClipObject*, ScriptObject*, MethodEnv* env) {
    return openFixedPage(env, strings::soundtrackPage);
}

Atom Main_instance_private_GHplovikButton(MovieClipObject*, ScriptObject*, MethodEnv* env) {
    return openFixedPage(env, strings::otherGamePage);
}

Atom Main_instance_private_ScoreBoast(MovieClipObject* self, MethodEnv* env) {
    const int32_t figure = Self::get_private_sharetype(self);
    if (figure < 1 || figure > 5) return kUndefinedAtom;
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    const Names names{frame, env};
    auto pool = [&](uint32_t id) { return bodies::poolString(env, id); };
    auto tableText = [&](uint32_t field) {
        const Atom table = objectAtom(Self::get_private_totaltag(self));
        return aotConvertToString(frame, names.get(names.get(table, field), multinames::text));
    };
    String* url = shownText(frame, Self::get_private_gameurl(self));
    String* boast = nullptr;
    switch (figure) {
        case 1:
            boast = concat(concat(concat(pool(strings::boastScored), tableText(multinames::parresult)),
                                  pool(strings::boastOn)),
                           url);
            break;
        case 2:
            boast = concat(concat(concat(pool(strings::boastScored), tableText(multinames::glimmerresult)),
                                  pool(strings::boastOn)),
                           url);
            break;
        case 3:
            boast = concat(concat(concat(pool(strings::boastCompleted), url), pool(strings::boastIn)),
                           tableText(multinames::clock));
            break;
        case 4:
            boast = concat(concat(concat(pool(strings::boastScored), tableText(multinames::totalpoints)),
                                  pool(strings::boastOn)),
                           url);
            break;
        default:
            boast = concat(
                concat(concat(pool(strings::boastRank), shownText(frame, Self::get_private_rankname(self))),
                       pool(strings::boastOn)),
                url);
            break;
    }
    Self::set_private_boaststring(self, boast);
    return kUndefinedAtom;
}

Atom Main_instance_private_ShareScoreTW(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    Self::call_private_ScoreBoast(self);
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    return openPage(frame, env,
                    concat(bodies::poolString(env, strings::twitterShare),
                           component(frame, env, Self::get_private_boaststring(self))));
}

Atom Main_instance_private_ShareScoreFB(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    Self::call_private_ScoreBoast(self);
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    String* address = concat(bodies::poolString(env, strings::facebookShare),
                             component(frame, env, Self::get_private_gameurl(self)));
    address = concat(concat(address, bodies::poolString(env, strings::titleKey)),
                     component(frame, env, Self::get_private_boaststring(self)));
    return openPage(frame, env, address);
}

Atom Main_instance_private_ParZone(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    return chooseFigure(self, env, 1);
}

Atom Main_instance_private_GlimmerZone(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    return chooseFigure(self, env, 2);
}

Atom Main_instance_private_TimeZone(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    return chooseFigure(self, env, 3);
}

Atom Main_instance_private_TotalZone(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    return chooseFigure(self, env, 4);
}

Atom Main_instance_private_RankZone(MovieClipObject* self, ScriptObject*, MethodEnv* env) {
    return chooseFigure(self, env, 5);
}

Atom Main_instance_private_SponOver(MovieClipObject*, ScriptObject* p_evt, MethodEnv* env) {
    return setTargetAlpha(env, p_evt, 1.4);
}

Atom Main_instance_private_SponOut(MovieClipObject*, ScriptObject* p_evt, MethodEnv* env) {
    return setTargetAlpha(env, p_evt, 1);
}

Atom Main_instance_private_Sponsor(MovieClipObject*, ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom Main_instance_private_Sponsor2(MovieClipObject*, ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom Main_instance_private_JIG(MovieClipObject*, ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

}  // namespace abcblock::Main::code
