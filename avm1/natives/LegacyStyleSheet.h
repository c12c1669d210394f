#pragma once
// A legacy script StyleSheet object (kind 23) as a text field's style sheet: the field's
// handle keeps the object alive and answers a style by the TextFormat object stored
// under its selector in the object's own "_styles" member.

#include <string_view>

#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "text/classic/StyleSheet.h"

namespace coreplayer {
class CorePlayer;
}

namespace textclassic {
class RichEdit;
}

namespace avm1 {

class ScriptObject;

class LegacyStyleSheet final : public textclassic::StyleSheetImpl, public Zunder::GCRoot {
public:
    LegacyStyleSheet(coreplayer::CorePlayer& player, ScriptObject* sheet);
    const storage::TextFormatRecord* getStyle(std::string_view key) override;
    ScriptObject* getObject() const { return m_sheet.get(); }
    void setObject(ScriptObject* sheet) { m_sheet = sheet; }

private:
    coreplayer::CorePlayer& m_player;
    Zunder::RCMember<ScriptObject> m_sheet;
};

// The style sheet object a field shows its text by, or null.
ScriptObject* styleSheetObjectOf(const textclassic::RichEdit& field);
// An object becomes the field's style sheet (its handle made on first use); anything
// else detaches the sheet.
void attachLegacyStyleSheet(coreplayer::CorePlayer& player, textclassic::RichEdit& field,
                            ScriptObject* sheet);

}  // namespace avm1
