/*
 * Joins a script object, a sprite on the stage and a platform web view that does the loading. init
 * makes the sprite and the platform view, and set_stage moves the sprite and tells the platform.
 * Script calls pass checkAlive before they are forwarded, and the platform's reports come back as
 * events. Ending takes two steps: dispose marks the object, which stops calls and reports, and
 * finishDispose later takes the sprite off the stage and ends the platform view.
 */
#include "api/media/StageWebViewObject.h"

#include <cmath>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/StageObject.h"
#include "api/geom/RectangleObject.h"
#include "api/media/StageWebViewImplClass.h"
#include "api/media/StageWebViewImplObject.h"
#include "api/utils/WebViewDisposeTask.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Api = abcblock::Api;

namespace {

// The error id that onError sends when the platform reports 0.
constexpr int32_t kLoadError = 3228;
// A view port's x and y lie within -8192..8191; its width and height stay below 8192.
constexpr double kLowestEdge = -8192, kHighestEdge = 8191, kLongestSide = 8192;

}  // namespace

// Serves both ways: the focus events turn a code into a word with it, and assignFocus compares a
// script's word with the same results. An unknown code gives null, which the events pass on as a
// null direction.
const char* StageWebViewObject::focusDirectionName(int32_t code) {
    switch (code) {
        case coreplayer::kWebViewFocusNone:
            return "none";
        case coreplayer::kWebViewFocusTop:
            return "top";
        case coreplayer::kWebViewFocusBottom:
            return "bottom";
        default:
            return nullptr;
    }
}

StageWebViewObject::StageWebViewObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {
    // Without a player init makes no platform web view, and checkAlive then throws on each use.
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    m_player = playerCore ? playerCore->player() : nullptr;
}

// A StageWebView the collector finalizes has no display object on a stage: one on a stage
// keeps it reachable through its owner reference. So only the platform web view is
// ended here; neither the player (which may be gone) nor the display object (which may
// be finalized in the same sweep) is touched. A pending dispose task is still in the
// player's registry, which keeps it alive.
StageWebViewObject::~StageWebViewObject() {
    // The task was given this object to call back, so that link is cut before the object goes.
    if (coreplayer::WebViewDisposeTask* task = m_disposeTask.get()) task->clear();
    m_disposeTask = nullptr;
    if (coreplayer::PlatformWebView* platform = m_platformWebView) {
        // Emptied before the platform view is ended, so a report arriving during its dispose finds
        // no view to ask.
        m_platformWebView = nullptr;
        platform->dispose();
    }
}

bool StageWebViewObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_impl);
    gc->traceObjectPointer(m_disposeTask);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// Throws from the moment dispose() is called, even though the platform view lives on until
// finishDispose. The throw does not return, so the reference is never a null one.
coreplayer::PlatformWebView& StageWebViewObject::checkAlive() {
    if (!m_platformWebView || m_disposed) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    return *m_platformWebView;
}

// The stage is read from the sprite each time and not stored here, so there is no second copy to
// keep in step.
StageObject* StageWebViewObject::implStage() const {
    StageWebViewImplObject* impl = m_impl.get();
    return impl ? static_cast<StageObject*>(impl->get_stage()) : nullptr;
}

// A port with either side 0, such as 300 x 0, counts as not visible. Testing for inequality is
// enough because set_viewPort refuses negative sides.
bool StageWebViewObject::hasVisibleViewPort() const {
    if (!implStage() || !m_platformWebView) return false;
    const Zunder::SRECT& port = m_platformWebView->viewPort();
    return port.xmax != port.xmin && port.ymax != port.ymin;
}

// The comparison keeps a late notice about another task from dropping the current one.
void StageWebViewObject::disposeTaskDeleted(coreplayer::WebViewDisposeTask* task) {
    if (m_disposeTask.get() == task) m_disposeTask = nullptr;
}

// ----- life cycle

void StageWebViewObject::init(bool useNative) {
    // Either part may be missing afterwards: without a sprite set_stage changes nothing, and
    // without a platform view checkAlive throws.
    auto* implClass = static_cast<StageWebViewImplClass*>(
        apiClass(toplevel(), Api::vantor_media_StageWebViewImpl::classIndex));
    if (StageWebViewImplObject* impl = implClass ? implClass->createImpl() : nullptr) m_impl = impl;
    m_platformWebView = m_player ? m_player->createWebView(this, useNative) : nullptr;
}

