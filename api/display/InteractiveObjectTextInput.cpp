// The text-input client operations of an InteractiveObject: the platform's text-input
// service hands text to, and asks ranges of, the script client registered with the view
// of the object's display list. The client is an IIMEClient called by its public
// member names; its errors never leave these operations.

#include <atomic>
#include <cstdint>
#include <string>

#include "api/display/InteractiveObject.h"
#include "api/geom/RectangleObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/view/View.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Set while the "textInput" of an insert or of a confirmation is dispatched, for every
// object of the process: a listener that inserts or confirms again is refused.
std::atomic<bool> insertRunning{false};
std::atomic<bool> confirmRunning{false};

class RunningFlag {
public:
    explicit RunningFlag(std::atomic<bool>& flag) : m_flag(flag) {
        m_flag.store(true, std::memory_order_relaxed);
    }
    ~RunningFlag() { m_flag.store(false, std::memory_order_relaxed); }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    std::atomic<bool>& m_flag;
};

Atom textAtom(AvmCore* core, const std::u16string& text) {
    return core->newStringUTF16(text.data(), int32_t(text.size()))->toAtom();
}

// "textInput" with the text, bubbling and cancelable: true when its default was prevented.
bool dispatchTextInput(InteractiveObject* target, const std::u16string& text) {
    AvmCore* core = target->core();
    return target->dispatchTextEvent(core->internStringLatin1("textInput"), true, true,
                                     core->newStringUTF16(text.data(), int32_t(text.size())));
}

}  // namespace

coreplayer::View* InteractiveObject::textInputView() const {
    coreplayer::SObject* node = sobject();
    coreplayer::DisplayList* list = node ? node->getDisplayList() : nullptr;
    return list ? list->view.get() : nullptr;
}

bool InteractiveObject::callImeClient(ScriptObject* client, const char* method,
                                      std::initializer_list<Atom> arguments, Atom* result) {
    AvmCore* vm = core();
    Atom argv[8] = {client->toAtom()};
    int argc = 0;
    for (Atom argument : arguments) argv[++argc] = argument;
    const Multiname name(vm->publicNamespace, vm->internStringLatin1(method));
    ExceptionFrame frame(vm);
    try {
        const Atom answer = toplevel()->callproperty(client->toAtom(), &name, argc, argv, client->vtable());
        if (result) *result = answer;
        return true;
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return false;
    }
}

bool InteractiveObject::readImeClient(ScriptObject* client, const char* property, Atom* result) {
    AvmCore* vm = core();
    ExceptionFrame frame(vm);
    try {
        *result = toplevel()->getPublicProperty(client->toAtom(), vm->internStringLatin1(property));
        return true;
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return false;
    }
}

bool InteractiveObject::insertText(const std::u16string& text) {
    if (insertRunning.load(std::memory_order_relaxed) || !textInputView()) return false;
    RunningFlag running(insertRunning);
    return dispatchTextInput(this, text);
}

void InteractiveObject::updateComposition(const std::u16string& /*text*/, int32_t /*selectionStart*/,
                                          int32_t /*selectionEnd*/) {}

void InteractiveObject::confirmComposition(const std::u16string& text, bool preserveSelection) {
    if (confirmRunning.load(std::memory_order_relaxed)) return;
    coreplayer::View* view = textInputView();
    ScriptObject* client = view ? view->getImeClient() : nullptr;
    if (!client) return;
    if (callImeClient(client, "confirmComposition", {textAtom(core(), text), boolToAtom(preserveSelection)},
                      nullptr)) {
        RunningFlag running(confirmRunning);
        dispatchTextInput(this, text);
    }
    view->imeClient = nullptr;
}

bool InteractiveObject::getTextBounds(int32_t start, int32_t end, Zunder::SRECT& bounds) {
    coreplayer::View* view = textInputView();
    ScriptObject* client = view ? view->getImeClient() : nullptr;
    Atom answer = kNullObjectAtom;
    if (!client || !callImeClient(client, "getTextBounds", {intToAtom(start), intToAtom(end)}, &answer))
        return false;
    auto* rectangle = isObjectAtom(answer) ? dynamic_cast<RectangleObject*>(atomObject(answer)) : nullptr;
    if (!rectangle) return false;
    bounds = rectangle->toSRECT();
    return true;
}

bool InteractiveObject::getCompositionRange(int32_t& start, int32_t& end) {
    coreplayer::View* view = textInputView();
    ScriptObject* client = view ? view->getImeClient() : nullptr;
    if (!client) return false;
    Atom first = kUndefinedAtom;
    Atom last = kUndefinedAtom;
    if (!readImeClient(client, "compositionStartIndex", &first) ||
        !readImeClient(client, "compositionEndIndex", &last)) {
        start = end = -1;
        return false;
    }
    start = core()->toInt32(first);
    end = core()->toInt32(last);
    return start >= 0 && end > start;
}

bool InteractiveObject::isVerticalTextLayout() {
    coreplayer::View* view = textInputView();
    ScriptObject* client = view ? view->getImeClient() : nullptr;
    Atom vertical = kUndefinedAtom;
    if (!client || !readImeClient(client, "verticalTextLayout", &vertical)) return false;
    return vertical != kFalseAtom;
}

bool InteractiveObject::getSelectionRange(int32_t& start, int32_t& end, bool& hasClient) {
    start = end = -1;
    hasClient = false;
    return false;
}

void InteractiveObject::selectRange(int32_t start, int32_t end) {
    coreplayer::View* view = textInputView();
    if (ScriptObject* client = view ? view->getImeClient() : nullptr)
        callImeClient(client, "selectRange", {intToAtom(start), intToAtom(end)}, nullptr);
}

bool InteractiveObject::getTextInRange(int32_t start, int32_t end, std::u16string& text) {
    coreplayer::View* view = textInputView();
    ScriptObject* client = view ? view->getImeClient() : nullptr;
    if (!client) return false;
    Atom answer = kNullObjectAtom;
    text.clear();
    if (callImeClient(client, "getTextInRange", {intToAtom(start), intToAtom(end)}, &answer) &&
        !isNullAtom(answer) && !isUndefinedAtom(answer)) {
        const String* units = core()->convertToString(answer);
        for (int32_t i = 0; i < units->length(); ++i) text += char16_t(units->charAt(i));
    }
    if (!text.empty()) return true;
    view->imeClient = nullptr;
    return false;
}

bool InteractiveObject::hasCompositionListener() {
    if (!textInputView()) return false;
    return willTrigger(core()->internStringLatin1("imeStartComposition"));
}

}  // namespace Quenvar
