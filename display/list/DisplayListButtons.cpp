// Button tracking: one small state machine per pointer over the four button states,
// fed with the object under the pointer and the pointer's button. The state of the
// tracked button lives in the display list's records (ButtonTracking.h), so a button
// placed again where a tracked one was placed keeps the state.

#include "api/display/InteractiveObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ButtonRecords.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SParser.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

// Leaving one button and entering another take two transitions; nothing takes more.
constexpr int kMaxTransitionsPerInput = 2;
constexpr int32_t kTwoPointerVersion = 9;
SObject* liveButton(const TrackedButton& record) {
    SObject* button = record.button.get();
    return button && !button->destroyed ? button : nullptr;
}

// The legacy "enabled" flag, true unless a script object cleared it.
bool isEnabled(const SObject* object) {
    auto* interactive = dynamic_cast<Quenvar::InteractiveObject*>(object->getScriptObject());
    using Legacy = Quenvar::InteractiveObject;
    return !interactive || interactive->legacyBooleanProperty(Legacy::LegacyProperty::Enabled) !=
                               Legacy::LegacyBoolean::False;
}

bool isSamePlacement(const TrackedButton& record, const SObject* button) {
    return record.parentTag == TrackedButton::parentTagOf(button->parent) &&
           record.character == button->character && record.depth == button->depth &&
           record.ratio == button->aux().ratio;
}

// The first form runs its one action block on release; the second form runs each
// condition record whose bit of the transition is set.
void queueButtonActions(CorePlayer& player, SObject* button, uint32_t transition) {
    const SCharacter& character = *button->character;
    ScriptThread* target = button->timeline;
    ScriptPlayer* movie = character.movie;
    if (!target || !movie || !movie->parser.buffer || character.dataPos < 0 ||
        character.dataLength == SCharacter::kUnknownDataLength)
        return;
    const int32_t end = character.dataPos + int32_t(character.dataLength);
    auto queue = [&](int32_t start) {
        if (start >= end) return;
        player.queueActions(target, start, end - start, character.dataOffset + (start - character.dataPos));
    };
    if (character.tagCode == TagCode::DefineButton) {
        if (transition != kDownToOver) return;
        const int32_t start = buttonActionsStart(character);
        if (start >= 0) queue(start);
        return;
    }
    SParser parser;
    parser.attachShared(movie->parser, character.dataPos, end);
    const uint16_t firstOffset = parser.getWord();
    if (parser.overrun || firstOffset == 0) return;
    for (int32_t recordPos = character.dataPos + firstOffset; recordPos + 4 <= end;) {
        parser.pos = recordPos;
        const uint16_t size = parser.getWord();
        const uint16_t conditions = parser.getWord();
        if (parser.overrun) return;
        if (transition < 16 && (conditions & (1u << transition))) queue(recordPos + 4);
        if (size == 0) return;
        recordPos += size;
    }
}

}  // namespace

// A text field is no button: the button under it is tracked as under nothing.
SObject* DisplayList::buttonAt(Zunder::SPOINT viewPixel) {
    return buttonOf(mouseTargetAt(viewPixel));
}

SObject* DisplayList::buttonOf(SObject* target) {
    if (!target || target->characterType == int32_t(CharacterType::EditText)) return nullptr;
    return target->characterType == int32_t(CharacterType::Button) || target->actsAsButton() ? target
                                                                                             : nullptr;
}

TrackedButton& DisplayList::trackedButtonOf(int pointer) {
    return trackedButtons[pointer == 1 && player->getEffectiveSwfVersion() >= kTwoPointerVersion ? 1 : 0];
}

uint32_t DisplayList::adoptTrackedButton(SObject* button) {
    for (TrackedButton& record : trackedButtons) {
        if (!record.isTracking() || liveButton(record) || !isSamePlacement(record, button)) continue;
        record.button = button;
        return record.state;
    }
    return kButtonIdle;
}

