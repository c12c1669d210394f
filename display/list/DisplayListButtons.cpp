// Button tracking: one small state machine per pointer over the four button states,
// fed with the object under the pointer and the pointer's button. The state of the
// tracked button lives in the display list's records (ButtonTracking.h), so a button
// placed again where a tracked one was placed keeps the state.

#include <vector>

#include "api/display/InteractiveObject.h"
#include "api/display/SimpleButtonObject.h"
#include "avm1/core/DisplayScriptObject.h"
#include "base/legacy/ScriptAtom.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/ButtonRecords.h"
#include "player/CorePlayer.h"
#include "player/SCharacter.h"
#include "player/SParser.h"
#include "player/ScriptPlayer.h"
#include "player/ScriptThread.h"
#include "player/TagCode.h"

namespace coreplayer {

namespace {

// Leaving one button and entering another take two transitions; nothing takes more.
constexpr int kMaxTransitionsPerInput = 2;
constexpr int32_t kTwoPointerVersion = 9;
constexpr int32_t kTextLineKind = 14;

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

bool drawsAsShape(const SCharacter* character) {
    return character->type == CharacterType::Shape || character->type == CharacterType::MorphShape ||
           character->type == CharacterType::Text;
}

// Whether a hit-test record of the button lies under the point: each is drawn, as a node
// of its own that lives only for the test, through its record matrix below the button.
bool hitRecordsContain(SObject* button, const RenderContext& context, Zunder::SPOINT device) {
    std::vector<ButtonRecord> records;
    if (!readButtonRecords(*button->character, records)) return false;
    ScriptPlayer* movie = button->character->movie;
    for (const ButtonRecord& record : records) {
        if (!(record.flags & ButtonRecord::kHitTest)) continue;
        SCharacter* character = movie ? movie->findCharacter(record.characterId) : nullptr;
        if (!character || character == button->character || !drawsAsShape(character)) continue;
        SObject* probe = SObject::create(button->player);
        probe->parent = button;
        probe->setTimeline(button->timeline);
        probe->setRasterTarget(button->rasterTarget);
        probe->setCharacter(character);
        probe->matrix = record.matrix;
        probe->flags = SObject::kVisible | SObject::kDetached;
        SObject* hit = nullptr;
        probe->hitTestTree(hit, context, device, nullptr, true, false);
        probe->destroy();
        if (hit) return true;
    }
    return false;
}

// The clip a legacy clip's `hitArea` names, or null; without the legacy runtime no
// script names one.
SObject* legacyHitArea(SObject* node) {
    CorePlayer* player = node->player;
    if (!player || !player->collector()) return nullptr;
    avm1::ScriptObject* object = player->scriptObjectOf(node, false);
    avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
    if (!object || !player->getMemberByName(object, "hitArea", value, 0)) return nullptr;
    ScriptThread* timeline = value.getSObject(*player);
    return timeline ? timeline->rootObject.get() : nullptr;
}

// Whether a clip acting as a button holds the point: its `hitArea` clip, drawn or not,
// where it has one, else its own subtree.
bool clipHolds(SObject* node, const RenderContext& parentContext, Zunder::SPOINT device, bool regionMode) {
    SObject* hit = nullptr;
    if (SObject* area = legacyHitArea(node)) {
        RenderContext areaContext;
        if (area->getConcatenatedContext(areaContext, false))
            area->hitTestTree(hit, areaContext, device, nullptr, true, false);
    } else {
        node->hitTestTree(hit, parentContext, device, nullptr, false, regionMode);
    }
    return hit != nullptr;
}

// Whether a script button's hit-test state, drawn through its own matrix below the
// button, lies under the point; a button without one has no hit area.
bool hitStateContains(SObject* button, const RenderContext& context, Zunder::SPOINT device) {
    auto* object = dynamic_cast<Quenvar::SimpleButtonObject*>(button->getScriptObject());
    Quenvar::DisplayObject* state = object ? object->get_hitTestState() : nullptr;
    SObject* area = state ? state->sobject() : nullptr;
    if (!area) return false;
    SObject* hit = nullptr;
    area->hitTestTree(hit, context, device, nullptr, true, false);
    return hit != nullptr;
}

// The topmost button or clip acting as a button whose hit area holds the point;
// what lies inside one is part of its hit area, not a target of its own. A mask, or a
// clip-depth mask, that does not hold the point hides what it masks.
void findButtonIn(SObject* node, const RenderContext& parentContext, Zunder::SPOINT device, bool regionMode,
                  SObject*& found) {
    if (!(node->flags & SObject::kVisible)) return;
    if (SObject* mask = node->getMaskLink(); mask && !(node->flags & SObject::kIsMask)) {
        RenderContext maskContext;
        mask->getParentChainMatrix(maskContext, false);
        if (!mask->hitTestMaskRegion(maskContext, device, true, nullptr)) return;
    }
    RenderContext context;
    SObject::buildChildContext(context, parentContext, node->matrix, &node->aux().colorTransform);
    if (node->characterType == int32_t(CharacterType::Button) && node->character) {
        const bool script3 = node->flags & SObject::kAs3Object;
        if (script3 ? hitStateContains(node, context, device) : hitRecordsContain(node, context, device))
            found = node;
        return;
    }
    if (node->actsAsButton()) {
        if (clipHolds(node, parentContext, device, regionMode)) found = node;
        return;
    }
    for (SObject* child = node->firstChild; child;) {
        if (child->aux().clipDepth) {
            child = child->hitTestMaskRegion(context, device, false, nullptr);
        } else {
            findButtonIn(child, context, device, regionMode, found);
            child = child->nextSibling;
        }
    }
    // A clip-depth mask is searched as a region: only a clip acting as a button in it counts.
    for (SObject* child = node->firstChild; child; child = child->nextSibling)
        if (child->aux().clipDepth) findButtonIn(child, context, device, true, found);
}

}  // namespace

SObject* DisplayList::buttonAt(Zunder::SPOINT viewPixel) {
    if (!root) return nullptr;
    calc();
    SObject* found = nullptr;
    findButtonIn(root.get(), stageContext(), viewToDevice(viewPixel), false, found);
    return found;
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
// "_up", "_over" and "_down" frames; legacy buttons queue their actions.
void DisplayList::runButtonTransition(SObject* object, uint32_t transition) {
    const uint32_t event = transitionClipEvent(transition);
    if (object->isSpriteLike()) {
        if (event && object->timeline)
            object->timeline->dispatchClipEvent(event, 0, isMenuTransition(transition));
        return;
    }
    if (object->characterType == kTextLineKind) return;
    if (object->characterType == int32_t(CharacterType::Button) && !(object->flags & SObject::kAs3Object) &&
        object->character)
        queueButtonActions(*player, object, transition);
}

}  // namespace coreplayer
