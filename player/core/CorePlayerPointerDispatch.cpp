// Mouse, touch and gesture dispatch: one platform input at a point of the view becomes
// the script events of the object under it, in a fixed order, with the roll-over and
// roll-out of the chains of ancestors, the click counting of the primary button and the
// per-touch state of PointerInput.h.
//
// A point reaches the hit test as whole view pixels: a platform coordinate that is NaN
// counts as 0 and one beyond the 32-bit range saturates, so no value the platform hands
// in reaches an integer conversion it does not fit. Events carry the point in their
// target's coordinates, mapped back through the stage matrix and the target's chain.
//
// Chains are local weak lists, target first, of the objects with script objects up to
// the stage root; an object collected meanwhile reads as null and gets no event.

#include <cmath>
#include <cstdint>

#include "api/display/DisplayObject.h"
#include "api/display/InteractiveObject.h"
#include "api/events/EventDispatcherObject.h"
#include "base/geom/CoordinateUnits.h"
#include "base/geom/MATRIX.h"
#include "base/vmpi/VMList.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"
#include "player/input/PointerInput.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/view/View.h"
#include "player/view/Window.h"
#include "vm/exec/SaturatingConversions.h"

namespace coreplayer {

namespace {

using Chain = Zunder::WeakRefList<SObject>;
using Quenvar::DisplayObject;

// The same coordinate kept fractional for the events: NaN gives 0, infinities the range's ends.
double finitePixels(double value) {
    // NaN needs its own test: std::fmax drops a NaN operand, so without this line NaN would come
    // out as -2147483648 instead of 0.
    if (std::isnan(value)) return 0;
    return std::fmin(std::fmax(value, -2147483648.0), 2147483647.0);
}

struct Point {
    double x = 0;
    double y = 0;
};

// `p` through the inverse of `m`; (0, 0) when `m` has no inverse.
Point inverseMapped(const Zunder::MATRIX& m, Point p) {
    // The forward mapping is x' = a*x + c*y + tx and y' = b*x + d*y + ty. With a = 2, d = 4, b = c
    // = 0, tx = 10 and ty = 20, the point (30, 40) first loses the translation and becomes (20,
    // 20); the determinant is 8, so the result is (4*20/8, 2*20/8) = (10, 5).
    const double a = m.getA(), b = m.getB(), c = m.getC(), d = m.getD();
    const double determinant = a * d - b * c;
    // Objects scaled to zero width or height end here, and overflowing or NaN matrix entries give
    // a determinant that is not finite. Both would otherwise put infinities or NaN into event
    // coordinates.
    if (determinant == 0 || !std::isfinite(determinant)) return {};
    const double x = p.x - m.tx, y = p.y - m.ty;
    return {(d * x - c * y) / determinant, (a * y - b * x) / determinant};
}

// Both coordinates rounded to whole twips within the 32-bit range.
Point wholeTwips(Point p) {
    // std::round takes halves away from zero, so 10.5 becomes 11 and -10.5 becomes -11. The values
    // go back to double because the next inverse mapping works on doubles.
    return {double(Quenvar::saturatingInt32(std::round(p.x))),
            double(Quenvar::saturatingInt32(std::round(p.y)))};
}

bool isSwallowingStaticText(const SObject* hit) {
    return hit && hit->characterType == int32_t(CharacterType::EditText) && hit->character &&
           (hit->character->editTextFlags & SCharacter::kEditTextWasStatic);
}

// The interned event type `index` names among the constant strings of the script
// object's core.
Quenvar::String* typeName(DisplayObject* script, uint32_t index) {
    // Both branches use the same index, so the constants and playerConstantStringTexts must stay
    // in the same order. A core of another type has no constantString and interns the text itself.
    if (auto* core = dynamic_cast<PlayerAvmCore*>(script->core())) return core->constantString(index);
    return script->core()->internStringLatin1(playerConstantStringTexts[index]);
}

// The names of one pointer kind's roll events.
struct RollNames {
    uint32_t over, out, rollOver, rollOut;
};
// These initialisers are positional and all members share one type, so a swapped pair would still
// compile and send the wrong event. The order is over, out, rollOver, rollOut.
constexpr RollNames kMouseRolls{kMouseOverString, kMouseOutString, kRollOverString, kRollOutString};
constexpr RollNames kTouchRolls{kTouchOverString, kTouchOutString, kTouchRollOverString, kTouchRollOutString};
constexpr RollNames kProximityRolls{kProximityOverString, kProximityOutString, kProximityRollOverString,
                                    kProximityRollOutString};

// One dispatch operation: the display list, the input's point, the object hit, and
// whether an event object was dispatched so far.
class Dispatch {
public:
    // The coordinates come in as double so that the mouse path can pass integers and the touch
    // path its own values. The fraction survives in point for the event coordinates, and only the
    // hit test reduces it to whole pixels.
    Dispatch(CorePlayer& player, DisplayList* display, double x, double y)
        : player(player), display(display), point{finitePixels(x), finitePixels(y)} {}

