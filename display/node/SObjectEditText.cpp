// The classic text field of an edit-text node. The node owns the field through its side
// record and the field names the node as its owner, so the field's drawing and layout
// space follow the node; the field goes when the node is destroyed or detaches it. The
// script object reaches the field only through the node.

#include <memory>
#include <new>

#include "api/text/TextFieldHooks.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "text/classic/EditTextRecord.h"
#include "text/classic/RichEdit.h"
#include "text/classic/TextRenderSettings.h"

namespace coreplayer {

void SObject::attachRichEdit(std::unique_ptr<textclassic::RichEdit> field) {
    if (!field && !richEdit()) return;
    SObjectAuxiliaryData* own = ensureOwnAuxiliaryData();
    if (!own) return;
    if (own->richEdit) own->richEdit->freeDrawCaches();
    own->richEdit = std::move(field);
    if (own->richEdit) own->richEdit->owner = this;
    setDirty(kDirty);
}

textclassic::RichEdit* SObject::ensureRichEdit() {
    if (textclassic::RichEdit* field = richEdit()) return field;
    if (characterType != int32_t(CharacterType::EditText) || !character) return nullptr;
    std::optional<textclassic::EditTextRecord> record = textclassic::editTextRecordOf(*character);
    if (!record) {
        record.emplace();
        record->bounds = character->bounds;
    }
    auto field =
        std::make_unique<textclassic::RichEdit>(character->movie, *record, &Quenvar::textFieldHooks());
    textclassic::RichEdit& shown = *field;
    attachRichEdit(std::move(field));
    if (richEdit() != &shown) return nullptr;
    shown.updateTextMatrix();
    return &shown;
}

// The record's initial text is read as HTML in an HTML field and as plain text otherwise,
// once: the field no longer holds it afterwards.
bool SObject::createRichEdit() {
    if (characterType != int32_t(CharacterType::EditText) || !character || richEdit()) return false;
    if (!textclassic::editTextRecordOf(*character)) return false;
    textclassic::RichEdit* field = ensureRichEdit();
    if (!field) return false;
    // A field bound to a legacy script variable shows the variable's value, or gives the
    // variable its initial text.
    field->bindVariable();
    if (!field->boundVariable.empty()) {
        field->applyInitialText();
    } else if (field->initialText) {
        const std::string initial = std::move(*field->initialText);
        field->initialText.reset();
        field->setText(initial, true);
    }
    return true;
}

textclassic::TextRenderSettings* SObject::ensureTextRenderSettings() {
    if (textclassic::TextRenderSettings* settings = textRenderSettings()) return settings;
    SObjectAuxiliaryData* own = ensureOwnAuxiliaryData();
    if (!own) return nullptr;
    own->textRenderSettings.reset(new (std::nothrow) textclassic::TextRenderSettings());
    return own->textRenderSettings.get();
}

}  // namespace coreplayer
