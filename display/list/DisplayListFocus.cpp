// Keyboard focus on a display list: the tab order, the steps Tab and Shift+Tab take
// along it, the focus change events newer content may cancel, the keys' focus object
// with its focusIn and focusOut, and the yellow focus rectangle. Listeners run inside
// these operations and may move the focus or remove objects; every step after a
// dispatch reads the focus state again instead of trusting what it read before.

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "api/display/ContainerObject.h"
#include "api/display/InteractiveObject.h"
#include "base/geom/CoordinateUnits.h"
#include "display/list/DisplayList.h"
#include "display/list/FocusHighlight.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "player/core/RunningSecurityContextScope.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/soft/raster/RasterContext.h"
#include "text/classic/RichEdit.h"

namespace coreplayer {

using Zunder::SRECT;

namespace {

// The width of the focus rectangle's bands, in device pixels.
constexpr int32_t kFocusBandPixels = 3;
// Opaque yellow.
constexpr uint32_t kFocusColour = 0xFFFFFF00;

using Legacy = Quenvar::InteractiveObject;

bool hasType(const SObject* object, CharacterType type) {
    return object->characterType == int32_t(type);
}

// The main movie clip is neither of these types, so isTabEnabled refuses the stage root and
// setButtonFocus does not give it the button focus.
bool isSpriteType(const SObject* object) {
    return hasType(object, CharacterType::Sprite) || hasType(object, CharacterType::LoadedContentHolder);
}

// Three answers, not two: an object without an interactive script object reads as Undefined.
// isTabEnabled lets Undefined pass for buttons and fields, but a clip outside button mode needs
// True or a tab index.
Legacy::LegacyBoolean tabEnabledSetting(const SObject* object) {
    auto* interactive = dynamic_cast<Legacy*>(object->getScriptObject());
    return interactive ? interactive->legacyBooleanProperty(Legacy::LegacyProperty::TabEnabled)
                       : Legacy::LegacyBoolean::Undefined;
}

// Where a script object exists its flag decides alone, even if actsAsButton() would say otherwise.
bool inButtonMode(const SObject* object) {
    const Quenvar::DisplayObject* script = object->getScriptObject();
    if (script) return script->hasFlag(Quenvar::DisplayObject::kButtonMode);
    return object->actsAsButton();
}

bool tabChildrenOf(const SObject* object) {
    auto* container = dynamic_cast<Quenvar::ContainerObject*>(object->getScriptObject());
    return !container || container->get_tabChildren();
}

// Reading order as one number: a step down weighs about six times a step right. (300, 100) gives
// 100 + 200 = 300 and (0, 200) gives 400, so the second comes later; (600, 0) and (0, 100) both
// give 200 and tie.
int32_t keyOfPoint(int32_t x, int32_t y) {
    return x / 3 + 2 * y;
}

int32_t keyOfBounds(const SRECT& bounds) {
    return keyOfPoint(bounds.xmin, bounds.ymin);
}

SRECT hitBoundsOf(SObject* object) {
    SRECT bounds;
    object->getHitBounds(bounds, false);
    return bounds;
}

bool sameRect(const SRECT& a, const SRECT& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

// The gap between two ranges, 0 where they meet.
double rangeGap(int32_t min, int32_t max, int32_t otherMin, int32_t otherMax) {
    // The operands become doubles before the subtraction, so far-apart int32 coordinates cannot
    // overflow. Ranges 0..10 and 25..40 give 15; at most one of the two differences is positive
    // for ordered ranges.
    return std::max({0.0, double(otherMin) - double(max), double(min) - double(otherMax)});
}

bool rangesMeet(int32_t min, int32_t max, int32_t otherMin, int32_t otherMax) {
    // Ends count as part of a range: 0..10 meets 10..20, but not 11..20.
    return min <= otherMax && otherMin <= max;
}

using Direction = DisplayList::FocusDirection;

bool isVertical(Direction direction) {
    return direction == Direction::kUp || direction == Direction::kDown;
}

// Whether `candidate` lies across the direction within the current object's range.
bool overlapsAcross(const SRECT& current, Direction direction, const SRECT& candidate) {
    return isVertical(direction) ? rangesMeet(candidate.xmin, candidate.xmax, current.xmin, current.xmax)
                                 : rangesMeet(candidate.ymin, candidate.ymax, current.ymin, current.ymax);
}

double distanceBetween(const SRECT& current, const SRECT& candidate) {
    const double dx = rangeGap(candidate.xmin, candidate.xmax, current.xmin, current.xmax);
    const double dy = rangeGap(candidate.ymin, candidate.ymax, current.ymin, current.ymax);
    return std::hypot(dx, dy);
}

// For ordered rectangles the second test of each case is the wider one, so a candidate that partly
// overlaps the current object still qualifies. With the current object at y 100..200, one at
// 150..250 lies down because 250 > 200. Up compares bottom edges, so one at 50..250 counts as down
// but not up, while its horizontal counterpart counts as both left and right.
bool liesIn(const SRECT& current, Direction direction, const SRECT& b) {
    switch (direction) {
        case Direction::kUp:
            return b.ymax < current.ymin || b.ymax < current.ymax;
        case Direction::kDown:
            return b.ymin > current.ymax || b.ymax > current.ymax;
        case Direction::kRight:
            return b.xmin > current.xmax || b.xmax > current.xmax;
        case Direction::kLeft:
            return b.xmax < current.xmin || b.xmin < current.xmin;
    }
    return false;
}

}  // namespace

// Decides whether Tab may stop at an object. The index reported through outTabIndex is masked for
// the stage root and for objects without a character; the decision itself uses the unmasked one.
bool DisplayList::isTabEnabled(SObject* object, int32_t* outTabIndex) {
    const bool stageRoot = hasType(object, CharacterType::MainMovieClip);
    const int32_t tabIndex = object->aux().tabIndex;
    if (outTabIndex) *outTabIndex = stageRoot || !object->character ? kNoTabIndex : tabIndex;
    const Legacy::LegacyBoolean setting = tabEnabledSetting(object);
    const bool enabled = setting != Legacy::LegacyBoolean::False;
    if (hasType(object, CharacterType::Button)) return enabled;
    if (hasType(object, CharacterType::EditText)) {
        // A field whose editor cannot be had, or whose text is read-only, is no tab stop whatever
        // its tabEnabled setting.
        const textclassic::RichEdit* field = object->ensureRichEdit();
        return field && !field->has(textclassic::kReadOnly) && enabled;
    }
    if (!isSpriteType(object)) return false;
    if (inButtonMode(object)) return enabled;
    // A plain clip must opt in, by a tab index or by tabEnabled set to True. A setting of False
    // overrides an index.
    return (tabIndex != kNoTabIndex || setting == Legacy::LegacyBoolean::True) && enabled;
}

// Walks the tree depth first, parents before children, and appends to `out`; `parent` itself is
// not added. hasTabIndex is shared by the whole recursion: the first index found empties the list,
// and from then on unindexed objects are passed over. For siblings A (no index), B (index 2), C
// (no index), A is added, B clears the list and enters it, C is skipped, leaving B alone.
int32_t DisplayList::collectTabObjects(SObject* parent, bool* hasTabIndex, Zunder::GCList<SObject>* out) {
    for (SObject* child = parent->firstChild; child; child = child->nextSibling) {
        const bool childHasIndex = child->aux().tabIndex != kNoTabIndex;
        // This comes before the visibility test, so a hidden child with an index also switches the
        // walk to indexed objects, though the child itself and its subtree are then skipped.
        if (childHasIndex && !*hasTabIndex) {
            *hasTabIndex = true;
            out->clear();
        }
        if (!(child->flags & SObject::kVisible)) continue;
        if (isTabEnabled(child, nullptr) && (!*hasTabIndex || childHasIndex)) out->add(child);
        // A button may be a stop, but what is inside it is not; a clip with tabChildren off
        // likewise keeps its own place while its children are left out.
        if (hasType(child, CharacterType::Button)) continue;
        if (isSpriteType(child) && !tabChildrenOf(child)) continue;
        if (child->firstChild) collectTabObjects(child, hasTabIndex, out);
    }
    return int32_t(out->length());
}

// Sorts the tab stops by tab index if there are indexes, else by the position of their top left
// corners. tabToNext searches the keys with strict comparisons and relies on their ascending
// order.
std::vector<DisplayList::TabOrderEntry> DisplayList::buildTabOrder() {
    Zunder::GCList<SObject> objects(Zunder::GC::gcOf(this), kInitialTabObjectRoom);
    bool hasTabIndex = false;
    collectTabObjects(root.get(), &hasTabIndex, &objects);
    std::vector<TabOrderEntry> order;
    order.reserve(objects.length());
    for (uint32_t i = 0; i < objects.length(); ++i) {
        SObject* object = objects.get(i);
        TabOrderEntry entry{object, hitBoundsOf(object), 0};
        const int32_t tabIndex = object->aux().tabIndex;
        entry.key = tabIndex != kNoTabIndex ? tabIndex : keyOfBounds(entry.bounds);
        order.push_back(entry);
    }
    // Stable, so that objects with equal keys keep the order in which the tree walk found them.
    std::stable_sort(order.begin(), order.end(),
                     [](const TabOrderEntry& a, const TabOrderEntry& b) { return a.key < b.key; });
    // Indexes may repeat, and a strict comparison would jump over the twins. Ranks replace them:
    // indexes 5, 5, 9 become keys 0, 1, 2. tabToNext turns its own start key into a rank to match.
    if (hasTabIndex)
        for (size_t i = 0; i < order.size(); ++i) order[i].key = int32_t(i);
    return order;
}

// Moves the focus one stop along the tab order. With outWrapped given, a step past an end is
// reported there as 1 (forward) or -1 (backward) and no object is focused; with null, the step
// continues from the other end.
void DisplayList::tabToNext(bool backward, int32_t* outWrapped) {
    if (outWrapped) *outWrapped = 0;
    // A field with the text focus steps on from itself.
    if (SObject* field = liveFocusedTextField()) {
        focusRectOwner = field;
        focusRectBounds = hitBoundsOf(field);
    }
    const int32_t version = player->getEffectiveSwfVersion();
    const bool sendsEvents = version >= kFirstVersionWithFocusEvents;
    const int32_t keyCode = player->keyState.getKeyCode();
    const int32_t aa = getAntialiasScale();
    // With nothing focused, newer versions start from a point above and left of the stage's
    // origin: at scale 1, (-10, -10) gives -3 - 20 = -23, below the key of any object at
    // non-negative coordinates. Older versions use kNoTabIndex, which the backward search below
    // treats as a request for the last entry.
    int32_t current = sendsEvents ? keyOfPoint(-10 * aa, -10 * aa) : kNoTabIndex;
    SObject* focus = focusRectOwner.get();
    if (focus) {
        const int32_t tabIndex = focus->aux().tabIndex;
        // The key comes from the stored bounds rather than fresh ones, so a step goes on from
        // where the object was when it took the focus, even if it has moved since.
        current = tabIndex != kNoTabIndex ? tabIndex : keyOfBounds(focusRectBounds);
    }
    // Older versions send no event that could cancel the step, so they drop the button focus at
    // once. Newer ones wait until dispatchFocusChange has returned false, so that a cancelled step
    // leaves the focus untouched.
    if (!sendsEvents) setButtonFocus(nullptr, false, FocusReason::kKeyboard);
    const std::vector<TabOrderEntry> order = buildTabOrder();
    const int32_t wrapMark = backward ? -1 : 1;
    if (order.empty()) {
        focusRectOwner = nullptr;
        if (outWrapped) *outWrapped = wrapMark;
        if (sendsEvents && !dispatchFocusChange(nullptr, FocusReason::kKeyboard, keyCode))
            setButtonFocus(nullptr, false, FocusReason::kKeyboard);
        return;
    }
    const int32_t count = int32_t(order.size());
    // An indexed order is keyed by rank, so the start key must become a rank too. With indexes 10,
    // 20, 30 and the focus on 20, `current` goes from 20 to 1, and the forward search then finds
    // rank 2.
    if (focus && focus->aux().tabIndex != kNoTabIndex)
        for (int32_t i = 0; i < count; ++i)
            if (order[size_t(i)].object == focus) current = i;
    // A step past an end reports it when asked (no entry is then chosen), else wraps.
    auto pastEnd = [&](int32_t index) {
        // With three entries and no outWrapped, index 3 going forward becomes 0 and index -1 going
        // backward becomes 2.
        if (index >= 0 && index < count) return index;
        if (outWrapped) {
            *outWrapped = wrapMark;
            return -1;
        }
        return backward ? count - 1 : 0;
    };
    int32_t chosen = -1;
    if (!backward) {
        // `count` stands for "no later entry" until the loop finds one; left as it is, pastEnd
        // sees it as a step past the end.
        chosen = count;
        for (int32_t i = 0; i < count && chosen == count; ++i)
            if (order[size_t(i)].key > current) chosen = i;
        chosen = pastEnd(chosen);
        // An object that moved since its bounds were stored can have a key above `current` and be
        // found again; the extra step keeps Tab from sticking to it. If it is the sole entry,
        // wrapping leads back to it all the same.
        if (chosen >= 0 && order[size_t(chosen)].object == focus) chosen = pastEnd(chosen + 1);
    } else {
        if (current == kNoTabIndex) {
            chosen = count - 1;
        } else {
            // No early exit here: the keys ascend, so the last match is the nearest entry before
            // the current one.
            for (int32_t i = 0; i < count; ++i)
                if (order[size_t(i)].key < current) chosen = i;
            chosen = pastEnd(chosen);
        }
        if (chosen >= 0 && order[size_t(chosen)].object == focus) chosen = pastEnd(chosen - 1);
    }
    SObject* next = chosen >= 0 ? order[size_t(chosen)].object : nullptr;
    if (sendsEvents) {
        // True means a listener cancelled the change. The wrap mark is taken back as well, so that
        // the caller does not see a cancelled step as one that left the list.
        if (dispatchFocusChange(next, FocusReason::kKeyboard, keyCode)) {
            if (outWrapped) *outWrapped = 0;
            return;
        }
        setButtonFocus(nullptr, false, FocusReason::kKeyboard);
    }
    // `chosen` is -1 only after pastEnd has set *outWrapped, so past this line it is a valid index
    // into `order`.
    if (outWrapped && *outWrapped != 0) return;
    // A listener may have removed the object the step chose.
    if (next && (next->destroyed || next->getDisplayList() != this)) return;
    focusRectOwner = next;
    focusRectBounds = order[size_t(chosen)].bounds;
    setTabFocus(next, FocusReason::kKeyboard);
}

// Asks the content about a coming focus change and returns true if it was cancelled, in which case
// callers leave the focus alone. The event goes to the focused object's script object or, failing
// that, the root's. Without a script core nobody can object, and the answer is false.
bool DisplayList::dispatchFocusChange(SObject* newObject, FocusReason reason, int32_t keyCode) {
    SObject* current = focusedObject.get();
    // A keyboard step is announced even when it leads back to the focused object; a click on that
    // object is not.
    if (newObject == current && reason != FocusReason::kKeyboard) return false;
    if (reason != FocusReason::kKeyboard && reason != FocusReason::kMouse) return false;
    Quenvar::DisplayObject* target = current ? current->getScriptObject() : nullptr;
    if (!target && root) target = root->getScriptObject();
    auto* playerCore = dynamic_cast<PlayerAvmCore*>(target ? target->core() : nullptr);
    if (!playerCore) return false;
    Quenvar::DisplayObject* related = newObject ? newObject->getInputTarget() : nullptr;
    const uint32_t type = reason == FocusReason::kKeyboard ? kKeyFocusChangeString : kMouseFocusChangeString;
    return target->dispatchFocusEvent(playerCore->constantString(type), true, true, related, false,
                                      reason == FocusReason::kKeyboard ? uint32_t(keyCode) : 0);
}

// Gives an object the tab focus: the button or text focus, the keys' focus and the focus
// rectangle's owner together. An object that is destroyed or on another display list costs the
// button focus only; the text focus and the keys' focus stay.
void DisplayList::setTabFocus(SObject* object, FocusReason reason) {
    setButtonFocus(nullptr, false, reason);
    if (object && (object->destroyed || object->getDisplayList() != this)) {
        player->mouseButtonState = CorePlayer::kPointerOutside;
        return;
    }
    // Silent, so the keys' focus still names the old field when setKeyFocus runs below. Going from
    // field F to button B is then heard as one change, F to B; notifying here would split it into
    // F to nothing and nothing to B.
    setTextFocus(nullptr, false);
    tabFocusRef = object;
    setButtonFocus(object, false, reason);
    // Handlers run by setButtonFocus may have moved the tab focus in a nested call, so the holder
    // is read back instead of using `object`.
    SObject* holder = tabFocusRef.get();
    focusRectOwner = holder;
    if (holder) focusRectBounds = hitBoundsOf(holder);
    setKeyFocus(holder);
    // Must come last: setButtonFocus has just stored kButtonUp in the same field.
    player->mouseButtonState = CorePlayer::kPointerOutside;
}

namespace {

// Focus changes of these reasons hear no mouseFocusChange before an edit text takes or
// loses the text focus.
bool changesFocusSilently(DisplayList::FocusReason reason) {
    using Reason = DisplayList::FocusReason;
    // Keyboard moves belong here because tabToNext and moveFocusInDirection have already
    // dispatched their own event; without this, an edit text would cause a second one, with key
    // code 0.
    return reason == Reason::kKeyboard || reason == Reason::kScript || reason == Reason::kDeactivation;
}

}  // namespace

// focusedTextField may still refer to a field that was destroyed or moved to another display list;
// readers go through here so that such a field counts as no focus.
SObject* DisplayList::liveFocusedTextField() const {
    SObject* field = focusedTextField.get();
    return field && !field->destroyed && field->getDisplayList() == this ? field : nullptr;
}

// Each rectangle goes to the stage's root through its corners.
void DisplayList::reportCaret() {
    SObject* field = liveFocusedTextField();
    textclassic::RichEdit* edit = field ? field->richEdit() : nullptr;
    if (!edit || edit->isReadOnly()) return;
    const auto toStage = [&](Zunder::SRECT rect) {
        Zunder::SPOINT low{rect.xmin, rect.ymin}, high{rect.xmax, rect.ymax};
        player->localToGlobal(field, low, 0);
        player->localToGlobal(field, high, 0);
        return Zunder::SRECT{low.x, high.x, low.y, high.y};
    };
    const Zunder::SRECT bounds = toStage(edit->bounds);
    Zunder::SRECT caret;
    // When the editor yields no caret rectangle, the field's own bounds stand in for it.
    player->notifyCaretBounds(bounds,
                              edit->getCaretRect(edit->selectionEnd, &caret) ? toStage(caret) : bounds);
}

// Called on every pointer move: while no field holds a style sheet it returns before
// the walk. The walk keeps its own stack, so a deep tree does not deepen the native one.
void DisplayList::updateLinkHover(Zunder::SPOINT viewPoint, bool buttonDown) {
    if (textclassic::RichEdit::fieldsWithStyleSheet() == 0) return;
    std::vector<SObject*> pending{getRoot()};
    while (!pending.empty()) {
        SObject* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        for (SObject* child = node->firstChild; child; child = child->nextSibling) pending.push_back(child);
        textclassic::RichEdit* edit = node->richEdit();
        if (!edit || !edit->hasStyleSheet()) continue;
        edit->updateTextMatrix();
        if (edit->updateLinkHover(edit->pointerToField(viewPoint), buttonDown))
            node->setDirty(SObject::kDirty);
    }
}

// Moves the text focus from one field to another, or to none for null. Focusing the same live
// field again does nothing, so its selection and the keys' focus are not disturbed.
void DisplayList::setTextFocus(SObject* field, bool notify) {
    SObject* old = liveFocusedTextField();
    if (old == field) {
        // `old` is also null when the reference points to a dead or moved field; this drops that
        // reference.
        if (!field) focusedTextField = nullptr;
        return;
    }
    // Stored before either editor hears of the change, so code that asks for the focused field
    // during setFocus gets the new one.
    focusedTextField = field;
    if (old) {
        if (textclassic::RichEdit* edit = old->richEdit()) edit->setFocus(false);
        old->setDirty(SObject::kDirty);
    }
    if (field) {
        if (textclassic::RichEdit* edit = field->ensureRichEdit()) edit->setFocus(true);
        field->setDirty(SObject::kDirty);
    }
    // Losing the text focus clears the keys' focus only where the old field still holds it; an
    // object that has taken it meanwhile keeps it.
    if (!notify) return;
    if (field)
        setKeyFocus(field);
    else if (old && focusedObject.get() == old)
        setKeyFocus(nullptr);
}

// An edit text takes the text focus, not the button focus. A script's request and a
// reactivation give it back the selection it had (all of it when none was kept); a
// click or a tab selects all of it.
void DisplayList::setButtonFocus(SObject* object, bool pressed, FocusReason reason) {
    const int32_t version = player->getEffectiveSwfVersion();
    if (object && hasType(object, CharacterType::EditText) && object->getDisplayList() == this) {
        if (liveFocusedTextField() == object) return;
        if (version >= kFirstVersionWithFocusEvents && !changesFocusSilently(reason) &&
            dispatchFocusChange(object, reason, 0))
            return;
        // The dispatch above runs listeners, which may have destroyed the field without cancelling
        // the change.
        if (object->destroyed) return;
        setTextFocus(object, true);
        if (textclassic::RichEdit* edit = object->richEdit()) {
            // A field with neither a script object nor the kAs3Object flag has all its text
            // selected, whatever the reason.
            const bool keepsSelection = object->getScriptObject() || (object->flags & SObject::kAs3Object);
            if ((reason == FocusReason::kScript || reason == FocusReason::kDeactivation) && keepsSelection)
                edit->restoreSelection();
            else
                edit->setSelection(0, edit->textLength, true);
        }
        return;
    }
    // Only a press takes the text focus from a field. The calls with null and `pressed` false,
    // used to clear the button focus before a keyboard step, leave the field as it is.
    if (pressed && liveFocusedTextField()) {
        if (version >= kFirstVersionWithFocusEvents && !changesFocusSilently(reason) &&
            dispatchFocusChange(object, reason, 0))
            return;
        setTextFocus(nullptr, true);
    }
    // Objects of other types leave buttonFocus and its rectangle unchanged, but still set the
    // pointer's button state below.
    const bool takesButtonFocus = !object || hasType(object, CharacterType::Button) || isSpriteType(object);
    if (takesButtonFocus && buttonFocus.get() != object) {
        buttonFocus = object;
        // The old rectangle has to be invalidated before focusRect is overwritten, or its bands
        // would stay on the stage.
        if (!focusRect.isEmpty()) stageSurface->addDirtyRect(focusRect, true);
        const int32_t ownSetting = object ? object->getFocusRect() : 0;
        // A negative setting defers to the display list's showFocusRect, 0 hides the rectangle,
        // and a positive value shows it even where the list's own flag is off.
        const bool shown = ownSetting < 0 ? showFocusRect != 0 : ownSetting != 0;
        if (object && shown && !object->destroyed) {
            focusRect = hitBoundsOf(object);
            if (!focusRect.isEmpty()) stageSurface->addDirtyRect(focusRect, true);
        } else {
            focusRect.setEmpty();
        }
    }
    player->mouseButtonState = pressed ? CorePlayer::kButtonDown : CorePlayer::kButtonUp;
}

namespace {

// A live object of a legacy-script movie.
bool inLegacyMovie(const SObject* object) {
    ScriptThread* timeline = object && !object->destroyed ? object->timeline : nullptr;
    ScriptPlayer* movie = timeline ? timeline->movie.get() : nullptr;
    return movie && !movie->isAS3;
}

// A clip of a legacy-script movie with a script object of its own, which hears the
// focus handlers.
bool hasLegacyFocusHandlers(CorePlayer& player, SObject* object) {
    return inLegacyMovie(object) && player.scriptObjectOf(object, false) != nullptr;
}

// The movie-clip value of a clip of a legacy-script movie, else null.
avm1::ScriptAtom focusReference(CorePlayer& player, SObject* object) {
    const avm1::ScriptAtom value =
        inLegacyMovie(object) ? player.movieClipValueOf(object) : avm1::ScriptAtom::null();
    // Handlers get null, not undefined, when there is no clip on the other side.
    return value.isUndefined() ? avm1::ScriptAtom::null() : value;
}

// `handler` ("onKillFocus", "onSetFocus") of the clip's script object, with the other
// side of the change as its argument, run as the clip's own content.
void callFocusHandler(CorePlayer& player, SObject* clip, const char* handler, avm1::ScriptAtom other) {
    // `clip` may be null or destroyed: the test below rejects both, so setKeyFocus can pass either
    // side of a change unchecked.
    if (!hasLegacyFocusHandlers(player, clip)) return;
    RunningSecurityContextScope scope(&player, player.securityContextOf(clip->timeline));
    player.scriptStack().push(other);
    player.callFunctionAndDoActions(player.movieClipValueOf(clip), clip->timeline, player.nameOf(handler), 1,
                                    nullptr);
    player.scriptStack().pop();
}

}  // namespace

// Legacy clips hear "onKillFocus" (the one losing the focus, before the change) and
// "onSetFocus" (the one taking it), and the "Selection" broadcaster's listeners hear
// "onSetFocus" with both; a handler that removes the clip to be focused leaves the focus
// empty. Script-VM objects then hear "focusOut" and "focusIn".
void DisplayList::setKeyFocus(SObject* object) {
    SObject* old = focusedObject.get();
    if (old == object) return;
    CorePlayer& owner = *player;
    const bool legacyRuns = owner.hasGlobalObject();
    if (legacyRuns) {
        callFocusHandler(owner, old, "onKillFocus",
                         object && object->getDisplayList() == this ? focusReference(owner, object)
                                                                    : avm1::ScriptAtom::null());
        // "onKillFocus" has just run and may have removed the object that was to take the focus.
        if (object && object->destroyed) object = nullptr;
    }
    focusedObject = object;
    if (legacyRuns) {
        // Worked out after "onKillFocus", so a clip that removed itself there is reported as null.
        const avm1::ScriptAtom oldReference = focusReference(owner, old);
        if (object && object->getDisplayList() == this)
            callFocusHandler(owner, object, "onSetFocus", oldReference);
        const avm1::ScriptAtom both[2] = {oldReference, focusReference(owner, object)};
        owner.broadcastToGlobalListeners("Selection", "onSetFocus", both, 2);
        if (old && object && old->getDisplayList() != object->getDisplayList())
            owner.broadcastToGlobalListeners("Selection", "onSetFocus", both, 2);
    }
    // Either side can be missing or have no script object; the core is taken from whichever is
    // there, and with neither no event is sent.
    Quenvar::DisplayObject* oldScript = old ? old->getScriptObject() : nullptr;
    Quenvar::DisplayObject* newScript = object ? object->getScriptObject() : nullptr;
    Quenvar::DisplayObject* any = oldScript ? oldScript : newScript;
    auto* playerCore = dynamic_cast<PlayerAvmCore*>(any ? any->core() : nullptr);
    if (!playerCore) return;
    if (oldScript)
        oldScript->dispatchFocusEvent(playerCore->constantString(kFocusOutString), true, false, newScript,
                                      false, 0);
    // Legacy handlers or the focusOut listener may have moved the focus again or destroyed the
    // object. Without this test it would hear focusIn for a focus it no longer has.
    if (newScript && focusedObject.get() == object && !object->destroyed)
        newScript->dispatchFocusEvent(playerCore->constantString(kFocusInString), true, false, oldScript,
                                      false, 0);
}

// Picks the better of two candidates; a null one loses. An object in line with the current one
// beats one off to the side, however near. Otherwise the smaller gap wins, and a tie goes to
// candidateB, which findFocusCandidates uses for the best so far, so the earlier object in the
// walk is kept.
SObject* DisplayList::chooseDirectionalCandidate(const SRECT& current, FocusDirection direction,
                                                 SObject* candidateA, const SRECT& boundsA,
                                                 SObject* candidateB, const SRECT& boundsB) {
    if (!candidateA) return candidateB;
    if (!candidateB) return candidateA;
    const bool overlapsA = overlapsAcross(current, direction, boundsA);
    const bool overlapsB = overlapsAcross(current, direction, boundsB);
    if (overlapsA != overlapsB) return overlapsA ? candidateA : candidateB;
    // Moving down with both candidates off to the side, one that starts level with the current
    // object beats one wholly below it. If the current object ends at y 100, a candidate starting
    // at 90 wins over one starting at 150, whatever their distances.
    if (!overlapsA && direction == Direction::kDown) {
        const bool belowA = boundsA.ymin > current.ymax;
        const bool belowB = boundsB.ymin > current.ymax;
        if (belowA != belowB) return belowA ? candidateB : candidateA;
    }
    return distanceBetween(current, boundsA) < distanceBetween(current, boundsB) ? candidateA : candidateB;
}

// Fills in the best candidate for each of the four directions in one walk; an entry stays empty if
// nothing lies that way. The objects are Tab's own stops, so one tab index anywhere limits arrow
// moves to indexed objects too.
void DisplayList::findFocusCandidates(SObject* current, const SRECT& bounds,
                                      FocusCandidate (&out)[kFocusDirections]) {
    for (FocusCandidate& candidate : out) candidate = FocusCandidate{};
    if (!root) return;
    Zunder::GCList<SObject> objects(Zunder::GC::gcOf(this), kInitialTabObjectRoom);
    bool hasTabIndex = false;
    collectTabObjects(root.get(), &hasTabIndex, &objects);
    for (uint32_t i = 0; i < objects.length(); ++i) {
        SObject* object = objects.get(i);
        if (object == current) continue;
        const SRECT objectBounds = hitBoundsOf(object);
        for (int d = 0; d < kFocusDirections; ++d) {
            const auto direction = FocusDirection(d);
            if (!liesIn(bounds, direction, objectBounds)) continue;
            FocusCandidate& best = out[d];
            if (chooseDirectionalCandidate(bounds, direction, object, objectBounds, best.object,
                                           best.bounds) == object)
                best = {object, objectBounds};
        }
    }
}

void DisplayList::moveFocusInDirection(FocusDirection direction) {
    SObject* saved = focusRectOwner.get();
    const SRECT savedBounds = focusRectBounds;
    const bool sendsEvents = player->getEffectiveSwfVersion() >= kFirstVersionWithFocusEvents;
    if (!sendsEvents) setButtonFocus(nullptr, false, FocusReason::kKeyboard);
    FocusCandidate candidates[kFocusDirections];
    findFocusCandidates(saved, savedBounds, candidates);
    const FocusCandidate chosen = candidates[int(direction)];
    // Nothing lies that way, so the focus stays put. Older versions have already dropped the
    // button focus above and need setTabFocus to give it back.
    if (!chosen.object) {
        if (!saved) return;
        focusRectOwner = saved;
        focusRectBounds = savedBounds;
        if (!sendsEvents) setTabFocus(saved, FocusReason::kKeyboard);
        return;
    }
    if (sendsEvents) {
        if (dispatchFocusChange(chosen.object, FocusReason::kKeyboard, player->keyState.getKeyCode())) return;
        setButtonFocus(nullptr, false, FocusReason::kKeyboard);
    }
    // A listener may have removed the object the move chose.
    if (chosen.object->destroyed || chosen.object->getDisplayList() != this) return;
    focusRectOwner = chosen.object;
    focusRectBounds = chosen.bounds;
    setTabFocus(chosen.object, FocusReason::kKeyboard);
}

// Presses and releases the object that owns the focus rectangle, and returns whether it was
// something that can be pressed. Objects with a script object get a click event; the others run
// their legacy button transitions.
bool DisplayList::pressTabFocus() {
    SObject* object = focusRectOwner.get();
    const bool pressable =
        object && (hasType(object, CharacterType::Button) || (isSpriteType(object) && inButtonMode(object)));
    if (pressable) {
        setButtonFocus(object, true, FocusReason::kKeyPress);
        if (Quenvar::DisplayObject* script = object->getScriptObject()) {
            setButtonFocus(object, false, FocusReason::kKeyPress);
            auto* playerCore = dynamic_cast<PlayerAvmCore*>(script->core());
            // The press and release above can run focus handlers, which may have destroyed the
            // object.
            if (playerCore && !object->destroyed) {
                Zunder::SPOINT local{player->mouseX, player->mouseY};
                Zunder::MATRIX chain, inverse;
                Zunder::MATRIX own = object->matrix;
                Zunder::MATRIX parents = player->ancestorMatrix(object, false);
                Zunder::MATRIX::concat(own, parents, chain);
                // `chain` leads from the object to the stage, so its inverse brings the pointer
                // into the object's coordinates. If there is no inverse, as with a scale of 0, the
                // event carries the stage position.
                if (chain.invert(inverse, player)) inverse.transformPoint(local, local);
                script->dispatchMouseEvent(playerCore->constantString(kClickString), true, false,
                                           local.x / double(kTwipsPerPixel), local.y / double(kTwipsPerPixel),
                                           nullptr, {}, false, 0, 0);
            }
        } else {
            pressButtonByKey(object);
            setButtonFocus(object, false, FocusReason::kKeyPress);
            // Follows the press, so that the actions queued by queueButtonActions are already
            // waiting.
            player->doActions(0);
        }
    }
    player->mouseButtonState = CorePlayer::kPointerOutside;
    return pressable;
}

// Finds the focus again by place, not identity: the first tab stop whose bounds equal the stored
// ones exactly becomes the owner, so an object put where the old one stood inherits the rectangle.
// If an owner is lost without a match, the focus steps forward as if Tab had been pressed.
void DisplayList::refreshTabFocus() {
    if (!root) return;
    Zunder::GCList<SObject> objects(Zunder::GC::gcOf(this), kInitialTabObjectRoom);
    bool hasTabIndex = false;
    collectTabObjects(root.get(), &hasTabIndex, &objects);
    SObject* matched = nullptr;
    for (uint32_t i = 0; i < objects.length() && !matched; ++i)
        if (sameRect(hitBoundsOf(objects.get(i)), focusRectBounds)) matched = objects.get(i);
    SObject* before = focusRectOwner.get();
    focusRectOwner = matched;
    if (matched != before && !matched) tabToNext(false, nullptr);
}

// Script focus on anything but this list's edit texts moves the keys' focus alone and shows no
// focus rectangle. Null clears it.
void DisplayList::setScriptFocus(SObject* object) {
    if (object && hasType(object, CharacterType::EditText) && object->getDisplayList() == this) {
        setButtonFocus(object, false, FocusReason::kScript);
        return;
    }
    setTextFocus(nullptr, false);
    setKeyFocus(object);
}

// Left, right, top and bottom bands, all inside `r` as long as it is at least one band wide and
// high. For 0..100 by 0..50 and a band of 3, the right one is x 97..100 and the bottom one y
// 47..50. The bands overlap at the corners.
void DisplayList::frameBands(const SRECT& r, int32_t band, SRECT (&bands)[4]) {
    bands[0] = {r.xmin, r.xmin + band, r.ymin, r.ymax};
    bands[1] = {r.xmax - band, r.xmax, r.ymin, r.ymax};
    bands[2] = {r.xmin, r.xmax, r.ymin, r.ymin + band};
    bands[3] = {r.xmin, r.xmax, r.ymax - band, r.ymax};
}

bool DisplayList::focusHighlightBands(SRECT (&bands)[4]) {
    static_assert(FocusHighlight::kBands == 4);
    SObject* object = buttonFocus.get();
    if (!object || object->destroyed || object->getRasterTarget() != stageSurface || focusRect.isEmpty())
        return false;
    // The surface is enlarged by the antialias scale, so the width grows with it: at scale 4 the 3
    // pixels become 12 units.
    frameBands(focusRect, kFocusBandPixels * getAntialiasScale(), bands);
    return true;
}

// Turns each band into two vertical edges and hands them to the rasterizer as one shape. The edges
// and the colour are kept in `shape`, not in locals, since the edges link to one another and point
// to the colour. If the colour cannot be allocated, nothing is drawn.
void DisplayList::addBands(render::RasterContext& rasterizer, FocusHighlight& shape, const SRECT (&bands)[4],
                           uint32_t argb) {
    shape.colour.reset(new (std::nothrow) render::RColor());
    if (!shape.colour) return;
    render::RColor* colour = shape.colour.get();
    colour->setKind(render::RColor::kSolid);
    colour->setSolid(nullptr, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255, (argb >> 24) & 255);
    colour->buildCache(&rasterizer);
    render::REdge* edge = shape.edges;
    for (const SRECT& b : bands) {
        // Opposite directions raise the winding at the left side and bring it back to 0 at the
        // right, so the span between them is filled; the horizontal sides need no edges.
        edge->setLine(b.xmin, b.ymin, b.xmin, b.ymax);
        (edge++)->direction = 1;
        edge->setLine(b.xmax, b.ymin, b.xmax, b.ymax);
        (edge++)->direction = -1;
    }
    const size_t used = size_t(edge - shape.edges);
    for (size_t i = 0; i < used; ++i) {
        // In the corners, where two bands overlap, the winding reaches 2. The non-zero rule still
        // fills them; an even-odd rule would leave holes.
        shape.edges[i].fillRule = render::REdge::kNonZeroWinding;
        shape.edges[i].colour1 = colour;
        shape.edges[i].next = i + 1 < used ? &shape.edges[i + 1] : nullptr;
    }
    rasterizer.addShape(shape.edges, colour, 0, nullptr);
}

// The bands are already in the surface's coordinates, so they are drawn with a default draw state
// and not with the focused object's matrix. If the fill cannot be set up, the highlight is left
// out.
void DisplayList::drawBandsWithGPU(render::GLDrawContext& gpu, const SRECT (&bands)[4], uint32_t argb) {
    const render::DrawState identity;
    render::SolidFillStyle fill;
    fill.setColor(argb);
    if (!gpu.setupFill(&identity, nullptr, 0, &fill, nullptr, 0, nullptr)) return;
    for (const SRECT& b : bands) gpu.drawRect(float(b.xmin), float(b.ymin), float(b.xmax), float(b.ymax));
}

void DisplayList::drawFocusHighlight(render::RasterContext& rasterizer, FocusHighlight& shape) {
    SRECT bands[FocusHighlight::kBands];
    if (focusHighlightBands(bands)) addBands(rasterizer, shape, bands, kFocusColour);
}

// Filled bands rather than a stroke along the rectangle's edges, so that the highlight
// stays inside the focus rectangle the display list invalidates, as the software bands do.
void DisplayList::drawFocusHighlightWithGPU(render::GLDrawContext& gpu) {
    SRECT bands[FocusHighlight::kBands];
    if (focusHighlightBands(bands)) drawBandsWithGPU(gpu, bands, kFocusColour);
}

}  // namespace coreplayer
