#include "api/text/StageTextObject.h"

#include <cmath>
#include <iterator>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/StageObject.h"
#include "api/geom/RectangleObject.h"
#include "api/text/StageTextImplClass.h"
#include "api/text/StageTextImplObject.h"
#include "api/text/StageTextInitOptionsObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Api = abcblock::Api;

namespace {

constexpr const char* kTextAligns[] = {"left", "right", "center", "justify", "start", "end"};
constexpr const char* kKeyboardTypes[] = {"default", "punctuation", "url", "number", "contact", "email"};
constexpr const char* kReturnKeyLabels[] = {"default", "done", "go", "next", "search"};
constexpr const char* kAutoCapitalizes[] = {"none", "word", "sentence", "all"};
constexpr int32_t kTextAlignStart = 4;
// Edges of a view port: x and y within -8192..8191, right and bottom at most 8191.
constexpr double kLowestTextEdge = -8192, kHighestTextEdge = 8191;
constexpr int32_t kClearButtonApiLevel = 56;

// A stored value outside its table reads as the table's fallback entry.
template <size_t N>
const char* nameAt(const char* const (&names)[N], int32_t index, int32_t fallback) {
    return index >= 0 && size_t(index) < N ? names[index] : names[fallback];
}

}  // namespace

StageTextObject::StageTextObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

StageTextObject::~StageTextObject() {
    if (m_platform) {
        if (StageTextImplObject* impl = m_impl.get()) impl->setStageText(nullptr);
        endPlatform();
    }
}

bool StageTextObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_impl);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

coreplayer::StageTextPlatform& StageTextObject::checkedPlatform() {
    if (!m_platform) toplevel()->throwError(coreplayer::PlayerErrorId::ObjectDisposed);
    return *m_platform;
}

int32_t StageTextObject::indexOfName(String* value, const char* const* names, int32_t count,
                                     const char* property) {
    String* interned = value ? core()->internString(value) : nullptr;
    for (int32_t i = 0; interned && i < count; ++i)
        if (interned == core()->internStringLatin1(names[i])) return i;
    toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, property);
}

void StageTextObject::endPlatform() {
    coreplayer::StageTextPlatform* platform = m_platform;
    m_platform = nullptr;
    platform->destroy();
}

ScriptObject* StageTextObject::newRectangle(double x, double y, double width, double height) {
    AvmCore* vm = core();
    return constructBlockClass(
        toplevel(), ClassBlock::Api, Api::vantor_geom_Rectangle::classIndex,
        {vm->doubleToAtom(x), vm->doubleToAtom(y), vm->doubleToAtom(width), vm->doubleToAtom(height)});
}

StageObject* StageTextObject::implStage() {
    StageTextImplObject* impl = m_impl.get();
    return impl ? static_cast<StageObject*>(impl->get_stage()) : nullptr;
}

// ----- life cycle

void StageTextObject::init(StageTextInitOptionsObject* options) {
    if (!options) toplevel()->throwTypeErrorWithName(ErrorId::NullPointer, "initOptions");
    auto* implClass =
        static_cast<StageTextImplClass*>(apiClass(toplevel(), Api::vantor_text_StageTextImpl::classIndex));
    if (StageTextImplObject* impl = implClass ? implClass->createImpl() : nullptr) {
        m_impl = impl;
        impl->setStageText(this);
        impl->set_width(0);
        impl->set_height(0);
    }
    m_multiline = options->get_multiline();
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    m_platform = player ? player->createStageText(this, static_cast<coreplayer::PlayerToplevel*>(toplevel()),
                                                  m_multiline)
                        : nullptr;
    if (!m_platform) toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FeatureNotAvailable);
    m_platform->setLocale(core()->internStringLatin1("en"));
    m_platform->setFontSize(12);
    set_editable(true);
}

void StageTextObject::dispose() {
    checkedPlatform();
    set_stage(nullptr);
    endPlatform();
    if (StageTextImplObject* impl = m_impl.get()) impl->setStageText(nullptr);
    m_impl = nullptr;
}

// ----- properties

bool StageTextObject::get_editable() {
    return checkedPlatform().isEditable();
}

void StageTextObject::set_editable(bool editable) {
    checkedPlatform().setEditable(editable);
    if (StageTextImplObject* impl = m_impl.get()) impl->set_needsSoftKeyboard(editable);
}

String* StageTextObject::get_text() {
    return checkedPlatform().getText();
}

