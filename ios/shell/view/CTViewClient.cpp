/*
 * Turns the engine's view requests into calls on the stage view and the native text editor,
 * converting orientation codes and points to pixels on the way. The constructor applies the
 * descriptor's aspect ratio and auto-orientation through the same setters the engine uses later.
 * Calls that need the stage view test it first and, when it is null, do nothing or give a default.
 * createDisplayContext chooses a renderer by the player's engine number, registers it with the
 * stage view and passes ownership to the caller.
 */
#include "ios/shell/view/CTViewClient.h"

#include <cmath>
#include <memory>

#include "display/node/SObject.h"
#include "host/quartzcore/CALayer.h"
#include "host/uikit/UIView.h"
#include "ios/shell/app/CTApplicationControllerSeam.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/player/CTPlayerConfiguration.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTStageViewSeam.h"
#include "ios/shell/view/CTStandaloneViewController.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/views/TextEditController.h"
#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/GLES2DirectDisplayContext.h"
#include "render/gpu/context/GLES2GPUDisplayContext.h"
#include "render/gpu/context/IOSSoftwareDisplayContext.h"

namespace ios {

namespace {

// The pending orientation the view controller will turn to, 0 without one.
int64_t pendingOrientation() {
    // Looked up afresh on each call, and the shared pointers keep the delegate and the controller
    // alive while they are asked. Either may be absent, which gives 0.
    std::shared_ptr<CTApplicationControllerSeam> delegate = CTApplicationControllerSeam::current();
    std::shared_ptr<CTStandaloneViewController> controller = delegate ? delegate->controller() : nullptr;
    return controller ? controller->pendingOrientation() : 0;
}

// Below this API version a new aspect ratio always turns the stage to it.
constexpr int32_t kApiKeepsOrientationForAspect = 21;

}  // namespace

// Any number other than 3 and 4 draws in software, so a further GL engine needs its own case here
// and a branch in makeGLDisplayContext.
CTViewClient::DisplayContextKind CTViewClient::displayContextKindFor(int32_t glEngine) {
    switch (glEngine) {
        case 3:
            return DisplayContextKind::kGPU;
        case 4:
            return DisplayContextKind::kDirect;
        default:
            return DisplayContextKind::kSoftware;
    }
}

ViewOrientation CTViewClient::orientationOfInterface(int64_t orientation) {
    switch (orientation) {
        case 0:
            return ViewOrientation::kUnknown;
        case 2:
            return ViewOrientation::kUpsideDown;
        case 3:
            return ViewOrientation::kRotatedRight;
        case 4:
            return ViewOrientation::kRotatedLeft;
        default:
            return ViewOrientation::kDefault;
    }
}

// The device's landscape codes name the opposite turn of the interface's.
ViewOrientation CTViewClient::orientationOfDevice(int64_t orientation) {
    // Only 3 and 4 are swapped before the interface mapping is reused: device code 3 becomes 4 and
    // so kRotatedLeft. Face up and face down, 5 and 6, pass through and end as kDefault.
    return orientationOfInterface(orientation == 3 ? 4 : orientation == 4 ? 3 : orientation);
}

// Undoes orientationOfInterface for codes 0 to 4. Any other code does not survive the round trip:
// 7 becomes kDefault and comes back as 1.
int64_t CTViewClient::interfaceOrientationOf(ViewOrientation orientation) {
    switch (orientation) {
        case ViewOrientation::kDefault:
            return 1;
        case ViewOrientation::kRotatedLeft:
            return 4;
        case ViewOrientation::kRotatedRight:
            return 3;
        case ViewOrientation::kUpsideDown:
            return 2;
        default:
            return 0;
    }
}

// The editor receives a null stage view when the seam is not a CTStageView. A non-null player must
// already hold its apiVersion, because setAspectRatio reads it during construction.
CTViewClient::CTViewClient(coreplayer::View* view, CTStageViewSeam* stageView, CTPlayer* player)
    : ViewClient(view),
      stageView(stageView),
      player(player),
      textEdit(std::make_unique<TextEditController>(dynamic_cast<CTStageView*>(stageView), view)) {
    CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    // Portrait is asked first, so it wins if the descriptor answers yes to both.
    setAspectRatio(descriptor.wantsPortrait()    ? AspectRatio::kPortrait
                   : descriptor.wantsLandscape() ? AspectRatio::kLandscape
                                                 : AspectRatio::kAny);
    setAutoOrients(descriptor.autoOrients());
}

// Defined here because destroying the unique_ptr needs the complete TextEditController, which the
// header only declares.
CTViewClient::~CTViewClient() = default;

bool CTViewClient::isSoftKeyboardActive() const {
    return textEdit->isKeyboardActive();
}

void CTViewClient::scrollEditTextIntoView() {
    textEdit->scrollEditTextIntoView();
}

bool CTViewClient::isTouchPointInsideSoftKeyboardViewArea(host::CGPoint point) const {
    return textEdit->isTouchPointInsideSoftKeyboardViewArea(point);
}

// The native editor opens over the focused field and makes its view first responder;
// the keyboard's own notifications then mark the keyboard active.
bool CTViewClient::activateSoftKeyboard(bool /*activate*/) {
    // The argument is ignored and the editor is asked to show the keyboard either way; hiding goes
    // through deactivateSoftKeyboard.
    return textEdit->showSoftKeyboard(true);
}

void CTViewClient::deactivateSoftKeyboard() {
    textEdit->showSoftKeyboard(false);
    if (stageView) stageView->endEditing(true);
}

void CTViewClient::focusEditText(coreplayer::SObject* /*field*/) {
    textEdit->onFocusEditText(true);
}

void CTViewClient::editTextBoundsChanged(coreplayer::SObject* field, const Zunder::SRECT& bounds) {
    // A null field is dropped because its rich edit is read here; the focus and selection notices
    // do not use their field.
    if (field) textEdit->onEditTextGlobalBoundsChanged(field->richEdit(), bounds);
}

void CTViewClient::editTextSelectionChanged(coreplayer::SObject* /*field*/) {
    textEdit->onEditTextSelectionChanged(false);
}

bool CTViewClient::isFullScreen() {
    return stageView && stageView->isFullScreen();
}

void CTViewClient::setFullScreen(bool fullScreen, bool interactiveRequest) {
    // Kept even when the mode does not change, so isFullScreenInteractive reflects the latest
    // request. The comparison below spares the stage view a request for the mode it is already in.
    interactive = interactiveRequest;
    if (stageView && fullScreen != isFullScreen()) stageView->setFullScreen(fullScreen);
}

ViewOrientation CTViewClient::getOrientation() {
    // Without a stage view, code 1 stands in and the answer is kDefault.
    return orientationOfInterface(stageView ? stageView->orientation() : 1);
}

void CTViewClient::setOrientation(Orientation orientation) {
    if (stageView) stageView->setOrientation(interfaceOrientationOf(orientation));
}

ViewOrientation CTViewClient::getDeviceOrientation() {
    return orientationOfDevice(CTStandaloneViewController::deviceOrientation());
}

void CTViewClient::setAspectRatio(AspectRatio ratio) {
    if (!stageView) return;
    // Without a player the threshold itself is used, so the version test fails and only the
    // pending orientation can turn the stage. For a portrait request, API 20 always turns it to 1,
    // while API 21 does so only when the pending orientation is landscape. kAny changes the ratio
    // and never turns the stage.
    const int32_t api = player ? player->apiVersion : kApiKeepsOrientationForAspect;
    switch (ratio) {
        case AspectRatio::kPortrait:
            stageView->setAspectRatio(kAspectPortrait);
            if (api < kApiKeepsOrientationForAspect || isLandscapeOrientation(pendingOrientation()))
                stageView->setOrientation(1);
            break;
        case AspectRatio::kLandscape:
            stageView->setAspectRatio(kAspectLandscape);
            if (api < kApiKeepsOrientationForAspect || isPortraitOrientation(pendingOrientation()))
                stageView->setOrientation(3);
            break;
        default:
            stageView->setAspectRatio(kAspectAny);
            break;
    }
}

bool CTViewClient::getAutoOrients() {
    return stageView && stageView->autoOrients();
}

void CTViewClient::setAutoOrients(bool autoOrients) {
    if (stageView) stageView->setAutoOrients(autoOrients);
}

void CTViewClient::invalidateRect(const Zunder::SRECT& /*rect*/) {
    // The rectangle is ignored: even a small change marks the whole layer for display.
    if (stageView) stageView->uiView().layer()->setNeedsDisplay();
}

void CTViewClient::getContentRect(Zunder::SRECT* rect) {
    if (!stageView) {
        rect->setEmpty();
        return;
    }
    const host::CGSize content = stageView->contentSize();
    const double scale = CTUtilities::scale();
    // Fractions of a pixel are dropped: a content width of 100.3 points at scale 2.0 gives 200.
    int32_t width = int32_t(std::trunc(content.width * scale));
    int32_t height = int32_t(std::trunc(content.height * scale));
    // An xmin of kEmpty means that no source rectangle is set. Otherwise, in full screen, its
    // extent replaces the content size without scaling, and the result starts at the origin: xmin
    // 10 and xmax 330 give a width of 320.
    if (isFullScreen() && player && player->fullScreenSourceRect.xmin != Zunder::SRECT::kEmpty) {
        width = player->fullScreenSourceRect.xmax - player->fullScreenSourceRect.xmin;
        height = player->fullScreenSourceRect.ymax - player->fullScreenSourceRect.ymin;
    }
    *rect = {0, width, 0, height};
}

namespace {

// The GL display context of the engine's kind, initialised; null for the software kind
// or when the view gives it no GL context that initialises.
std::unique_ptr<render::GLES2DisplayContext> makeGLDisplayContext(CTViewClient::DisplayContextKind kind,
                                                                  render::DisplayContextView* view,
                                                                  int32_t pixelWidth, int32_t pixelHeight) {
    std::unique_ptr<render::GLES2DisplayContext> context;
    if (!view) return context;
    // The software kind matches neither branch and leaves the pointer null.
    if (kind == CTViewClient::DisplayContextKind::kGPU)
        context = std::make_unique<render::GLES2GPUDisplayContext>(view, pixelWidth, pixelHeight, pixelWidth,
                                                                   pixelHeight);
    else if (kind == CTViewClient::DisplayContextKind::kDirect)
        context = std::make_unique<render::GLES2DirectDisplayContext>(view, pixelWidth, pixelHeight,
                                                                      pixelWidth, pixelHeight);
    // The tests run in order and stop at the first failure, so initGL is not called without a GL
    // context. A context that fails is destroyed here, and the null result sends
    // createDisplayContext on to the software path.
    if (context && (!context->getGLContext() || !context->initGL() || !context->isReady())) context.reset();
    return context;
}

}  // namespace

// The GPU and direct engines draw through their GL display contexts when the view can
// give them a GL context, and through the software context otherwise.
render::DisplayContext* CTViewClient::createDisplayContext(bool /*hardware*/, uint32_t /*renderMode*/,
                                                           const Zunder::SRECT& /*rect*/, int32_t pixelWidth,
                                                           int32_t pixelHeight) {
    if (!stageView || !player) return nullptr;
    const DisplayContextKind kind = displayContextKindFor(player->glEngine);
    if (std::unique_ptr<render::GLES2DisplayContext> glContext =
            makeGLDisplayContext(kind, stageView->displayContextView(), pixelWidth, pixelHeight)) {
        // The stage view gets the raw pointer while ownership goes to the caller through
        // release(), so the caller must see to its deletion.
        stageView->setDisplayContext(glContext.get());
        return glContext.release();
    }
    // A software engine reaches this point in the normal course, so only a GL engine that got no
    // context is reported. A null display context view counts as such a failure too.
    if (kind != DisplayContextKind::kSoftware)
        player->reportSoftwareFallback("its GL context did not initialise");
    auto context = std::make_unique<render::IOSSoftwareDisplayContext>(
        stageView->displayContextView(), stageView->screenHost(), pixelWidth, pixelHeight,
        uint32_t(CTPlayerConfiguration::pixelFormat()));
    // The unready context is destroyed on return, and the stage view is not told of it.
    if (!context->isReady()) return nullptr;
    stageView->setDisplayContext(context.get());
    return context.release();
}

bool CTViewClient::takeFirstFrame() {
    // The flag is set on the first call, and no method here clears it, so a new display context
    // does not bring another true.
    if (firstDisplayAsked) return false;
    firstDisplayAsked = true;
    return true;
}

}  // namespace ios
