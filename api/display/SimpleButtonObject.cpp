/*
 * Runs a button's four state objects: buildStates makes them from the button records of the node's
 * character, the setters replace them and showState puts the selected one under the node.
 * adoptNode has to come first, since buildStates returns at once without a node. The up, over and
 * down setters store the new object and go through reshowIf, which has the player set the current
 * state again and so leads back to showState. The sound transform is kept in the player, not in
 * the button.
 */
#include "api/display/SimpleButtonObject.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/ScriptCharacters.h"
#include "api/media/SoundAccess.h"
#include "api/media/SoundTransformObject.h"
#include "display/list/ButtonTracking.h"
#include "display/node/SObject.h"
#include "display/swf/ButtonRecords.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::SObject;

SimpleButtonObject::SimpleButtonObject(VTable* vtable, ScriptObject* delegate)
    : InteractiveObject(vtable, delegate) {
    // The kind that from() tests before its static_cast.
    addNativeKind(kSimpleButtonKind);
}

bool SimpleButtonObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_upState);
    gc->traceObjectPointer(m_overState);
    gc->traceObjectPointer(m_downState);
    gc->traceObjectPointer(m_hitTestState);
    return InteractiveObject::gcTrace(gc, cursor);
}

// A script-made button shows the button character bound to its class, else the movie's
// empty placeholder.
void SimpleButtonObject::adoptNode() {
    if (sobject()) return;
    coreplayer::SCharacter* character = nullptr;
    // With any other toplevel the lookup is skipped and the placeholder is used.
    if (auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel()))
        character = playerToplevel->findCharacterForClass(vtable()->traits(),
                                                          int32_t(coreplayer::CharacterType::Button));
    if (!character) character = scriptCharacter(player(), coreplayer::CharacterType::Button);
    createNode(character);
}

namespace {

// In the same order as the states array in buildStates, because one index picks both the flag and
// the member.
constexpr std::array<uint8_t, 4> kStateBits = {coreplayer::ButtonRecord::kUp, coreplayer::ButtonRecord::kOver,
                                               coreplayer::ButtonRecord::kDown,
                                               coreplayer::ButtonRecord::kHitTest};

// A character without a data position, with no bytes or with an unknown length counts as having no
// records, so its button keeps null states and raises no VerifyError.
bool hasRecordData(const coreplayer::SCharacter& button) {
    return button.dataPos >= 0 && button.dataLength != 0 &&
           button.dataLength != coreplayer::SCharacter::kUnknownDataLength;
}

}  // namespace

// Each record's object is placed on the node to be made as a timeline makes it, and
// taken off again at once; a record shown in two states gives two objects.
void SimpleButtonObject::buildStates() {
    SObject* node = sobject();
    coreplayer::CorePlayer* owner = player();
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (!node || !owner || !playerCore || !node->character || !hasRecordData(*node->character)) return;
    coreplayer::SCharacter* button = node->character;
    std::vector<coreplayer::ButtonRecord> records;
    // Raised before anything is placed, so the node and the state members are still untouched.
    if (!coreplayer::readButtonRecords(*button, records)) toplevel()->throwVerifyError(ErrorId::CorruptAbc);
    coreplayer::ScriptPlayer* movie = button->movie;
    std::array<Zunder::RCMember<DisplayObject>*, 4> states = {&m_upState, &m_overState, &m_downState,
                                                              &m_hitTestState};
    // The record depths of each state's objects, in the order the objects are held.
    std::array<std::vector<uint16_t>, 4> depths;
    for (const coreplayer::ButtonRecord& record : records) {
        coreplayer::SCharacter* character = movie->findCharacter(record.characterId);
        // A record naming the button's own character is skipped, as it would nest the button in
        // itself.
        if (!character || record.characterId == button->id) continue;
        for (size_t s = 0; s < kStateBits.size(); ++s) {
            if (!(record.flags & kStateBits[s])) continue;
            SObject* child = owner->placeObject(
                node, coreplayer::recordPlacement(record, character, node->depth, movie->getSwfVersion()));
            if (!child) continue;
            DisplayObject* made = playerCore->constructTimelineObject(child, false);
            if (!made) {
                // The node was placed but got no script object, so it is taken off again and its
                // depth is not entered in the held list.
                owner->removeObjectAtDepth(node, child->depth);
                continue;
            }
            owner->removeObject(child, false);
            std::vector<uint16_t>& held = depths[s];
            // upper_bound puts an equal depth after those already held. With depths 3 and 5 held,
            // a new 3 gets index 1 and a new 4 also gets index 1.
            const auto at = std::upper_bound(held.begin(), held.end(), record.depth);
            const int32_t index = int32_t(at - held.begin());
            held.insert(at, record.depth);
            DisplayObject* state = *states[s];
            // The first object of a state stands for it directly, without a Sprite around it.
            if (!state) {
                *states[s] = made;
                continue;
            }
            auto* container = dynamic_cast<ContainerObject*>(state);
            // The count decides, not the type, because the first object may itself be a container.
            // The second object brings the wrapping Sprite, and the first becomes its only child
            // before the new one goes in below or above it.
            if (held.size() == 2) {
                container = newStateSprite();
                container->addChild(state);
                *states[s] = container;
            }
            // The held depths and the container's children grow together, so the index found in
            // one fits the other.
            container->addChildAt(made, index);
        }
    }
    // A state that no record shows in gets an empty Sprite rather than null.
    for (Zunder::RCMember<DisplayObject>* state : states)
        if (!*state) *state = newStateSprite();
    owner->setButtonState(node, coreplayer::kButtonIdle, false);
}