// The order matters. The stage is read while the sprite is still on it, the platform view leaves
// the display list before the sprite does, and the owner is cleared last.
void StageWebViewObject::detachImpl() {
    StageWebViewImplObject* impl = m_impl.get();
    StageObject* stage = implStage();
    if (!impl || !stage) return;
    if (coreplayer::DisplayList* list = stage->displayList(); list && m_platformWebView)
        m_platformWebView->detachFromStage(*list);
    stage->removeChild(impl);
    impl->setOwner(nullptr);
}

// A second call throws in checkAlive, because the first has set the mark. The platform view itself
// is not ended here unless the timer is refused.
void StageWebViewObject::dispose() {
    checkAlive();
    m_disposed = true;
    if (m_disposeTask.get() || !m_player) return;
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core()->codeContext());
    // The task runs under the calling code's security context, or under the root's when there is
    // no such caller.
    coreplayer::SecurityContext* context =
        code && code->securityContext() ? code->securityContext() : m_player->getRootSecurityContext();
    coreplayer::WebViewDisposeTask* task =
        coreplayer::WebViewDisposeTask::create(*m_player, context, &StageWebViewObject::finishDispose, this);
    m_disposeTask = task;
    double id = 0;
    // When the timer is refused, the task is unlinked from both sides before it is deleted, and
    // the work it would have done happens at once.
    if (!m_player->intervalManager.addTimer(task, id)) {
        task->clear();
        m_disposeTask = nullptr;
        delete task;
        finishDispose(this);
    }
}

// Static because it is also the task's callback. The task is unlinked first, and a second run
// finds no platform view and returns.
void StageWebViewObject::finishDispose(StageWebViewObject* self) {
    if (coreplayer::WebViewDisposeTask* task = self->m_disposeTask.get()) task->clear();
    self->m_disposeTask = nullptr;
    coreplayer::PlatformWebView* platform = self->m_platformWebView;
    if (!platform) return;
    // Has to run while m_impl and m_platformWebView are still set, since it uses both; only then
    // are they dropped and the platform view ended.
    self->detachImpl();
    self->m_impl = nullptr;
    self->m_platformWebView = nullptr;
    platform->dispose();
}

// ----- loads and history

void StageWebViewObject::loadURL(String* url) {
    // The argument is checked before the object's state, so a null url raises the TypeError even
    // on a disposed view.
    if (!url) toplevel()->throwTypeErrorWithName(ErrorId::NullPointer, "url");
    checkAlive().loadURL(url);
}

void StageWebViewObject::loadString(String* text, String* mimeType) {
    if (!text) toplevel()->throwTypeErrorWithName(ErrorId::NullPointer, "text");
    if (!mimeType) toplevel()->throwTypeErrorWithName(ErrorId::NullPointer, "mimeType");
    checkAlive().loadString(text, mimeType);
}

// From here to the media setting the calls are only forwarded; on a disposed view each raises
// checkAlive's ArgumentError.
void StageWebViewObject::stop() {
    checkAlive().stop();
}
void StageWebViewObject::reload() {
    checkAlive().reload();
}
bool StageWebViewObject::get_isHistoryBackEnabled() {
    return checkAlive().isHistoryBackEnabled();
}
void StageWebViewObject::historyBack() {
    checkAlive().historyBack();
}
bool StageWebViewObject::get_isHistoryForwardEnabled() {
    return checkAlive().isHistoryForwardEnabled();
}
void StageWebViewObject::historyForward() {
    checkAlive().historyForward();
}
String* StageWebViewObject::get_location() {
    return checkAlive().getLocation();
}
String* StageWebViewObject::get_title() {
    return checkAlive().getTitle();
}
bool StageWebViewObject::get_mediaPlaybackRequiresUserAction() {
    return checkAlive().getMediaPlaybackRequiresUserAction();
}
void StageWebViewObject::set_mediaPlaybackRequiresUserAction(bool userActionRequired) {
    checkAlive().setMediaPlaybackRequiresUserAction(userActionRequired);
}