void StageTextObject::set_text(String* text) {
    checkedPlatform().setText(text ? text : core()->emptyString);
}

void StageTextObject::set_clearButtonMode(String* mode) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player || player->swfVersionLevel < kClearButtonApiLevel) return;
    checkedPlatform().setClearButtonMode(mode);
}

String* StageTextObject::get_fontFamily() {
    return checkedPlatform().getFontFamily();
}
void StageTextObject::set_fontFamily(String* family) {
    checkedPlatform().setFontFamily(family);
}
int32_t StageTextObject::get_fontSize() {
    return checkedPlatform().getFontSize();
}

void StageTextObject::set_fontSize(int32_t size) {
    checkedPlatform().setFontSize(size);
}

uint32_t StageTextObject::get_color() {
    return checkedPlatform().getColor() & 0xFFFFFF;
}

// The field always draws its text opaque.
void StageTextObject::set_color(uint32_t color) {
    checkedPlatform().setColor(color | 0xFF000000);
}

String* StageTextObject::get_fontWeight() {
    return core()->internStringLatin1(checkedPlatform().isBold() ? "bold" : "normal");
}

void StageTextObject::set_fontWeight(String* weight) {
    coreplayer::StageTextPlatform& platform = checkedPlatform();
    static constexpr const char* kWeights[] = {"normal", "bold"};
    platform.setBold(indexOfName(weight, kWeights, 2, "fontWeight") == 1);
}

String* StageTextObject::get_fontPosture() {
    return core()->internStringLatin1(checkedPlatform().isItalic() ? "italic" : "normal");
}

void StageTextObject::set_fontPosture(String* posture) {
    coreplayer::StageTextPlatform& platform = checkedPlatform();
    static constexpr const char* kPostures[] = {"normal", "italic"};
    platform.setItalic(indexOfName(posture, kPostures, 2, "fontPosture") == 1);
}

bool StageTextObject::get_displayAsPassword() {
    return checkedPlatform().getDisplayAsPassword();
}
void StageTextObject::set_displayAsPassword(bool password) {
    checkedPlatform().setDisplayAsPassword(password);
}
int32_t StageTextObject::get_maxChars() {
    return int32_t(checkedPlatform().getMaxChars());
}
void StageTextObject::set_maxChars(int32_t maxChars) {
    checkedPlatform().setMaxChars(uint32_t(maxChars));
}
String* StageTextObject::get_restrict() {
    return checkedPlatform().getRestrict();
}
void StageTextObject::set_restrict(String* pattern) {
    checkedPlatform().setRestrict(pattern);
}

String* StageTextObject::get_returnKeyLabel() {
    return core()->internStringLatin1(nameAt(kReturnKeyLabels, checkedPlatform().getReturnKeyLabel(), 0));
}

void StageTextObject::set_returnKeyLabel(String* label) {
    coreplayer::StageTextPlatform& platform = checkedPlatform();
    platform.setReturnKeyLabel(
        indexOfName(label, kReturnKeyLabels, int32_t(std::size(kReturnKeyLabels)), "returnKeyLabel"));
}

String* StageTextObject::get_textAlign() {
    return core()->internStringLatin1(nameAt(kTextAligns, checkedPlatform().getTextAlign(), kTextAlignStart));
}

void StageTextObject::set_textAlign(String* align) {
    coreplayer::StageTextPlatform& platform = checkedPlatform();
    platform.setTextAlign(
        uint8_t(indexOfName(align, kTextAligns, int32_t(std::size(kTextAligns)), "textAlign")));
}

String* StageTextObject::get_softKeyboardType() {
    return core()->internStringLatin1(nameAt(kKeyboardTypes, checkedPlatform().getSoftKeyboardType(), 0));
}

void StageTextObject::set_softKeyboardType(String* type) {
    coreplayer::StageTextPlatform& platform = checkedPlatform();
    platform.setSoftKeyboardType(
        indexOfName(type, kKeyboardTypes, int32_t(std::size(kKeyboardTypes)), "softKeyboardType"));
}

String* StageTextObject::get_autoCapitalize() {
    return core()->internStringLatin1(nameAt(kAutoCapitalizes, checkedPlatform().getAutoCapitalize(), 0));
}

void StageTextObject::set_autoCapitalize(String* kind) {
    coreplayer::StageTextPlatform& platform = checkedPlatform();
    platform.setAutoCapitalize(
        indexOfName(kind, kAutoCapitalizes, int32_t(std::size(kAutoCapitalizes)), "autoCapitalize"));
}