ContainerObject* SimpleButtonObject::newStateSprite() {
    return static_cast<ContainerObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_display_Sprite::classIndex, {}));
}

// The hit-test object is not among the answers, so showState does not display it.
DisplayObject* SimpleButtonObject::stateObjectFor(uint32_t state) const {
    if (state == coreplayer::kButtonOver || state == coreplayer::kButtonPressedOutside) return m_overState;
    if (state == coreplayer::kButtonDown) return m_downState;
    return m_upState;
}

// The state operations' script errors go to the uncaught-error report, not to whoever
// changed the state.
void SimpleButtonObject::showState(uint32_t state) {
    SObject* node = sobject();
    coreplayer::CorePlayer* owner = player();
    if (!node || !owner) return;
    AvmCore* avm = core();
    ExceptionFrame frame(avm);
    frame.catchKind = ExceptionFrame::kCatchAllToo;
    try {
        while (SObject* child = node->firstChild) owner->removeObject(child, true);
        // Looked up after the old child is removed, so a state object replaced during the removal
        // is the one shown. A null state leaves the node empty.
        DisplayObject* shown = stateObjectFor(state);
        if (!shown) return;
        SObject* shownNode = shown->sobject();
        // This check and the next keep the tree free of cycles: the button cannot show itself, nor
        // an object whose subtree holds the button.
        if (shown == this) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::AddedAsOwnChild);
        if (shownNode && node->isDescendantOf(shownNode))
            toplevel()->throwArgumentError(ErrorId::AddedIntoOwnSubtree);
        if (shownNode) owner->addChildAt(shownNode, node, 0, true);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        avm->reportUncaughtErrorForObject(this, avm->currentException);
    } catch (const coreplayer::DisplayTreeError&) {
        // A listener that changed the tree under the change ends it.
    }
}

void SimpleButtonObject::reshowIf(std::initializer_list<uint32_t> states) {
    SObject* node = sobject();
    coreplayer::CorePlayer* owner = player();
    if (!node || !owner) return;
    // Replacing the over state while the button is pressed outside matches the second value
    // set_overState passes and shows the new object at once; while the button is idle nothing
    // matches and the object is just stored.
    const uint32_t current = node->buttonState();
    for (uint32_t state : states)
        if (state == current) owner->setButtonState(node, current, true);
}

SoundTransformObject* SimpleButtonObject::get_soundTransform() {
    coreplayer::CorePlayer* player = soundPlayerOf(core());
    // Without a player the new object starts from a default SoundXform.
    return SoundTransformObject::create(toplevel(),
                                        player ? player->buttonSoundXform : coreplayer::SoundXform{});
}

void SimpleButtonObject::set_soundTransform(ScriptObject* sndTransform) {
    if (!sndTransform) toplevel()->throwNullArgumentError("sndTransform");
    // Without a player the assignment is dropped.
    if (coreplayer::CorePlayer* player = soundPlayerOf(core()))
        player->buttonSoundXform = static_cast<SoundTransformObject*>(sndTransform)->toSoundXform();
}

void SimpleButtonObject::set_upState(ScriptObject* value) {
    m_upState = static_cast<DisplayObject*>(value);
    reshowIf({coreplayer::kButtonIdle});
}

void SimpleButtonObject::set_overState(ScriptObject* value) {
    m_overState = static_cast<DisplayObject*>(value);
    reshowIf({coreplayer::kButtonOver, coreplayer::kButtonPressedOutside});
}

void SimpleButtonObject::set_downState(ScriptObject* value) {
    m_downState = static_cast<DisplayObject*>(value);
    reshowIf({coreplayer::kButtonDown});
}

bool SimpleButtonObject::get_trackAsMenu() {
    const LegacyBoolean stored = legacyBooleanProperty(LegacyProperty::TrackAsMenu);
    // A value written by script wins over the character's flag, so writing false turns off a flag
    // the character has set.
    if (stored != LegacyBoolean::Undefined) return stored == LegacyBoolean::True;
    SObject* node = sobject();
    return node && node->character && node->character->type == coreplayer::CharacterType::Button &&
           node->character->trackAsMenu;
}

void SimpleButtonObject::_updateButton() {
    SObject* node = sobject();
    coreplayer::CorePlayer* owner = player();
    if (node && owner && node->buttonState() != coreplayer::kButtonIdle)
        owner->setButtonState(node, coreplayer::kButtonIdle, false);
}

}  // namespace Quenvar
