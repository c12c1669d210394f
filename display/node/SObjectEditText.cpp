// The classic text field of an edit-text node. The node owns the field through its side
// record and the field names the node as its owner, so the field's drawing and layout
// space follow the node; the field goes when the node is destroyed or detaches it.

#include <memory>

#include "display/node/SObject.h"
#include "player/SCharacter.h"
#include "player/ScriptPlayer.h"
#include "text/classic/EditTextRecord.h"
#include "text/classic/LineLayout.h"
#include "text/classic/RichEdit.h"

namespace coreplayer {

namespace {

// Node fields keep their lines laid out through the field's text device.
textclassic::RichEditHooks& nodeFieldHooks() {
    static textclassic::LineLayoutHooks hooks;
    return hooks;
}

}  // namespace

void SObject::attachRichEdit(std::unique_ptr<textclassic::RichEdit> field) {
    if (!field && !richEdit()) return;
    SObjectAuxiliaryData* own = ensureOwnAuxiliaryData();
    if (!own) return;
    if (own->richEdit) own->richEdit->freeDrawCaches();
    own->richEdit = std::move(field);
    if (own->richEdit) own->richEdit->owner = this;
    setDirty(kDirty);
}

// The record's initial text is read as HTML in an HTML field and as plain text otherwise.
bool SObject::createRichEdit() {
    if (characterType != int32_t(CharacterType::EditText) || !character || richEdit()) return false;
    const std::optional<textclassic::EditTextRecord> record = textclassic::editTextRecordOf(*character);
    if (!record) return false;
    auto field = std::make_unique<textclassic::RichEdit>(character->movie, *record, &nodeFieldHooks());
    textclassic::RichEdit& shown = *field;
    attachRichEdit(std::move(field));
    if (richEdit() != &shown) return false;
    shown.updateTextMatrix();
    if (shown.initialText) shown.setText(*shown.initialText, true);
    return true;
}

}  // namespace coreplayer