// ----- placement

ScriptObject* StageWebViewObject::get_viewPort() {
    const Zunder::SRECT& port = checkAlive().viewPort();
    // All zeros means no view port is set, so assigning null, or a Rectangle of zeros, reads back
    // as null.
    if (port.xmin == 0 && port.xmax == 0 && port.ymin == 0 && port.ymax == 0) return nullptr;
    AvmCore* vm = core();
    // Edges become sides again: 10 to 310 reads as x 10 and width 300.
    return constructBlockClass(
        toplevel(), ClassBlock::Api, Api::vantor_geom_Rectangle::classIndex,
        {vm->doubleToAtom(port.xmin), vm->doubleToAtom(port.ymin),
         vm->doubleToAtom(double(port.xmax) - port.xmin), vm->doubleToAtom(double(port.ymax) - port.ymin)});
}

// Each of x, y, width and height is rounded on its own, to nearest with ties to even.
// The edges are checked once rounded (8191.4 is the edge 8191), the sides as given.
void StageWebViewObject::set_viewPort(ScriptObject* rect) {
    coreplayer::PlatformWebView& platform = checkAlive();
    Zunder::SRECT port{0, 0, 0, 0};
    // Null skips the checks and leaves the port at zeros, which clears it.
    if (rect) {
        const auto* rectangle = static_cast<const RectangleObject*>(rect);
        const double x = rectangle->m_slots.x, y = rectangle->m_slots.y;
        const double width = rectangle->m_slots.width, height = rectangle->m_slots.height;
        // Has to come first: NaN would pass the comparisons below, and converting it to an integer
        // is undefined.
        for (double value : {x, y, width, height})
            if (!std::isfinite(value)) toplevel()->throwArgumentError(ErrorId::InvalidParam);
        const double left = std::nearbyint(x), top = std::nearbyint(y);
        // An x of -8192.4 rounds to -8192 and passes. A width of 8191.6 passes as given and is
        // then rounded to 8192, while 8192 itself throws.
        if (width >= kLongestSide || height >= kLongestSide || left < kLowestEdge || left > kHighestEdge ||
            top < kLowestEdge || top > kHighestEdge)
            toplevel()->throwArgumentError(ErrorId::IndexOutOfBounds);
        const double roundedWidth = std::nearbyint(width), roundedHeight = std::nearbyint(height);
        // The sign is tested after rounding: a width of -0.4 becomes 0 and is accepted, -0.6
        // becomes -1 and throws.
        if (roundedWidth < 0 || roundedHeight < 0) toplevel()->throwArgumentError(ErrorId::InvalidParam);
        port.xmin = int32_t(left);
        port.ymin = int32_t(top);
        // The far edge is the sum of two rounded values: x 0.5 with width 10.5 gives 0 + 10 = 10,
        // not the rounded sum of 11.
        port.xmax = port.xmin + int32_t(roundedWidth);
        port.ymax = port.ymin + int32_t(roundedHeight);
    }
    // With a tolerance of 0 only an identical port is skipped, which spares the platform a
    // needless update.
    if (Zunder::SRECT::nearlyEquals(port, platform.viewPort(), 0)) return;
    platform.setViewPort(port);
}

ScriptObject* StageWebViewObject::get_stage() {
    checkAlive();
    return implStage();
}

void StageWebViewObject::set_stage(ScriptObject* newStage) {
    coreplayer::PlatformWebView& platform = checkAlive();
    auto* stage = static_cast<StageObject*>(newStage);
    StageObject* current = implStage();
    StageWebViewImplObject* impl = m_impl.get();
    // Covers null on a view that is on no stage as well, so once past the branches below `stage`
    // is never null.
    if (current == stage || !impl) return;
    if (current) {
        // The platform view leaves the old display list before the sprite leaves the stage, as in
        // detachImpl.
        if (coreplayer::DisplayList* list = current->displayList()) platform.detachFromStage(*list);
        current->removeChild(impl);
        if (!stage) {
            // Only leaving the stage altogether clears the owner; a move from one stage to another
            // keeps it.
            impl->setOwner(nullptr);
            return;
        }
    } else {
        // Set before the sprite is added, so it can reach the platform view as soon as it is on
        // the stage.
        impl->setOwner(this);
    }
    stage->addChild(impl);
    if (coreplayer::DisplayList* list = stage->displayList()) {
        // Marks the whole list as changed, so that drawing takes the new sprite into account.
        list->root->setDirty(coreplayer::SObject::kDirty);
        platform.attachToStage(*list);
    }
}

