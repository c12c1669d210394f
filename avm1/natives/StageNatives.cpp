// The Stage natives (class id 666): scale mode, alignment, stage size, the show-menu
// flag, the display state and the full-screen source rectangle and sizes.
//
// They act on the display list of the calling movie (the main list without one) and
// never raise script errors: a setter without an argument, or one the root content
// refuses to the caller, does nothing.

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>

#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/SystemAlloc.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptThread.h"
#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"
#include "player/core/StageViewState.h"

namespace avm1 {

namespace {

using coreplayer::DisplayList;

// The index reaches the handler in call.nativeData. The setters of width and height have entries
// so that isSetter sends them to runSetter, whose default case leaves the stage size alone.
enum StageIndex : uint64_t {
    kGetScaleMode = 1,
    kSetScaleMode = 2,
    kGetAlign = 3,
    kSetAlign = 4,
    kStageGetWidth = 5,
    kSetWidth = 6,
    kStageGetHeight = 7,
    kSetHeight = 8,
    kGetShowMenu = 9,
    kSetShowMenu = 10,
    kGetDisplayState = 11,
    kSetDisplayState = 12,
    kGetFullScreenSourceRect = 100,
    kSetFullScreenSourceRect = 101,
    kGetFullScreenWidth = 102,
    kGetFullScreenHeight = 104,
    kDisplayCapability = 106,
};

// Indexed by the scale mode bits of layoutFlags, so the order has to follow the DisplayList mode
// constants. The getter indexes it directly and scaleModeOf searches it; a reordered entry would
// change both the name read and the mode set.
constexpr const char* kScaleModeNames[] = {"showAll", "noBorder", "exactFit", "noScale"};

// Masks the edges out of layoutFlags, which also holds the scale mode. Setting the alignment
// through this mask leaves the scale mode bits as they were.
constexpr uint32_t kAlignmentBits =
    DisplayList::kAlignLeft | DisplayList::kAlignRight | DisplayList::kAlignTop | DisplayList::kAlignBottom;

// The letters in the order the getter writes them.
struct AlignmentLetter {
    char letter;
    uint32_t bit;
};
// The getter walks this table from top to bottom, so a stage aligned by "rt" reads back as "TR".
// The setter looks letters up in the same table.
constexpr AlignmentLetter kAlignmentLetters[] = {
    {'L', DisplayList::kAlignLeft},
    {'T', DisplayList::kAlignTop},
    {'R', DisplayList::kAlignRight},
    {'B', DisplayList::kAlignBottom},
};

// The view orientations the full-screen sizes tell apart.
constexpr int32_t kOrientationHeightFirst = 0;
constexpr int32_t kOrientationLargerFirst = 1;
constexpr int32_t kOrientationSmallerFirst = 2;

// Argument 0's text, freed with the holder.
struct ArgumentText {
    ArgumentText(ScriptRuntime& player, ScriptAtom value) : text(player.atomToCString(value)) {}
    ~ArgumentText() { Zunder::systemFree(text); }
    // A copied holder would free the same buffer a second time, so copying is ruled out.
    ArgumentText(const ArgumentText&) = delete;
    ArgumentText& operator=(const ArgumentText&) = delete;
    // A failed conversion reads as empty text, which lets the setters walk the string without a
    // null test. Empty text means showAll for the scale mode, no edges for the alignment and no
    // change for the display state.
    const char* get() const { return text ? text : ""; }
    char* text;
};

// Falls back to the player's main list also when the movie has no root object or that object has
// no display list. The result is therefore not null, and the handler dereferences it directly.
DisplayList* stageDisplayList(coreplayer::CorePlayer& player, const NativeCallInfo& call) {
    coreplayer::SObject* root = call.movie ? call.movie->rootObject : nullptr;
    if (DisplayList* list = root ? root->getDisplayList() : nullptr) return list;
    return &player.displayList;
}

// Setters run only for content that may reach the root movie's.
bool maySetStage(coreplayer::CorePlayer& player, const NativeCallInfo& call) {
    // The question is asked in one direction, from the caller to the root. When either context is
    // missing the answer is no.
    coreplayer::SecurityContext* caller = callerSecurityContext(&player, call);
    coreplayer::SecurityContext* root = player.getRootSecurityContext();
    return caller && root && net::canAccess(caller, root);
}

// A setter index has to be listed here to reach runSetter and its access check. One left out would
// fall into the getters' switch and do nothing.
bool isSetter(uint64_t index) {
    return index == kSetScaleMode || index == kSetAlign || index == kSetWidth || index == kSetHeight ||
           index == kSetShowMenu || index == kSetDisplayState || index == kSetFullScreenSourceRect;
}

// The running SWF version goes along because it decides how the bytes of the text are read.
void setString(coreplayer::CorePlayer& player, ScriptAtom& out, const char* text) {
    out.setCString(player.strings(), text, player.getEffectiveSwfVersion());
}

// Case is ignored, so "NOSCALE" gives kNoScale. The search skips the first name because unknown
// text ends in showAll anyway: "foo" resets the mode instead of keeping the current one.
uint32_t scaleModeOf(const char* text) {
    for (uint32_t mode = DisplayList::kNoBorder; mode <= DisplayList::kNoScale; ++mode)
        if (strcasecmp(text, kScaleModeNames[mode]) == 0) return mode;
    return DisplayList::kShowAll;
}

void setScaleMode(DisplayList& list, const char* text) {
    const uint32_t mode = scaleModeOf(text);
    // Setting the mode that is already in force skips the layout pass.
    if ((list.layoutFlags & DisplayList::kScaleModeBits) == mode) return;
    list.layoutFlags = (list.layoutFlags & ~DisplayList::kScaleModeBits) | mode;
    list.recalculateViewLayout();
}

// Collects edges from the letters in any order and either case: "tl" and "LT" both give left and
// top. Other characters are ignored, and empty text clears the four edges.
void setAlign(DisplayList& list, const char* text) {
    uint32_t bits = 0;
    for (const char* at = text; *at; ++at) {
        // std::toupper is defined for unsigned char values and EOF, so a byte above 0x7F must not
        // arrive as a negative char.
        const char letter = char(std::toupper(static_cast<unsigned char>(*at)));
        for (const AlignmentLetter& entry : kAlignmentLetters)
            if (entry.letter == letter) bits |= entry.bit;
    }
    if ((list.layoutFlags & kAlignmentBits) == bits) return;
    list.layoutFlags = (list.layoutFlags & ~kAlignmentBits) | bits;
    list.recalculateViewLayout();
}

// Application and runtime content hold the full-screen permission.
bool holdsFullScreenPermission(const coreplayer::SecurityContext* context) {
    return context && (context->sandboxType == coreplayer::SecurityContext::kApplication ||
                       context->sandboxType == coreplayer::SecurityContext::kRuntime);
}

// The caller has already made sure that the list has a view. Text other than the two state names,
// compared without case, changes nothing.
void setDisplayState(coreplayer::CorePlayer& player, const NativeCallInfo& call, DisplayList& list,
                     const char* text) {
    if (strcasecmp(text, "fullScreen") == 0) {
        // The player's permission matters for entering full screen; going back to normal is not
        // held up by it.
        if (!player.allowsFullScreen()) return;
        coreplayer::requestViewFullScreen(list, true);
        // If the view does not show full screen right after the request, the request is taken
        // back, unless the caller holds the permission. For such a caller it stays in place and
        // may still be met later.
        if (!coreplayer::viewShowsFullScreen(list) &&
            !holdsFullScreenPermission(callerSecurityContext(&player, call)))
            coreplayer::requestViewFullScreen(list, false);
    } else if (strcasecmp(text, "normal") == 0) {
        coreplayer::requestViewFullScreen(list, false);
    }
}

// The four edges are handed out in the units they are stored in, without conversion. An empty
// rectangle is reported as null, not as an object with four zeros.
void getFullScreenSourceRect(coreplayer::CorePlayer& player, NativeCallInfo& call) {
    const Zunder::SRECT& rect = player.fullScreenSourceRect;
    if (rect.isEmpty()) {
        call.result.setNull();
        return;
    }
    ScriptObject* result = player.createObject(0);
    call.result = result->atom();
    const std::pair<const char*, int32_t> members[4] = {
        {"xMin", rect.xmin}, {"xMax", rect.xmax}, {"yMin", rect.ymin}, {"yMax", rect.ymax}};
    for (const auto& [name, edge] : members) {
        ScriptAtom value;
        value.setNumber(player.collector(), edge);
        result->setMember(player.nameOf(name), value, 0);
    }
}

void setFullScreenSourceRect(coreplayer::CorePlayer& player, DisplayList& list, ScriptAtom value) {
    // The source rectangle is fixed while the view shows full screen; a change has to come before
    // entering it.
    if (coreplayer::viewShowsFullScreen(list)) return;
    // Starts out empty, so the edges have defined values before the script's object is read into
    // them.
    Zunder::SRECT rect = {Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty,
                          Zunder::SRECT::kEmpty};
    readRectXYWH(player, value, rect);
    // An inverted rectangle, such as xmin 100 with xmax 50, is passed on as empty, and the getter
    // answers null for an empty one.
    if (rect.xmin > rect.xmax || rect.ymin > rect.ymax) rect.setEmpty();
    player.setFullScreenSourceRect(rect);
}

// The view's size in stage units, chosen by its orientation: the width for the first
// extent, the height for the other.
void getFullScreenExtent(coreplayer::CorePlayer& player, NativeCallInfo& call, DisplayList& list,
                         bool width) {
    coreplayer::ViewExtent view;
    // Without a view extent the result is left untouched, as it is for an orientation outside the
    // three known ones.
    if (!coreplayer::viewExtentInStageUnits(list, view)) return;
    const int32_t w = view.width;
    const int32_t h = view.height;
    int32_t extent;
    // With a view of width 800 and height 480, the first orientation reports width 480 and height
    // 800, the second 800 and 480, the third 480 and 800.
    switch (view.orientation) {
        case kOrientationHeightFirst:
            extent = width ? h : w;
            break;
        case kOrientationLargerFirst:
            extent = width ? std::max(w, h) : std::min(w, h);
            break;
        case kOrientationSmallerFirst:
            extent = width ? std::min(w, h) : std::max(w, h);
            break;
        default:
            return;
    }
    call.result.setNumber(player.collector(), extent);
}

// The argument count and the access check come before the switch, so they cover every setter,
// including those that do nothing.
void runSetter(coreplayer::CorePlayer& player, NativeCallInfo& call, DisplayList& list) {
    if (call.argc < 1 || !maySetStage(player, call)) return;
    switch (call.nativeData) {
        case kSetScaleMode:
            // The temporary holder lives until the end of the full return expression, so the
            // pointer from get() stays valid while setScaleMode runs.
            return setScaleMode(list, ArgumentText(player, call.args[0]).get());
        case kSetAlign:
            return setAlign(list, ArgumentText(player, call.args[0]).get());
        case kSetShowMenu: {
            const bool show = player.atomToBoolean(call.args[0]);
            // The platform command is sent on a change of the flag and not on repeated assignments
            // of the same value.
            if (bool(list.showDefaultContextMenu) == show) return;
            list.showDefaultContextMenu = show;
            player.platformCommand("FSCommand:showmenu", show ? "true" : "false");
            return;
        }
        case kSetDisplayState:
            if (list.hasView()) setDisplayState(player, call, list, ArgumentText(player, call.args[0]).get());
            return;
        case kSetFullScreenSourceRect:
            return setFullScreenSourceRect(player, list, call.args[0]);
        default:  // the stage's width and height are not the script's to set
            return;
    }
}

}  // namespace

// Converts the arguments first, then looks up the display list and splits between setters and
// getters. The list is fetched after the conversions because these can run script, which may
// change what is on the display.
void stageNativeHandler(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    const uint64_t index = call.nativeData;
    // Taken before the conversions so that the end of the calling movie can be noticed without
    // touching call.movie again.
    std::shared_ptr<coreplayer::LivenessToken> token = call.movie ? call.movie->getLivenessToken() : nullptr;
    if (call.argc >= 1) {
        if (index == kSetScaleMode || index == kSetAlign || index == kSetDisplayState)
            player.convertObjectToStringRep(call.args[0]);
        else if (index == kSetFullScreenSourceRect)
            copyRectNumbers(player, call.args[0]);
    }
    // An empty timeline means that the movie went away during the conversions; its root object
    // must not be used from here on. A call without a movie has no token and goes on with the main
    // list.
    if (token && !token->timeline) return;
    DisplayList& list = *stageDisplayList(player, call);
    if (isSetter(index)) return runSetter(player, call, list);
    switch (index) {
        case kGetScaleMode: {
            const uint32_t mode = list.layoutFlags & DisplayList::kScaleModeBits;
            // The mode bits are checked against the last name before indexing; a value beyond it
            // reads as empty text.
            setString(player, call.result, mode <= DisplayList::kNoScale ? kScaleModeNames[mode] : "");
            return;
        }
        case kGetAlign: {
            // Room for the four letters and the terminating zero, which the initializer supplies.
            char text[5] = {};
            int length = 0;
            for (const AlignmentLetter& entry : kAlignmentLetters)
                if (list.layoutFlags & entry.bit) text[length++] = entry.letter;
            setString(player, call.result, text);
            return;
        }
        case kStageGetWidth:
            call.result.setNumber(player.collector(), list.stageWidth);
            return;
        case kStageGetHeight:
            call.result.setNumber(player.collector(), list.stageHeight);
            return;
        case kGetShowMenu:
            call.result.setBoolean(list.showDefaultContextMenu);
            return;
        // Without a view there is no state to report, and the result stays as it was.
        case kGetDisplayState:
            if (list.hasView())
                setString(player, call.result,
                          coreplayer::viewShowsFullScreen(list) ? "fullScreen" : "normal");
            return;
        case kGetFullScreenSourceRect:
            return getFullScreenSourceRect(player, call);
        case kGetFullScreenWidth:
            return getFullScreenExtent(player, call, list, true);
        case kGetFullScreenHeight:
            return getFullScreenExtent(player, call, list, false);
        case kDisplayCapability:
            // No renderer of this player answers a display capability query.
            call.result.setBoolean(0);
            return;
        default:
            return;
    }
}

}  // namespace avm1
