// Placement of the web view over the stage view, its snapshot into a bitmap, its focus
// from touches and its scrolling above the soft keyboard.

#include "display/list/DisplayList.h"
#include "host/webkit/WKWebView.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTStageViewController.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/views/BitmapDataSnapshot.h"
#include "ios/views/PlatformWebViewIOS.h"
#include "player/core/CorePlayer.h"
#include "player/view/View.h"

namespace ios {

// Null when the stage's player is not a CTPlayer or its view is not a CTStageView; both casts are
// checked at run time.
CTStageView* PlatformWebViewIOS::stageViewOf(coreplayer::DisplayList& stage) const {
    auto* player = dynamic_cast<CTPlayer*>(stage.player);
    return player ? dynamic_cast<CTStageView*>(player->getStageView()) : nullptr;
}

void PlatformWebViewIOS::attachToStage(coreplayer::DisplayList& stage) {
    CTStageView* view = stageViewOf(stage);
    // Stored before updateViewPort runs, which needs the parent's bounds for the full-screen fit.
    // A stage without a fitting view leaves the parent null, and keyboardWillShow then does
    // nothing.
    m_parentView = view;
    if (view) view->addSubview(m_webView);
    updateViewPort();
}

void PlatformWebViewIOS::detachFromStage(coreplayer::DisplayList& /*stage*/) {
    // The frame is left as it is; attaching again computes a new one.
    m_parentView = nullptr;
    m_webView->removeFromSuperview();
}

// Stage pixels map through the stage matrix (scaled from twips to pixels) to device
// pixels; in full screen the source rectangle is fitted into the parent view and
// centred; the frame is in points.
void PlatformWebViewIOS::updateViewPort() {
    // Without a client, a view or a display there is nothing to map with, and the frame keeps its
    // last value.
    coreplayer::View* view = client ? client->getView() : nullptr;
    if (!view || !view->display.get()) return;
    Zunder::MATRIX matrix;
    view->display->getStageMatrix(matrix);
    // A pixel is 20 twips. Only the four scale and skew terms are multiplied; the translation is
    // left alone.
    matrix.setA(matrix.getA() * 20);
    matrix.setB(matrix.getB() * 20);
    matrix.setC(matrix.getC() * 20);
    matrix.setD(matrix.getD() * 20);
    Zunder::SRECT placed{0, 0, 0, 0};
    matrix.transformRect(viewport, placed);
    coreplayer::CorePlayer* player = core ? core->player() : nullptr;
    if (player && view->isFullScreen() && player->fullScreenSourceRect.xmin != Zunder::SRECT::kEmpty &&
        m_parentView) {
        const Zunder::SRECT& source = player->fullScreenSourceRect;
        const int32_t sourceWidth = source.xmax - source.xmin, sourceHeight = source.ymax - source.ymin;
        const host::CGRect bounds = m_parentView->bounds();
        const auto width = int32_t(bounds.size.width), height = int32_t(bounds.size.height);
        // The smaller ratio keeps the whole source visible. A 400 by 300 source in 1000 by 600 has
        // ratios 2.5 and 2, so the scale is 2, padX is 1000 - 800 = 200 and padY is 0. Half of the
        // padding goes before the content, so an x of 10 becomes 20 and then 120.
        const double scale = std::min(double(width) / sourceWidth, double(height) / sourceHeight);
        const int32_t padX = width - int32_t(sourceWidth * scale),
                      padY = height - int32_t(sourceHeight * scale);
        placed = {int32_t(placed.xmin * scale), int32_t(placed.xmax * scale), int32_t(placed.ymin * scale),
                  int32_t(placed.ymax * scale)};
        if (placed.xmin != Zunder::SRECT::kEmpty) {
            placed.xmin += padX / 2;
            placed.xmax += padX / 2;
            placed.ymin += padY / 2;
            placed.ymax += padY / 2;
        }
    }
    // Device pixels divided by the screen scale are points: at scale 2, pixels 100 to 300 give x
    // 50 and width 100.
    const double k = CTUtilities::scale();
    m_webView->setFrame({{placed.xmin / k, placed.ymin / k},
                         {(placed.xmax - placed.xmin) / k, (placed.ymax - placed.ymin) / k}});
}

// The page is drawn upright into the bitmap's own pixels: the context is flipped to the
// canvas's top-down rows and scaled from points to pixels.
bool PlatformWebViewIOS::drawViewPortToBitmapData(Quenvar::BitmapDataObject* bitmap) {
    const double k = CTUtilities::scale();
    return drawIntoBitmapData(bitmap, k, k,
                              [&](host::CGContextRef context) { m_webView->renderInContext(context); });
}

// Reports changes only, so repeated touches on the same side tell the client nothing. hasFocus()
// still gives the old state while the client is being told.
void PlatformWebViewIOS::setFocusFromTouch(bool inside) {
    if (m_hasFocus && !inside) {
        notifyFocusOut(coreplayer::kWebViewFocusNone);
        m_hasFocus = false;
    } else if (!m_hasFocus && inside) {
        notifyFocusIn(coreplayer::kWebViewFocusNone);
        m_hasFocus = true;
    }
}

void PlatformWebViewIOS::keyboardWillShow(double height) {
    if (m_tornDown || !m_parentView) return;
    // Kept even when it is zero, as keyboardWillHide uses it to tell whether there is anything to
    // undo.
    m_keyboardHeight = height;
    if (height <= 0) return;
    auto* stageView = dynamic_cast<CTStageView*>(m_parentView);
    CTStageViewController* controller = stageView ? stageView->controller() : nullptr;
    if (!controller) return;
    host::CGRect frame = m_webView->frame();
    const host::CGRect bounds = m_parentView->bounds();
    const double visible = bounds.size.height - height;
    // Shortens a local copy to the strip left above the keyboard; the web view keeps its own
    // frame. In a parent 800 high with a keyboard of 300, a view 600 high asks for 500, which is
    // as much as can be shown.
    frame.size.height = std::min(frame.size.height, visible);
    controller->scrollRectIntoView_viewRect(frame, {bounds.origin, {bounds.size.width, visible}});
    controller->setStageWebViewScrolled(true);
}

void PlatformWebViewIOS::keyboardWillHide() {
    if (m_tornDown || m_keyboardHeight <= 0) return;
    auto* stageView = dynamic_cast<CTStageView*>(m_parentView);
    // A parent that has gone makes the cast give null, so its bounds are read only when there is a
    // controller, and the height below is reset either way.
    if (CTStageViewController* controller = stageView ? stageView->controller() : nullptr) {
        const host::CGRect bounds = m_parentView->bounds();
        controller->setStageWebViewScrolled(false);
        // Asking for the whole bounds within the whole bounds undoes the keyboard's scroll.
        controller->scrollRectIntoView_viewRect(bounds, bounds);
    }
    m_keyboardHeight = 0;
}

}  // namespace ios
