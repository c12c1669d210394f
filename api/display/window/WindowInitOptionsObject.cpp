/*
 * Translates between the script's view of the window options and the record a window is opened
 * with. Flags pass straight through, while the named choices are stored as integer codes and
 * converted by the record's own name and code functions on each read and write. The owner window
 * is kept on this object and not in the record, so code that receives options() alone does not see
 * it.
 */
#include "api/display/window/WindowInitOptionsObject.h"

#include "api/display/window/WindowObject.h"
#include "player/view/WindowInitOptions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::WindowInitOptions;

WindowInitOptionsObject::WindowInitOptionsObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {
    // The record is made on this object's own collector and exists from construction on, which the
    // accessors rely on: they follow m_options without a null check.
    m_options = new (Zunder::GC::gcOf(this)) WindowInitOptions();
}

WindowInitOptionsObject::~WindowInitOptionsObject() {
    m_options = nullptr;
    m_owner = nullptr;
}

bool WindowInitOptionsObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_options);
    gc->traceObjectPointer(m_owner);
    return ScriptObject::gcTrace(gc, cursor);
}

String* WindowInitOptionsObject::nameString(const char* name) {
    // A code that has no name reads back as null instead of a string.
    return name ? core()->internConstantStringLatin1(name) : nullptr;
}

int32_t WindowInitOptionsObject::codeOrRefuse(String* name, int32_t (*codeOf)(const char*)) {
    // Starting from kUnknown makes a null name fail in the same way as an unlisted one.
    int32_t code = WindowInitOptions::kUnknown;
    if (name) {
        // The holder owns the converted text for this block alone, so codeOf must not keep the
        // pointer; just the integer leaves the block.
        Utf8StringHolder text(name);
        code = codeOf(text.data);
    }
    if (code == WindowInitOptions::kUnknown) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    return code;
}

String* WindowInitOptionsObject::get_systemChrome() {
    return nameString(WindowInitOptions::systemChromeName(m_options->systemChrome));
}

void WindowInitOptionsObject::set_systemChrome(String* name) {
    // The store happens after codeOrRefuse returns, so its throw skips the assignment and the old
    // code stays.
    m_options->systemChrome = codeOrRefuse(name, &WindowInitOptions::systemChromeCode);
}

bool WindowInitOptionsObject::get_transparent() {
    return m_options->transparent;
}

void WindowInitOptionsObject::set_transparent(bool transparent) {
    m_options->transparent = transparent;
}

String* WindowInitOptionsObject::get_type() {
    return nameString(WindowInitOptions::typeName(m_options->type));
}

void WindowInitOptionsObject::set_type(String* name) {
    m_options->type = codeOrRefuse(name, &WindowInitOptions::typeCode);
}

bool WindowInitOptionsObject::get_minimizable() {
    return m_options->minimizable;
}

void WindowInitOptionsObject::set_minimizable(bool minimizable) {
    m_options->minimizable = minimizable;
}

bool WindowInitOptionsObject::get_maximizable() {
    return m_options->maximizable;
}

void WindowInitOptionsObject::set_maximizable(bool maximizable) {
    m_options->maximizable = maximizable;
}

bool WindowInitOptionsObject::get_resizable() {
    return m_options->resizable;
}

void WindowInitOptionsObject::set_resizable(bool resizable) {
    m_options->resizable = resizable;
}

void WindowInitOptionsObject::set_owner(WindowObject* owner) {
    m_owner = owner;
}

String* WindowInitOptionsObject::get_renderMode() {
    return nameString(WindowInitOptions::renderModeName(m_options->renderMode));
}

void WindowInitOptionsObject::set_renderMode(String* name) {
    m_options->renderMode = codeOrRefuse(name, &WindowInitOptions::renderModeCode);
}

}  // namespace Quenvar
