// The text field of an edit-text object: the node owns it in its side record, so it
// goes with the node's teardown, and the script object reaches it only through the node.

#include <memory>
#include <new>

#include "display/node/SObject.h"
#include "player/SCharacter.h"
#include "text/classic/EditTextRecord.h"
#include "text/classic/LineLayout.h"
#include "text/classic/RichEdit.h"
#include "text/classic/TextRenderSettings.h"

namespace coreplayer {

namespace {

// The layout hooks keep no state, so every field shares one.
textclassic::LineLayoutHooks& fieldLayoutHooks() {
    static textclassic::LineLayoutHooks hooks;
    return hooks;
}

}  // namespace

textclassic::RichEdit* SObject::ensureRichEdit() {
    if (textclassic::RichEdit* field = richEdit()) return field;
    if (characterType != int32_t(CharacterType::EditText) || !character) return nullptr;
    SObjectAuxiliaryData* own = ensureOwnAuxiliaryData();
    if (!own) return nullptr;
    std::optional<textclassic::EditTextRecord> record = textclassic::editTextRecordOf(*character);
    if (!record) {
        record.emplace();
        record->bounds = character->bounds;
    }
    own->richEdit = std::make_unique<textclassic::RichEdit>(character->movie, *record, &fieldLayoutHooks());
    return own->richEdit.get();
}

textclassic::TextRenderSettings* SObject::ensureTextRenderSettings() {
    if (textclassic::TextRenderSettings* settings = textRenderSettings()) return settings;
    SObjectAuxiliaryData* own = ensureOwnAuxiliaryData();
    if (!own) return nullptr;
    own->textRenderSettings.reset(new (std::nothrow) textclassic::TextRenderSettings());
    return own->textRenderSettings.get();
}

// Out of line, where the text field's types are complete.
SObjectAuxiliaryData::SObjectAuxiliaryData() {
    scale9Grid.setEmpty();
}

SObjectAuxiliaryData::~SObjectAuxiliaryData() = default;

}  // namespace coreplayer