bool StageTextObject::get_autoCorrect() {
    return checkedPlatform().getAutoCorrect();
}
void StageTextObject::set_autoCorrect(bool autoCorrect) {
    checkedPlatform().setAutoCorrect(autoCorrect);
}
String* StageTextObject::get_locale() {
    return checkedPlatform().getLocale();
}
void StageTextObject::set_locale(String* locale) {
    checkedPlatform().setLocale(locale);
}
bool StageTextObject::get_visible() {
    return checkedPlatform().isVisible();
}
void StageTextObject::set_visible(bool visible) {
    checkedPlatform().setVisible(visible);
}

void StageTextObject::selectRange(int32_t anchorIndex, int32_t activeIndex) {
    checkedPlatform().setSelection(anchorIndex, activeIndex);
}

int32_t StageTextObject::get_selectionActiveIndex() {
    return checkedPlatform().getSelectionActive();
}
int32_t StageTextObject::get_selectionAnchorIndex() {
    return checkedPlatform().getSelectionAnchor();
}

void StageTextObject::setMouseFocusChangePrevented(bool prevented) {
    checkedPlatform().setMouseFocusChangePrevented(prevented);
}

// ----- stage and view port

StageObject* StageTextObject::get_stage() {
    return m_platform ? implStage() : nullptr;
}