bool DisplayList::trackButton(SObject* hit, bool mouseDown, int pointer) {
    if (hit && (hit->destroyed || ((hit->flags & SObject::kAs3Object) && !hit->isDescendantOf(root.get()))))
        return false;
    TrackedButton& record = trackedButtonOf(pointer);
    bool ran = false;
    for (int step = 0; step < kMaxTransitionsPerInput; ++step) {
        SObject* current = liveButton(record);
        if (!current && record.isTracking()) record.clear();
        SObject* on = current;
        int32_t transition = -1;
        switch (record.state) {
            case kButtonIdle:
                on = hit;
                if (hit && !mouseDown)
                    transition = kIdleToOver;
                else if (hit && hit->isTrackAsMenu())
                    transition = kMenuIdleToDown;
                break;
            case kButtonOver:
                if (current != hit)
                    transition = kOverToIdle;
                else if (mouseDown)
                    transition = kOverToDown;
                break;
            case kButtonDown:
                if (current != hit)
                    transition = current->isTrackAsMenu() ? kMenuDownToIdle : kDownToOutside;
                else if (!mouseDown)
                    transition = kDownToOver;
                break;
            case kButtonPressedOutside:
                if (current == hit)
                    transition = kOutsideToDown;
                else if (!mouseDown)
                    transition = kOutsideToIdle;
                break;
        }
        if (transition < 0) break;
        doButtonTransition(on, uint32_t(transition), record);
        ran = true;
        if (hit && hit->destroyed) break;
        if (liveButton(record) || !hit || !isEnabled(hit)) break;
    }
    return ran;
}

void DisplayList::doButtonTransition(SObject* button, uint32_t transition, TrackedButton& record) {
    if (!button || button->destroyed) return;
    if (transition < kTransitionCount) record.state = transitionTarget(transition);
    if (!isEnabled(button)) {
        record.state = kButtonIdle;
        player->setButtonState(button, kButtonIdle, false);
    } else {
        uint32_t visual = record.state, run = transition;
        bool applied = true;
        const TrackedButton& other = &record == &trackedButtons[0] ? trackedButtons[1] : trackedButtons[0];
        // A button both pointers are on changes only by the pointer that is not holding it down.
        if (liveButton(other) == button && button->getSwfVersion() >= kTwoPointerVersion) {
            switch (transition) {
                case kIdleToOver:
                case kOverToIdle:
                case kOutsideToIdle:
                    applied = false;
                    break;
                case kMenuDownToIdle:
                    applied = other.state != kButtonDown;
                    visual = kButtonOver;
                    run = kDownToOver;
                    break;
                default:
                    applied = other.state != kButtonDown;
            }
        }
        if (applied) {
            player->setButtonState(button, visual, false);
            if (!button->destroyed) runButtonTransition(button, run);
        }
    }
    if (button->destroyed || !record.isTracking()) {
        record.clear();
        return;
    }
    record.button = button;
    record.parentTag = TrackedButton::parentTagOf(button->parent);
    record.character = button->character;
    record.depth = button->depth;
    record.ratio = button->aux().ratio;
}

// A key presses a button as a pointer would, without moving its picture or the pointer's
// record: the press, then the release over it.
void DisplayList::pressButtonByKey(SObject* button) {
    if (button->destroyed || !isEnabled(button)) return;
    runButtonTransition(button, kOverToDown);
    if (!button->destroyed) runButtonTransition(button, kDownToOver);
}

// Clips acting as buttons get the transition's clip event, which also moves them to their
// "_up", "_over" and "_down" frames; legacy buttons queue their actions, and every button
// plays the sound of the transition.
void DisplayList::runButtonTransition(SObject* object, uint32_t transition) {
    const uint32_t event = transitionClipEvent(transition);
    if (object->isSpriteLike()) {
        if (event && object->timeline)
            object->timeline->dispatchClipEvent(event, 0, isMenuTransition(transition));
        return;
    }
    if (object->characterType == int32_t(CharacterType::TextLine)) return;
    if (object->characterType != int32_t(CharacterType::Button) || !object->character) return;
    if (!(object->flags & SObject::kAs3Object)) queueButtonActions(*player, object, transition);
    player->startButtonSound(*object->character, transition);
}

}  // namespace coreplayer