    CorePlayer& player;
    DisplayList* display;
    Point point;
    // hit stays null when nothing lies under the point, while target then falls back to the stage
    // root. Code that must tell an object from the empty stage tests hit; code that needs a
    // receiver uses target.
    SObject* hit = nullptr;
    SObject* target = nullptr;
    // Once set, this stays true for the rest of the operation, however many later events find no
    // listener. It becomes the return value of the dispatchers and is separate from whether a
    // listener prevented the default.
    bool dispatched = false;

    // Step 3 and 4 of the common entry: false when a static text swallows the input.
    bool hitTest(bool anything = true) {
        // Without a hit test, as for a pointer that left the view, the input counts as being over
        // nothing, so the roll logic sends only the events of leaving.
        hit = anything ? display->hitTestInput(
                             {Quenvar::saturatingInt32(point.x), Quenvar::saturatingInt32(point.y)})
                       : nullptr;
        return settleTarget();
    }
    // The same for a touch, which also goes to a much smaller object near it.
    bool hitTestTouch(int32_t touchId) {
        hit = display->touchInputTarget(
            {Quenvar::saturatingInt32(point.x), Quenvar::saturatingInt32(point.y)}, touchId);
        return settleTarget();
    }
    bool settleTarget() {
        // On this return target stays null, so a caller must stop at false and send nothing.
        if (isSwallowingStaticText(hit)) return false;
        target = hit ? hit : display->getRoot();
        return true;
    }
    DisplayObject* targetScript() const { return target ? target->getScriptObject() : nullptr; }

    // The input's point in the coordinates of `node`, pixels: the stage point and the
    // local point are whole twips, as every point of the display list is.
    Point localPoint(SObject* node) const {
        // The stage matrix works in antialiased device units, so the view point is scaled up
        // before the inverse: at a scale of 4, pixel 10 enters as 40.
        const double aa = display->getAntialiasScale();
        const Point stage = wholeTwips(inverseMapped(display->stageMatrix, {point.x * aa, point.y * aa}));
        // The node's own matrix is joined with those of its ancestors, so one inversion leads from
        // the stage straight to the node's coordinates. The matrices are read anew for each event,
        // so a listener that moves an object affects the coordinates of the events sent after it.
        Zunder::MATRIX own = node->matrix;
        Zunder::MATRIX parents = player.ancestorMatrix(node, false);
        Zunder::MATRIX chain;
        Zunder::MATRIX::concat(own, parents, chain);
        const Point local = wholeTwips(inverseMapped(chain, stage));
        // Because local is in whole twips, the pixel values come in steps of one twip: at 20 twips
        // to the pixel, 205 twips give 10.25.
        return {local.x / double(kTwipsPerPixel), local.y / double(kTwipsPerPixel)};
    }

    // Asking for listeners first spares the coordinate mapping and the event object when nobody
    // would receive them. This test also has a side effect, as it marks the operation as
    // dispatched, so call it only when an event follows.
    bool listens(DisplayObject* script, Quenvar::String* type) {
        if (!script->hasListenersFor(type, false)) return false;
        dispatched = true;
        return true;
    }

    // The result is what callers report as the default being prevented; it is false when there is
    // no script object or no listener. Accepting null lets chain entries that were collected
    // meanwhile pass through without a check at the call site.
    bool sendMouse(DisplayObject* script, uint32_t name, bool bubbles, DisplayObject* related = nullptr,
                   int32_t clickCount = 0) {
        if (!script) return false;
        Quenvar::String* type = typeName(script, name);
        if (!listens(script, type)) return false;
        SObject* node = script->sobject();
        const Point local = node ? localPoint(node) : Point{};
        return script->dispatchMouseEvent(type, bubbles, false, local.x, local.y, related, {}, false, 0,
                                          clickCount);
    }

