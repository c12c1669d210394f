#include "api/text/StyleSheetObject.h"

#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/text/TextFormatObject.h"
#include "display/list/DisplayList.h"
#include "display/list/DisplayListManager.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "text/classic/RichEdit.h"
#include "text/classic/StyleSheet.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

std::u16string unitsOf(const String* text) {
    std::u16string units;
    units.reserve(size_t(text->length()));
    for (int32_t i = 0; i < text->length(); ++i) units += text->charAt(i);
    return units;
}

String* stringOf(AvmCore* core, std::u16string_view units) {
    return core->newStringUTF16(units.data(), int32_t(units.size()));
}

}  // namespace

StyleSheetObject::StyleSheetObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

bool StyleSheetObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    gc->traceObjectPointer(m_styles);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

Atom StyleSheetObject::get__styles() {
    ScriptObject* styles = m_styles;
    return styles ? styles->toAtom() : kNullObjectAtom;
}

void StyleSheetObject::set__styles(Atom value) {
    if (!isObjectAtom(value))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidParameterType,
                                       core()->internStringLatin1("0"), core()->internStringLatin1("Object"));
    m_styles = atomObject(value);
}

// A lookup that raises a script error answers no style: the error stops here, so a bad
// table entry leaves its tag unstyled instead of ending the text import.
const storage::TextFormatRecord* StyleSheetObject::getStyleFormat(std::string_view key) {
    ScriptObject* styles = m_styles;
    if (!styles) return nullptr;
    AvmCore* vm = core();
    std::string lowered(key);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    ExceptionFrame frame(vm);
    try {
        const Atom style =
            toplevel()->getPublicProperty(styles->toAtom(), vm->newStringUTF8FromCString(lowered.c_str()));
        if (isNullOrUndefinedAtom(style)) return nullptr;
        ScriptObject* format = isObjectAtom(style) ? atomObject(style) : nullptr;
        if (!format || !isApiInstance(toplevel(), format, abcblock::Api::vantor_text_TextFormat::classIndex))
            toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidParameterType,
                                           vm->internStringLatin1("0"), vm->internStringLatin1("TextFormat"));
        return &static_cast<TextFormatObject*>(format)->record();
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return nullptr;
    }
}

Atom StyleSheetObject::_parseCSSInternal(String* css) {
    if (!css) return kNullObjectAtom;
    const std::optional<textclassic::CssStyles> styles = textclassic::CssScanner::parseCss(unitsOf(css));
    if (!styles) return kNullObjectAtom;
    AvmCore* vm = core();
    auto* objects = static_cast<ObjectClass*>(toplevel()->objectClass());
    ScriptObject* result = objects->construct();
    for (const textclassic::CssStyle& style : *styles) {
        ScriptObject* properties = objects->construct();
        for (const auto& [name, value] : style.properties)
            toplevel()->setPublicProperty(properties->toAtom(), vm->internString(stringOf(vm, name)),
                                          stringOf(vm, value)->toAtom());
        toplevel()->setPublicProperty(result->toAtom(), vm->internString(stringOf(vm, style.selector)),
                                      properties->toAtom());
    }
    return result->toAtom();
}

String* StyleSheetObject::_parseCSSFontFamily(String* value) {
    if (!value) return nullptr;
    const std::optional<std::u16string> family = textclassic::CssScanner::parseFontFamily(unitsOf(value));
    return family ? stringOf(core(), *family) : nullptr;
}

uint32_t StyleSheetObject::_parseColor(String* value) {
    return value ? textclassic::CssScanner::parseColor(unitsOf(value)) : 0;
}

// The walk keeps its own stack, so a deep tree does not deepen the native one.
void StyleSheetObject::_update() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player) return;
    const auto refresh = [this](coreplayer::DisplayList& list) {
        std::vector<coreplayer::SObject*> pending{list.getRoot()};
        while (!pending.empty()) {
            coreplayer::SObject* node = pending.back();
            pending.pop_back();
            if (!node) continue;
            for (coreplayer::SObject* child = node->firstChild; child; child = child->nextSibling)
                pending.push_back(child);
            textclassic::RichEdit* field = node->richEdit();
            if (!field || field->getStyleSheet() != this) continue;
            field->reapplyStyleSheet();
            node->setDirty(coreplayer::SObject::kDirty);
        }
    };
    refresh(player->displayList);
    coreplayer::DisplayListIterator lists(player->displayListManager, false);
    while (coreplayer::DisplayList* list = lists.next())
        if (list != &player->displayList) refresh(*list);
}

}  // namespace Quenvar