void StageWebViewObject::drawViewPortToBitmapData(ScriptObject* bitmap) {
    if (!bitmap) toplevel()->throwTypeErrorWithName(ErrorId::NullPointer, "bitmap");
    coreplayer::PlatformWebView& platform = checkAlive();
    auto* bitmapData = static_cast<BitmapDataObject*>(bitmap);
    const Zunder::SRECT& port = platform.viewPort();
    // The bitmap has to match the port exactly, with no scaling: a 320 x 200 port takes a 320 x
    // 200 bitmap and nothing else.
    if (bitmapData->get_width() != port.xmax - port.xmin || bitmapData->get_height() != port.ymax - port.ymin)
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    platform.drawViewPortToBitmapData(bitmapData);
}

void StageWebViewObject::assignFocus(String* direction) {
    coreplayer::PlatformWebView& platform = checkAlive();
    if (!direction) toplevel()->throwTypeErrorWithName(ErrorId::NullPointer, "direction");
    // Without a visible port the call ends quietly, before the word is checked, so an unknown
    // direction raises no error then.
    if (!hasVisibleViewPort()) return;
    // Interned strings with equal text are one object, so the comparison below can go by pointer.
    String* name = core()->internString(direction);
    // 0 means that no word matched, so none of the focus codes may be 0.
    int32_t code = 0;
    for (int32_t candidate :
         {coreplayer::kWebViewFocusBottom, coreplayer::kWebViewFocusTop, coreplayer::kWebViewFocusNone})
        if (name == core()->internStringLatin1(focusDirectionName(candidate))) code = candidate;
    if (code == 0) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    platform.assignFocus(code);
}

// ----- reports of the platform web view

bool StageWebViewObject::onLocationChanging(String* location) {
    // The new location comes as an argument here, while onLocationChange asks the platform view
    // for its current one.
    if (m_disposed) return false;
    return dispatchLocationChangeEvent(core()->internStringLatin1("locationChanging"), false, true, location);
}

void StageWebViewObject::onLocationChange() {
    // The second test is needed because the location is read from the platform view.
    if (m_disposed || !m_platformWebView) return;
    dispatchLocationChangeEvent(core()->internStringLatin1("locationChange"), false, false,
                                m_platformWebView->getLocation());
}

void StageWebViewObject::onError(String* text, int32_t errorId) {
    if (m_disposed) return;
    dispatchErrorEvent(core()->internStringLatin1("error"), false, false, text,
                       errorId == 0 ? kLoadError : errorId);
}

void StageWebViewObject::onComplete() {
    if (m_disposed) return;
    dispatchPlainEvent(core()->internStringLatin1("complete"));
}

// No related object, modifier or key goes with the event, only the direction, which is null for a
// code without a name.
void StageWebViewObject::onFocusIn(int32_t direction) {
    if (m_disposed) return;
    const char* name = focusDirectionName(direction);
    dispatchFocusEvent(core()->internStringLatin1("focusIn"), false, false, nullptr, false, 0,
                       name ? core()->internStringLatin1(name) : nullptr);
}

void StageWebViewObject::onFocusOut(int32_t direction) {
    if (m_disposed) return;
    const char* name = focusDirectionName(direction);
    dispatchFocusEvent(core()->internStringLatin1("focusOut"), false, false, nullptr, false, 0,
                       name ? core()->internStringLatin1(name) : nullptr);
}

// Null once dispose() has been called, even while the sprite still waits on the stage for
// finishDispose.
coreplayer::View* StageWebViewObject::getView() {
    if (m_disposed) return nullptr;
    StageObject* stage = implStage();
    coreplayer::DisplayList* list = stage ? stage->displayList() : nullptr;
    return list ? list->view.get() : nullptr;
}

}  // namespace Quenvar