    // The event takes the sample buffer straight from the platform's record, so data must be the
    // live record and not the copy kept in a TouchPointState, whose samples are cleared.
    bool sendTouch(DisplayObject* script, uint32_t name, bool bubbles, const TouchEventData& data,
                   DisplayObject* related = nullptr) {
        if (!script) return false;
        Quenvar::String* type = typeName(script, name);
        if (!listens(script, type)) return false;
        SObject* node = script->sobject();
        const Point local = node ? localPoint(node) : Point{};
        Quenvar::TouchPoint touch;
        touch.touchPointID = data.id;
        touch.isPrimaryTouchPoint = data.primaryPoint;
        touch.localX = local.x;
        touch.localY = local.y;
        touch.sizeX = data.contactX;
        touch.sizeY = data.contactY;
        touch.pressure = data.pressure;
        touch.timestamp = double(data.timestamp);
        touch.samples = data.samples;
        touch.samplesLength = data.samplesLength;
        touch.toolButtonMask = data.buttonsDown;
        return script->dispatchTouchEvent(type, bubbles, false, touch, related, {});
    }

    // The objects with script objects from `node` up to the stage root, nearest first.
    void collectChain(SObject* node, Chain& out) const {
        PointerInput::collectChain(node, display->getRoot(), out);
    }
    // A removed subtree can still have parents, so having one proves nothing; only a walk that
    // ends at this display list's root does.
    bool isOnStage(const SObject* node) const {
        if (!node || node->destroyed) return false;
        while (node->parent) node = node->parent;
        return node == display->getRoot();
    }
};

// Drops the entries both chains end with; when one chain is empty, the other's last
// (the stage root) goes, so the stage gets no roll event.
void removeCommonTail(Chain& a, Chain& b) {
    // Two chains that share ancestors lose them, so a container the pointer stays inside gets no
    // roll event: [button, panel, root] and [icon, panel, root] shrink to [button] and [icon].
    // Moving from the button to its panel leaves the new chain empty and the old one as [button].
    // Two empty chains stay as they are.
    const bool aEmpty = a.length() == 0, bEmpty = b.length() == 0;
    if (aEmpty != bEmpty) {
        (aEmpty ? b : a).removeLast();
        return;
    }
    // The comparison starts at the root end and stops at the first difference, so both loop
    // conditions on length are needed for the case where one chain is the tail of the other.
    while (a.length() != 0 && b.length() != 0 && a.last() == b.last()) {
        a.removeLast();
        b.removeLast();
    }
}

DisplayObject* scriptOf(SObject* node) {
    return node ? node->getScriptObject() : nullptr;
}

DisplayObject* inputTargetOf(SObject* node) {
    return node ? node->getInputTarget() : nullptr;
}

// Every entry of `chain`, first to last or last to first.
template <typename Each>
void forEachEntry(const Chain& chain, bool firstToLast, const Each& each) {
    // The length is read once because the callback runs listeners between entries. Entries are
    // fetched one at a time, so an object collected during the loop arrives as null, which
    // sendMouse and sendTouch ignore.
    const uint32_t count = chain.length();
    for (uint32_t i = 0; i < count; ++i) each(scriptOf(chain.get(firstToLast ? i : count - 1 - i)));
}

// A release counts for a click on the target when the target is the down object, or
// something was hit and it is a menu-tracking button.
bool releaseQualifies(const Dispatch& input, SObject* downObject) {
    // A press and release over the empty stage also qualify through the first test, since both
    // then have the root as their target. Two null objects would compare equal too, so the mouse
    // caller checks the target beforehand.
    return input.target == downObject || (input.hit && input.hit->isTrackAsMenu());
}

bool doubleClickEnabled(SObject* node) {
    DisplayObject* script = scriptOf(node);
    return script && script->hasFlag(DisplayObject::kDoubleClickEnabled);
}

// The click count of a button release the platform counted.
int32_t platformReleaseCount(const Dispatch& input, int32_t count, SObject* downObject,
                             SObject* lastClicked) {
    // The platform's count is accepted only as far as the objects bear it out. A count of 2 stays
    // 2 when press, release and last click share one object, drops to 1 when the last click was
    // elsewhere, and is 0 when the release is not on the pressed object.
    if (!input.target) return 0;
    const bool onDown = input.target == downObject;
    if (count < 2) return count == 0 ? 0 : (onDown ? 1 : 0);
    if (onDown && input.target == lastClicked) return count;
    return onDown ? 1 : 0;
}

// The twin state and names of the right and the middle button.
struct SecondaryButton {
    bool right;
    // These are references into PointerInput, so assigning through a const SecondaryButton changes
    // the player's state. The struct must not outlive that state; here it lives for one switch
    // case.
    Zunder::WeakMember<SObject>& downTarget;
    Zunder::WeakMember<SObject>& lastClick;
    uint32_t downName, upName, clickName;
};

SecondaryButton secondaryButton(PointerInput& state, bool right) {
    if (right)
        return {true,
                state.rightDownTarget,
                state.lastRightClickTarget,
                kRightMouseDownString,
                kRightMouseUpString,
                kRightClickString};
    return {false,
            state.middleDownTarget,
            state.lastMiddleClickTarget,
            kMiddleMouseDownString,
            kMiddleMouseUpString,
            kMiddleClickString};
}

}  // namespace

PointerInput& CorePlayer::pointerInputState() {
    // The state is created on the first input that needs it, so callers can use the reference
    // without a null test.
    if (!pointerInput) pointerInput = PointerInput::create(heap());
    return *pointerInput;
}

bool CorePlayer::takesInput(bool pureMove) {
    // Suspended scripts hold back pure moves only; presses and releases still pass, while a pause
    // refuses both.
    if (isPaused() || (pureMove && scriptsSuspended)) return false;
    // The resource limit check runs first, so it is made even while no movie is loaded.
    return !checkResourceLimitStop() && movieLoaded;
}

// ----- mouse

bool CorePlayer::dispatchMouseEvent(DisplayList* display, int32_t kind, int32_t x, int32_t y,
                                    int32_t clickCount, bool* defaultPrevented) {
    // Cleared before the first early return, so a caller that passes a flag gets a defined value
    // on all paths.
    if (defaultPrevented) *defaultPrevented = false;
    if (isPaused() || !display) return false;
    Dispatch input(*this, display, x, y);
    if (!input.hitTest(kind != kPointerLeft)) return false;
    PointerInput& state = pointerInputState();
    const int32_t version = getEffectiveSwfVersion();
    DisplayObject* script = input.targetScript();

    switch (kind) {
        case kMouseMoved:
        case kMouseRetest:
        case kPointerLeft:
        case kRelativeMove: {
            const int32_t now = getTimer();
            // This test must come before the reset of hoverObjectTime below, which would otherwise
            // wipe out the age being measured.
            if (state.remembersClick() && state.hoverObjectRef.get() &&
                now - state.hoverObjectTime >= PointerInput::kClickMemoryMs)
                state.forgetClick();
            // A retest or a pointer leaving the view is no real movement, so those two kinds skip
            // the move event and keep the click time, but still go through the roll logic.
            if (kind == kMouseMoved || kind == kRelativeMove) {
                input.sendMouse(script, kMouseMoveString, true);
                // With the time at 0, the age of a remembered click becomes the whole timer value.
                // A real move between two releases thus usually breaks a double click counted by
                // timing, once the timer itself has passed kDoubleClickMs.
                state.hoverObjectTime = 0;
            }
            SObject* oldObject = state.mouseOverTarget.get();
            DisplayObject* oldScript = scriptOf(oldObject);
            // Still over the same object: no roll event, so no chains to build.
            if (input.hit && input.hit == oldObject) {
                if (oldScript && input.isOnStage(oldObject)) state.savedOverChain.clear();
                return input.dispatched;
            }
            Chain newChain(heap()), oldChain(heap());
            // With nothing hit, target is the root, so this chain holds at most the root. That is
            // enough to cancel the root at the end of the old chain: [icon, panel, root] becomes
            // [icon, panel].
            if (script) input.collectChain(input.target, newChain);
            // While the old object is on the stage its ancestry is walked afresh and a saved chain
            // is dropped as outdated. Once it is off the stage its parents no longer lead to the
            // root, so the saved chain stands in for them, and is used one time.
            if (oldScript && input.isOnStage(oldObject)) {
                state.savedOverChain.clear();
                input.collectChain(oldObject, oldChain);
            } else if (state.savedOverChain.length() != 0) {
                oldChain.addAll(state.savedOverChain);
                state.savedOverChain.clear();
            }
            removeCommonTail(newChain, oldChain);
            // The version decides the order in two cases: roll-outs into empty space and
            // roll-overs when coming from another object. For [icon, panel], version 9 notifies
            // panel before icon and version 10 icon before panel. The other cases run target first
            // in both.
            const bool outerFirst = version < 10;
            if (!input.hit) {
                if (!oldObject) return input.dispatched;
                // Recorded before any event goes out, so scripts run by these events already meet
                // the new state.
                state.mouseOverTarget = nullptr;
                if (oldScript) {
                    input.sendMouse(oldScript, kMouseOutString, true);
                    forEachEntry(oldChain, !outerFirst, [&](DisplayObject* entry) {
                        input.sendMouse(entry, kRollOutString, false);
                    });
                }
                return input.dispatched;
            }
            state.mouseOverTarget = input.hit;
            if (oldObject) {
                // The related object is the other side of the move: events of leaving name the
                // object entered, and events of entering name the one left.
                DisplayObject* related = inputTargetOf(input.hit);
                if (oldScript) {
                    input.sendMouse(oldScript, kMouseOutString, true, related);
                    // The order is fixed: out and roll-outs of the old object first, then
                    // roll-overs, then the over event of the new target.
                    forEachEntry(oldChain, true, [&](DisplayObject* entry) {
                        input.sendMouse(entry, kRollOutString, false, related);
                    });
                }
                DisplayObject* former = inputTargetOf(oldObject);
                if (script) {
                    forEachEntry(newChain, !outerFirst, [&](DisplayObject* entry) {
                        input.sendMouse(entry, kRollOverString, false, former);
                    });
                    input.sendMouse(script, kMouseOverString, true, former);
                }
                return input.dispatched;
            }
            if (script) {
                forEachEntry(newChain, true,
                             [&](DisplayObject* entry) { input.sendMouse(entry, kRollOverString, false); });
                input.sendMouse(script, kMouseOverString, true);
            }
            return input.dispatched;
        }
        case kPrimaryDown: {
            // Set before the script check, so a press on an object without a script object still
            // replaces the down target of an earlier press.
            state.mouseDownTarget = input.target;
            if (!script) return false;
            int32_t count = clickCount;
            // A platform count of 2 or more holds only on the object last clicked. Pressing A and
            // then quickly B arrives as 2 and is sent as 1; clearing the memory makes the release
            // on B count as 1 as well.
            if (count >= 2 && input.target != state.hoverObjectRef.get()) {
                state.hoverObjectRef = nullptr;
                count = 1;
            }
            const bool prevented = input.sendMouse(script, kMouseDownString, true, nullptr, count);
            if (defaultPrevented) *defaultPrevented = prevented;
            return input.dispatched;
        }
        case kPrimaryUp: {
            SObject* downObject = state.mouseDownTarget.get();
            SObject* lastClicked = state.hoverObjectRef.get();
            // Worked out before any event is sent, so listeners of the mouse-up event cannot
            // change whether this release is a click.
            const bool qualifies = input.target && releaseQualifies(input, downObject);
            int32_t count = 0;
            // Without a platform count, two releases on the same object are compared by time. The
            // first stores its target and time and leaves the count at 0; a second one within
            // kDoubleClickMs raises it to 2 if the object has double clicks enabled.
            if (clickCount == kClickCountByTiming) {
                if (!qualifies) {
                    state.forgetClick();
                } else {
                    const int32_t now = getTimer();
                    if (input.target == lastClicked) {
                        if (now - state.hoverObjectTime <= PointerInput::kDoubleClickMs &&
                            doubleClickEnabled(lastClicked)) {
                            count = 2;
                            state.forgetClick();
                        } else {
                            // Too late or not enabled for double clicks: this release becomes the
                            // first of a possible new pair.
                            state.hoverObjectTime = now;
                        }
                    } else {
                        state.hoverObjectTime = now;
                        state.hoverObjectRef = input.target;
                    }
                }
            } else {
                count = platformReleaseCount(input, clickCount, downObject, lastClicked);
            }
            // The mouse-up event goes to whatever is under the pointer, even when the release is
            // no click.
            input.sendMouse(script, kMouseUpString, true, nullptr, count);
            if (version >= 16) {
                DisplayObject* downScript = scriptOf(downObject);
                // From version 16 on, the pressed object also learns of a release that ended on
                // another script object.
                if (downScript && downScript != script)
                    input.sendMouse(downScript, kReleaseOutsideString, true);
            }
            if (qualifies && script) {
                // Only a count of exactly 2 turns into a double click. A platform count of 3, or a
                // 2 on an object without double clicks enabled, goes out as a plain click that
                // still carries the number.
                const bool isDouble = count == 2 && doubleClickEnabled(input.target);
                input.sendMouse(script, isDouble ? kDoubleClickString : kClickString, true, nullptr, count);
                // The next press compares its target with this object before it accepts a count of
                // 2 or more.
                state.hoverObjectRef = input.target;
            }
            // Cleared even when no script object was there to notify, so a release without a press
            // of its own finds no down target.
            state.mouseDownTarget = nullptr;
            return input.dispatched;
        }
        case kPlatformDoubleClick:
            input.sendMouse(script, kDoubleClickString, true, nullptr, 2);
            state.forgetClick();
            return input.dispatched;
        case kRightDown:
        case kMiddleDown: {
            const SecondaryButton button = secondaryButton(state, kind == kRightDown);
            if (!script) {
                if (!button.right) button.downTarget = input.target;
                return false;
            }
            int32_t count = clickCount;
            // The same rule as for the primary button, but with a memory per button, so clicks of
            // one do not raise the count of another.
            if (count >= 2 && input.target != button.lastClick.get()) {
                button.lastClick = nullptr;
                count = 1;
            }
            button.downTarget = input.target;
            const bool prevented = input.sendMouse(script, button.downName, true, nullptr, count);
            if (defaultPrevented) *defaultPrevented = prevented;
            return input.dispatched;
        }
        case kRightUp:
        case kMiddleUp: {
            const SecondaryButton button = secondaryButton(state, kind == kRightUp);
            SObject* downObject = button.downTarget.get();
            const int32_t count = platformReleaseCount(input, clickCount, downObject, button.lastClick.get());
            if (script) {
                input.sendMouse(script, button.upName, true, nullptr, count);
                // Unlike the primary button, a menu-tracking button gets no exception here: press
                // and release must share the target.
                if (input.target && input.target == downObject) {
                    input.sendMouse(script, button.clickName, true);
                    button.lastClick = input.target;
                }
            }
            button.downTarget = nullptr;
            return input.dispatched;
        }
        default:
            return input.dispatched;
    }
}

// ----- touch

namespace {

// The roll-over logic of one pointer (a touch, or the proximity pointer) after it
// moved to the input's target.
// A pointer's state keeps its last record without the sample buffer, which is the
// platform's only for the call that handed it in.
void remember(TouchPointState& pointer, const TouchEventData& data) {
    // Pointer and length are cleared together, so the kept record never names a length for a
    // buffer it no longer has.
    pointer.data = data;
    pointer.data.samples = nullptr;
    pointer.data.samplesLength = 0;
}

// Compares the object under the pointer with the one remembered in its state and sends the leaving
// and entering events in between. A remembered object that was collected reads as null, so the
// move counts as a first entry. Here pen is the proximity pointer when a touch is being moved, and
// null when the proximity pointer itself is.
void rollPointer(Dispatch& input, TouchPointState& pointer, const TouchEventData& data,
                 const RollNames& names, TouchPointState* pen) {
    SObject* oldObject = pointer.overObject.get();
    // Still over the same object: no roll event, so no chains to build.
    if (input.hit && input.hit == oldObject) return;
    DisplayObject* oldScript = scriptOf(oldObject);
    DisplayObject* script = input.targetScript();
    Chain newChain(input.player.heap()), oldChain(input.player.heap());
    if (script) input.collectChain(input.target, newChain);
    if (oldScript && input.isOnStage(oldObject)) input.collectChain(oldObject, oldChain);
    removeCommonTail(newChain, oldChain);
    // The primary touch takes the proximity pointer along when both are over the same object, so
    // that object gets the leaving events of both kinds.
    const bool penLeaves = pen && data.primaryPoint && pen->overObject.get() == oldObject && oldObject;
    const auto leave = [&](DisplayObject* related) {
        if (!oldScript) return;
        if (penLeaves) {
            input.sendTouch(oldScript, kProximityOutString, true, data, related);
            // Forgotten once its out event is sent, so a later proximity move does not make the
            // pen leave the same object again.
            pen->overObject = nullptr;
        }
        input.sendTouch(oldScript, names.out, true, data, related);
        forEachEntry(oldChain, true, [&](DisplayObject* entry) {
            // Each chain entry gets its proximity roll-out directly before its touch roll-out,
            // rather than one whole round after the other.
            if (penLeaves) input.sendTouch(entry, kProximityRollOutString, false, data, related);
            input.sendTouch(entry, names.rollOut, false, data, related);
        });
    };
    if (!input.hit) {
        if (!oldObject) return;
        leave(nullptr);
        pointer.overObject = nullptr;
        return;
    }
    if (!oldObject) {
        pointer.overObject = input.hit;
        if (!script) return;
        forEachEntry(newChain, true,
                     [&](DisplayObject* entry) { input.sendTouch(entry, names.rollOver, false, data); });
        input.sendTouch(script, names.over, true, data);
        return;
    }
    // The old object gets its events while overObject still names it; the new one is stored only
    // after the entering events below.
    leave(inputTargetOf(input.hit));
    if (script) {
        DisplayObject* former = inputTargetOf(oldObject);
        forEachEntry(newChain, true, [&](DisplayObject* entry) {
            input.sendTouch(entry, names.rollOver, false, data, former);
        });
        input.sendTouch(script, names.over, true, data, former);
    }
    pointer.overObject = input.hit;
}

// A pointer that ends leaves the object it is over, and that object's whole chain.
void releasePointer(Dispatch& input, TouchPointState& pointer, const TouchEventData& data,
                    const RollNames& names) {
    SObject* over = pointer.overObject.get();
    DisplayObject* overScript = scriptOf(over);
    if (!overScript) return;
    // The stage test follows this event because its listeners can take the object off the stage,
    // and there would then be no chain up to the root to notify.
    input.sendTouch(overScript, names.out, true, data);
    if (!input.isOnStage(over)) return;
    DisplayObject* related = inputTargetOf(input.hit);
    // No common tail is removed, since the pointer enters nothing: with [icon, panel, root] all
    // three get the roll-out.
    Chain chain(input.player.heap());
    input.collectChain(over, chain);
    forEachEntry(chain, true,
                 [&](DisplayObject* entry) { input.sendTouch(entry, names.rollOut, false, data, related); });
}

}  // namespace

bool CorePlayer::dispatchTouchEvent(DisplayList* display, const TouchEventData& data,
                                    bool* defaultPrevented) {
    if (defaultPrevented) *defaultPrevented = false;
    if (isPaused() || !display) return false;
    Dispatch input(*this, display, data.x, data.y);
    if (!input.hitTestTouch(data.id)) return false;
    DisplayObject* script = input.targetScript();
    // Nothing is recorded for a target without a script object, so a touch that begins there gets
    // no state.
    if (!script) return false;
    PointerInput& state = pointerInputState();
    bool prevented = false;
    // The phases are bits, and one record can carry several. They run in the order of the blocks
    // below, and prevented keeps the result of the last phase that assigned it.
    const uint8_t phases = data.stage;

    if (phases & TouchEventData::kBegin) {
        TouchPointState* point = TouchPointState::create(heap());
        remember(*point, data);
        // Kept for the end of the touch, where a tap requires the same target again.
        point->beginObject = input.target;
        state.touchPoints->put(data.id, point);
        prevented = input.sendTouch(script, kTouchBeginString, true, data);
    }
    if (phases & TouchEventData::kProximityBegin) {
        TouchPointState* pen = TouchPointState::create(heap());
        remember(*pen, data);
        state.proximityPoint = pen;
        prevented = input.sendTouch(script, kProximityBeginString, true, data);
    }
    if (phases & TouchEventData::kProximityMove) {
        TouchPointState* pen = state.proximityPoint.get();
        // A proximity move without a running proximity pointer stops here and returns true; later
        // phases of the record are skipped and defaultPrevented stays false.
        if (!pen) return true;
        prevented = input.sendTouch(script, kProximityMoveString, true, data);
        remember(*pen, data);
        rollPointer(input, *pen, data, kProximityRolls, nullptr);
    }
    if (phases & TouchEventData::kProximityEnd) {
        TouchPointState* pen = state.proximityPoint.get();
        if (!pen) return true;
        prevented = input.sendTouch(script, kProximityEndString, true, data);
        releasePointer(input, *pen, data, kProximityRolls);
        state.proximityPoint = nullptr;
    }
    if (phases & TouchEventData::kMove) {
        TouchPointState* point = state.touchPoints->find(data.id);
        if (!point) return true;
        remember(*point, data);
        // A move event goes out only when moving is the sole phase. A record with begin and move
        // sends the begin event and then the roll-over and over events through rollPointer,
        // without a move event, and prevented keeps the result of the begin.
        if (phases == TouchEventData::kMove)
            prevented = input.sendTouch(script, kTouchMoveString, true, data);
        rollPointer(input, *point, data, kTouchRolls, state.proximityPoint.get());
    }
    if (phases & TouchEventData::kEnd) {
        TouchPointState* point = state.touchPoints->find(data.id);
        if (!point) return true;
        prevented = input.sendTouch(script, kTouchEndString, true, data);
        // The same rule as a mouse click, applied to the object where the touch began. The tap's
        // own result is not reported to the caller; only that of the end event is.
        if (input.target == point->beginObject.get() || (input.hit && input.hit->isTrackAsMenu()))
            input.sendTouch(script, kTouchTapString, true, data);
        releasePointer(input, *point, data, kTouchRolls);
        // The state goes last because the tap test and the leaving events still read it.
        state.touchPoints->remove(data.id);
    }
    if (defaultPrevented) *defaultPrevented = prevented;
    return input.dispatched;
}

// ----- gesture

bool CorePlayer::dispatchGestureEvent(DisplayList* display, const GestureEventData& data,
                                      bool* defaultPrevented) {
    if (defaultPrevented) *defaultPrevented = false;
    if (isPaused() || !display) return false;
    PointerInput& state = pointerInputState();
    Dispatch input(*this, display, data.x, data.y);
    // A continuing gesture stays with the object it started on, even when the point has moved off
    // it. If that object was collected, the weak reference reads null and a new hit test picks a
    // target.
    SObject* running = data.continuing ? state.gestureTarget.get() : nullptr;
    if (running) {
        input.target = running;
    } else {
        state.gestureTarget = nullptr;
        input.hit = display->hitTestInput({data.x, data.y});
        input.target = input.hit ? input.hit : display->getRoot();
        state.gestureTarget = input.target;
    }
    DisplayObject* script = input.targetScript();
    if (!script || !data.type) return false;
    if (!input.listens(script, data.type)) return false;
    SObject* node = script->sobject();
    const Point local = node ? input.localPoint(node) : Point{};
    Quenvar::GestureRecord gesture;
    // One phase per record, the first of begin, update, end and all that is set.
    for (const uint16_t phase : {GestureEventData::kBegin, GestureEventData::kUpdate, GestureEventData::kEnd,
                                 GestureEventData::kAll}) {
        // Stopping at the first match settles records with several bits: begin together with end
        // is passed on as begin.
        if (!(data.phase & phase)) continue;
        gesture.phases = uint8_t(phase);
        break;
    }
    // The tap position has no source of its own in the record, so it repeats the local point.
    gesture.localX = gesture.tapLocalX = local.x;
    gesture.localY = gesture.tapLocalY = local.y;
    gesture.isTransform = data.isTransform != 0;
    gesture.scaleX = data.scaleX;
    gesture.scaleY = data.scaleY;
    gesture.rotation = data.rotation;
    gesture.offsetX = data.offsetX;
    gesture.offsetY = data.offsetY;
    gesture.velocity = data.velocity;
    const bool prevented = script->dispatchGestureEvent(data.type, true, false, gesture, {});
    if (defaultPrevented) *defaultPrevented = prevented;
    return input.dispatched;
}

bool CorePlayer::setCursorVisible(bool show) {
    // Read before the flag changes, since the caller gets the former visibility back.
    const bool wasVisible = !mouseHidden;
    mouseHidden = !show;
    // A player with its own window is finished in this branch, even if its view is missing or
    // cannot show a cursor. There the view chooses the cursor shape; without a window the player
    // sets the arrow or the hidden cursor directly.
    if (Window* own = getWindow()) {
        if (View* stageView = own->view.get(); stageView && stageView->canShowCursor())
            setPlatformCursor(stageView->updateCursor());
        return wasVisible;
    }
    if (View* main = displayList.view.get(); main && main->canShowCursor()) main->updateCursor();
    setPlatformCursor(show ? View::kCursorArrow : View::kCursorHidden);
    return wasVisible;
}

}  // namespace coreplayer
