// Where the native editor sits and how it looks: the field's global bounds in stage view
// points, its font, colour and alignment, the view's frame, margins and content inset
// over the field, and the pan that keeps the field above the keyboard.

#include <algorithm>
#include <cmath>

#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/views/TextEditController.h"
#include "text/classic/RichEdit.h"
#include "text/layout/CTTextDevice.h"
#include "text/layout/DeviceFonts.h"

namespace ios {

namespace {

constexpr int32_t kTwipsPerPixel = 20;
constexpr int32_t kFirstTwipsBoundsVersion = 8;
constexpr int32_t kFirstUtf8NameVersion = 6;
constexpr double kClearButtonMinimumWidth = 80.0;

bool isMultiline(const textclassic::RichEdit& edit) {
    return edit.has(textclassic::kMultiline);
}

// A rectangle of whole pixels as a frame, unscaled.
host::CGRect pixelFrame(const Zunder::SRECT& r) {
    return {{double(r.xmin), double(r.ymin)}, {double(r.xmax - r.xmin), double(r.ymax - r.ymin)}};
}

}  // namespace

double TextEditController::screenScale() const {
    return CTUtilities::scale();
}

host::CGPoint TextEditController::scaleFactor() const {
    if (!m_stageView) return {1, 1};
    const host::CGRect bounds = m_stageView->bounds();
    const host::CGSize content = m_stageView->contentSize();
    return {bounds.size.width / content.width, bounds.size.height / content.height};
}

// Software full-screen scaling fits the player's full-screen source rectangle into the
// key window; GPU scaling and a view outside full screen leave the field unscaled.
double TextEditController::getFullScreenRectScaleFactor(bool* applies) const {
    *applies = false;
    CTPlayer* player = m_stageView ? m_stageView->player() : nullptr;
    if (!player || !m_stageView->isFullScreen()) return 1.0;
    if (m_stageView->_usingGPUFullScreenScaling()) return 1.0;
    const Zunder::SRECT& source = player->fullScreenSourceRect;
    if (source.xmin == Zunder::SRECT::kEmpty) return 1.0;
    *applies = true;
    std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow();
    const host::CGSize size = window ? window->bounds().size : host::CGSize{};
    const double across = size.width / double(source.xmax - source.xmin);
    const double down = size.height / double(source.ymax - source.ymin);
    return across > down ? down : across;
}

host::CGRect TextEditController::convertTwipsToPixels(const Zunder::SRECT& twips) const {
    const host::CGPoint s = scaleFactor();
    const double x = s.x * double(twips.xmin / kTwipsPerPixel);
    const double y = s.y * double(twips.ymin / kTwipsPerPixel);
    return {{x, y},
            {s.x * double(twips.xmax / kTwipsPerPixel) - x, s.y * double(twips.ymax / kTwipsPerPixel) - y}};
}

// The integer rectangle is scaled before the conversion: by the truncated full-screen
// factor, or divided by the screen scale with each edge cut toward zero.
host::CGRect TextEditController::editFieldBounds(textclassic::RichEdit& edit) {
    Zunder::SRECT r = globalBoundsOf(edit);
    bool applies = false;
    const double factor = getFullScreenRectScaleFactor(&applies);
    auto scaled = [&](int32_t v) {
        return applies ? v * int32_t(factor) : int32_t(double(v) / screenScale());
    };
    r = {scaled(r.xmin), scaled(r.xmax), scaled(r.ymin), scaled(r.ymax)};
    return playerSwfVersion() >= kFirstTwipsBoundsVersion ? convertTwipsToPixels(r) : pixelFrame(r);
}

void TextEditController::onEditTextGlobalBoundsChanged(textclassic::RichEdit* edit,
                                                       const Zunder::SRECT& bounds) {
    if (!m_editFieldObject || !edit || edit != m_focusedRichEdit) return;
    host::CGRect frame =
        playerSwfVersion() >= kFirstTwipsBoundsVersion ? convertTwipsToPixels(bounds) : pixelFrame(bounds);
    bool applies = false;
    const double factor = getFullScreenRectScaleFactor(&applies);
    auto scaled = [&](double v) { return applies ? v * double(int32_t(factor)) : v / screenScale(); };
    frame = {{scaled(frame.origin.x), scaled(frame.origin.y)},
             {scaled(frame.size.width), scaled(frame.size.height)}};
    setNativeEditorFrame(frame, *edit);
}

bool TextEditController::editTextNeedsNewGlobalBounds(textclassic::RichEdit* edit) const {
    return edit && edit == m_focusedRichEdit;
}

const textclassic::ECharFormat& TextEditController::editFieldCharFormat(textclassic::RichEdit& edit) {
    // Measuring the first line brings the format's metrics up to date.
    edit.getLineMetrics(0);
    return edit.charFormat;
}

double TextEditController::editFieldFontSize(textclassic::RichEdit& edit) {
    const double pixels = textclassic::devicePixelSize(edit, editFieldCharFormat(edit));
    bool applies = false;
    const double factor = getFullScreenRectScaleFactor(&applies);
    return applies ? pixels * double(int32_t(factor)) : pixels / screenScale();
}

// The device face of the format's family in its style, at the field's size in points;
// a face UIKit does not know becomes the system font of the same size.
std::shared_ptr<host::UIFont> TextEditController::editFieldFont(textclassic::RichEdit& edit) {
    const textclassic::ECharFormat& format = editFieldCharFormat(edit);
    std::string family;
    if (format.font)
        family = edit.contentVersion() < kFirstUtf8NameVersion ? format.font->codePageName()
                                                               : format.font->utf8Name();
    const std::string generic = textclassic::mapGenericFontName(family);
    const char* faceName =
        coreplayer::mapDeviceFontName(generic.c_str(), (format.flags & textclassic::kBold) != 0,
                                      (format.flags & textclassic::kItalic) != 0);
    const double size = double(int32_t(editFieldFontSize(edit) * scaleFactor().y + 0.5));
    if (faceName)
        if (std::shared_ptr<host::UIFont> font = host::UIFont::fontWithName_size(faceName, size)) return font;
    return host::UIFont::systemFontOfSize(size);
}

uint32_t TextEditController::editFieldTextColor(textclassic::RichEdit& edit) {
    return editFieldCharFormat(edit).color;
}

host::UIColor TextEditController::colorOfTextColor(uint32_t argb) {
    return host::UIColor::colorWithRed_green_blue_alpha(((argb >> 16) & 0xFF) / 255.0,
                                                        ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                                                        ((argb >> 24) & 0xFF) / 255.0);
}

host::NSRange TextEditController::editFieldSelection(const textclassic::RichEdit& edit) {
    const int32_t a = int32_t(edit.selectionStart);
    const int32_t b = int32_t(edit.selectionEnd);
    return {uint64_t(std::min(a, b)), uint64_t(std::max(a, b) - std::min(a, b))};
}

int64_t TextEditController::editFieldTextAlignment(const textclassic::RichEdit& edit) {
    switch (edit.paraFormat.align) {
        case storage::TextAlign::Right:
            return 2;
        case storage::TextAlign::Center:
            return 1;
        default:
            return 0;
    }
}

// The field's 2-pixel gutter grows with the scales of its display object and its
// parents below the root; a field on the root itself keeps (2, 2).
host::CGPoint TextEditController::getTextFieldGutterPoint(textclassic::RichEdit& edit) {
    coreplayer::SObject* object = edit.owner;
    coreplayer::DisplayList* list = object ? object->getDisplayList() : nullptr;
    coreplayer::SObject* root = list ? list->root.get() : nullptr;
    if (!object || object == root) return {2.0, 2.0};
    std::vector<host::CGPoint> scales;
    for (coreplayer::SObject* node = object; node && node != root; node = node->parent.get())
        scales.push_back({node->scaleX / 100.0, node->scaleY / 100.0});
    return gutterPointOfScales(scales);
}

host::CGPoint TextEditController::gutterPointOfScales(const std::vector<host::CGPoint>& scales) {
    host::CGPoint gutter{1.0, 1.0};
    for (const host::CGPoint& scale : scales) {
        gutter.x *= scale.x;
        gutter.y *= scale.y;
    }
    return {2 * gutter.x, 2 * gutter.y};
}

// The native text starts where the engine's does: the single-line view is moved out by
// the gutter and the left margin, the multiline view keeps the frame and shifts its
// content by the same amounts plus the alignment's offset.
void TextEditController::setNativeEditorFrame(host::CGRect frame, textclassic::RichEdit& edit) {
    m_cachedEditFieldBounds = frame;
    const double sx = scaleFactor().x;
    const double leftMargin = double(edit.toDeviceUnits(edit.paraFormat.leftMargin, false));
    const double leftMarginPixels = leftMargin * sx / kTwipsPerPixel;
    const double s = screenScale();
    const bool retina = s > 1.0;
    double alignmentOffset = 0;
    if (edit.paraFormat.align == storage::TextAlign::Center) alignmentOffset = retina ? -3.0 : 4.0;
    if (edit.paraFormat.align == storage::TextAlign::Right) alignmentOffset = retina ? -4.5 : 8.0;
    const host::CGPoint gutter = getTextFieldGutterPoint(edit);
    const double dx = (2 - gutter.x) / s;
    const double dy = (2 - gutter.y) / s;
    if (!isMultiline(edit)) {
        const double ix = (retina ? -1.0 : -2.0) + dx - leftMarginPixels / s;
        const double iy = (retina ? 0.2 : -1.0) + dy;
        host::UITextField& field = textInputField();
        const host::CGRect placed{{frame.origin.x - ix, frame.origin.y - iy},
                                  {frame.size.width + ix, frame.size.height + iy}};
        field.setFrame(placed);
        field.setClearButtonMode(placed.size.width < kClearButtonMinimumWidth
                                     ? host::UITextFieldViewModeNever
                                     : host::UITextFieldViewModeAlways);
    } else {
        UITextViewZeroBottomInset& view = textInputView();
        view.setFrame(frame);
        m_textInputViewLeftMargin =
            (retina ? 7.0 : 6.0) + alignmentOffset + dx - leftMarginPixels / s - 3.5 * gutter.x;
        m_textInputViewTopMargin = (retina ? 8.5 : 7.0) + dy;
        view.setContentInset({-m_textInputViewTopMargin, -m_textInputViewLeftMargin, 0, 0});
    }
    if (m_softKeyboardPanningEnabled) scrollEditTextIntoView();
}

void TextEditController::scrollViewDidScroll() {
    if (!m_textInputView) return;
    host::CGRect bounds = m_textInputView->bounds();
    if (bounds.origin.x == m_textInputViewLeftMargin) return;
    bounds.origin.x = m_textInputViewLeftMargin;
    m_textInputView->setBounds(bounds);
}

}  // namespace ios