// The impl's script hooks for the stage's full-screen events may fail (a stage they
// cannot reach); their errors are dropped and the move completes.
void StageTextObject::set_stage(ScriptObject* newStage) {
    checkedPlatform();
    auto* stage = static_cast<StageObject*>(newStage);
    StageObject* oldStage = implStage();
    if (oldStage == stage) return;
    StageTextImplObject* impl = m_impl.get();
    if (!impl) return;
    auto callHook = [&](const char* name) {
        ExceptionFrame frame(core());
        try {
            const Multiname hook(core()->publicNamespace, core()->internStringLatin1(name));
            Atom receiver[1] = {impl->toAtom()};
            impl->callProperty(&hook, 0, receiver);
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
    };
    if (oldStage) {
        callHook("removeFullScreenListeners");
        m_platform->removeFromStage(oldStage);
        oldStage->removeChild(impl);
        if (!stage) {
            impl->setStageText(nullptr);
            return;
        }
    } else {
        impl->setStageText(this);
    }
    stage->addChild(impl);
    if (coreplayer::DisplayList* list = stage->displayList())
        list->root->setDirty(coreplayer::SObject::kDirty);
    m_platform->addToStage(stage);
    callHook("addFullScreenListeners");
}

bool StageTextObject::viewPortIsSet() const {
    return m_left != kUnset && m_top != kUnset && m_right != kUnset && m_bottom != kUnset;
}

Zunder::SRECT StageTextObject::viewPortEdges() const {
    if (!viewPortIsSet()) return Zunder::SRECT{0, 0, 0, 0};
    return Zunder::SRECT{int32_t(m_left), int32_t(m_right), int32_t(m_top), int32_t(m_bottom)};
}

ScriptObject* StageTextObject::get_viewPort() {
    if (!viewPortIsSet()) return newRectangle(0, 0, 0, 0);
    return newRectangle(m_left, m_top, m_right - m_left, m_bottom - m_top);
}

void StageTextObject::set_viewPort(ScriptObject* rect) {
    coreplayer::StageTextPlatform& platform = checkedPlatform();
    if (!rect) toplevel()->throwTypeErrorWithName(ErrorId::NullPointer, "rect");
    const auto* rectangle = static_cast<const RectangleObject*>(rect);
    const double x = rectangle->m_slots.x, y = rectangle->m_slots.y;
    const double width = rectangle->m_slots.width, height = rectangle->m_slots.height;
    for (double value : {x, y, width, height})
        if (!std::isfinite(value)) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    const double right = x + width, bottom = y + height;
    if (y > kHighestTextEdge || x < kLowestTextEdge || x > kHighestTextEdge || y < kLowestTextEdge ||
        right > kHighestTextEdge || bottom > kHighestTextEdge)
        toplevel()->throwArgumentError(ErrorId::IndexOutOfBounds);
    if (y > bottom || x > right) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    if (x == m_left && y == m_top && right == m_right && bottom == m_bottom) return;
    m_left = x;
    m_top = y;
    m_right = right;
    m_bottom = bottom;
    const Zunder::SRECT edges = viewPortEdges();
    platform.updateViewPort(implStage(), &edges);
}

// The bitmap must match the view port in stage pixels, or in device pixels of a stage
// whose contents scale factor makes them differ.
void StageTextObject::drawViewPortToBitmapData(ScriptObject* bitmapObject) {
    auto* bitmap = static_cast<BitmapDataObject*>(bitmapObject);
    if (!bitmap) toplevel()->throwTypeErrorWithName(ErrorId::NullPointer, "bitmap");
    coreplayer::StageTextPlatform& platform = checkedPlatform();
    const double width = bitmap->get_width(), height = bitmap->get_height();
    const double portWidth = viewPortIsSet() ? m_right - m_left : 0;
    const double portHeight = viewPortIsSet() ? m_bottom - m_top : 0;
    bool accepted = width == portWidth && height == portHeight;
    if (!accepted) {
        StageObject* stage = implStage();
        coreplayer::DisplayList* list = stage ? stage->displayList() : nullptr;
        const double scale = list ? list->scaleFactors.get(0) : 0;
        accepted = list && width == portWidth * scale && height == portHeight * scale;
    }
    if (!accepted || !viewPortIsSet()) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    platform.drawViewPortToBitmapData(bitmap);
}

void StageTextObject::assignFocus() {
    coreplayer::StageTextPlatform& platform = checkedPlatform();
    if (!platform.isEditable()) return;
    StageObject* stage = implStage();
    if (!stage) return;
    stage->_assignFocus(m_impl.get(), nullptr);
    platform.beginEditing();
}

void StageTextObject::onDisplayStateChange() {
    StageObject* stage = implStage();
    coreplayer::DisplayList* list = stage ? stage->displayList() : nullptr;
    coreplayer::View* view = list ? list->view.get() : nullptr;
    if (!view || !m_platform) return;
    m_platform->setDisableInteraction(view->isFullScreen() && !view->isFullScreenInteractive());
}

// ----- the field's events

void StageTextObject::setStageRectangle(StageObject* stage, double x, double y, double width, double height) {
    if (stage) stage->setSoftKeyboardRect(newRectangle(x, y, width, height));
}

bool StageTextObject::dispatchFocusIn() {
    return dispatchFocusEvent(core()->internStringLatin1("focusIn"), false, false, nullptr, false, 0);
}

void StageTextObject::onFocusChange(bool gained) {
    if (!gained) return;
    StageObject* stage = implStage();
    StageTextImplObject* impl = m_impl.get();
    if (stage && impl && stage->get_focus() != impl) {
        impl->set_softKeyboardInputAreaOfInterest(get_viewPort());
        stage->set_focus(impl);
    }
    dispatchFocusIn();
}

void StageTextObject::onTextChange() {
    dispatchPlainEvent(core()->internStringLatin1("change"));
}

bool StageTextObject::onSoftKeyboardActivating() {
    setStageRectangle(implStage(), 0, 0, 0, 0);
    return dispatchSoftKeyboardEvent(core()->internStringLatin1("softKeyboardActivating"), false, true,
                                     nullptr, core()->internStringLatin1("contentTriggered"));
}

void StageTextObject::onSoftKeyboardActivate(const Zunder::SRECT& rect) {
    setStageRectangle(implStage(), rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin);
    dispatchSoftKeyboardEvent(core()->internStringLatin1("softKeyboardActivate"), false, false, nullptr,
                              core()->internStringLatin1("contentTriggered"));
}

void StageTextObject::onSoftKeyboardDeactivate(String* triggerType) {
    setStageRectangle(implStage(), 0, 0, 0, 0);
    dispatchSoftKeyboardEvent(core()->internStringLatin1("softKeyboardDeactivate"), false, false, nullptr,
                              triggerType ? triggerType : core()->internStringLatin1("contentTriggered"));
}

bool StageTextObject::onKeyEvent(const coreplayer::StageTextKey& key, bool down) {
    return dispatchKeyboardEvent(core()->internStringLatin1(down ? "keyDown" : "keyUp"), false, down,
                                 key.charCode, key.keyCode, key.keyLocation, ModifierKeys{});
}

void StageTextObject::onComplete() {
    dispatchPlainEvent(core()->internStringLatin1("complete"));
}

}  // namespace Quenvar
