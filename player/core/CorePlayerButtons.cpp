// The state pictures of legacy buttons: a button shows, as its children, the records of
// its character that show in its current state. A change of state removes the records
// the new state lacks before it places those the new state adds, so a record shown in
// both stays the object it was. Script 3 buttons show their state objects instead,
// which are theirs to build.

#include <vector>

#include "api/display/SimpleButtonObject.h"
#include "display/list/ButtonTracking.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/ButtonRecords.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

void CorePlayer::setButtonState(SObject* button, uint32_t state, bool force) {
    if (!button || button->characterType != int32_t(CharacterType::Button) || !button->character) return;
    const uint32_t oldState = button->buttonState();
    if (state == oldState && !force) return;
    if (button->flags & SObject::kAs3Object) {
        button->setButtonStateBits(state);
        if (auto* object = dynamic_cast<Quenvar::SimpleButtonObject*>(button->getScriptObject()))
            object->showState(state);
        return;
    }
    std::vector<ButtonRecord> records;
    readButtonRecords(*button->character, records);
    const uint8_t oldMask = stateRecordMask(oldState);
    const uint8_t newMask = stateRecordMask(state);
    for (const ButtonRecord& record : records)
        if (!record.showsIn(newMask) && record.showsIn(oldMask))
            removeObjectAtDepth(button, int32_t(record.depth) + button->depth);
    ScriptPlayer* movie = button->character->movie;
    for (const ButtonRecord& record : records) {
        if (!record.showsIn(newMask) || record.showsIn(oldMask)) continue;
        SCharacter* character = movie ? movie->findCharacter(record.characterId) : nullptr;
        if (!character || character == button->character) continue;
        placeObject(button, recordPlacement(record, character, button->depth, movie->getSwfVersion()));
        if (button->destroyed || isAborted()) return;
    }
    button->setButtonStateBits(state);
}

}  // namespace coreplayer
