#include "player/view/View.h"

#include <algorithm>

#include "api/display3D/Stage3DObject.h"
#include "api/media/StageVideoObject.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "player/core/CorePlayer.h"
#include "player/view/DisplayContextCompositor.h"
#include "render/bitmaps/FixedSizeCacheItem.h"
#include "render/gpu/video/VideoPlane.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {

View* View::create(CorePlayer* player, DisplayList* display) {
    return new (player->heap()) View(player, display);
}

View::View(CorePlayer* player, DisplayList* display)
    : player(player), display(display), client(std::make_unique<ViewClient>(this)) {
    stageRect.setEmpty();
    renderMode = player->getRenderMode();
}

// A view dying in a sweep lets go of its plain memory only: its display list dies with
// it, so the context goes without the list being told.
View::~View() {
    videoPlanes.clear();
    delete displayContext;
    displayContext = nullptr;
    displayCompositor.reset();
    surfaceCacheItem.reset();
    player = nullptr;
    display = nullptr;
    client.reset();
    keyDownPrevented = false;
    keysDown = 0;
    clearComposition();
    listeners.reset();
    imeClient = nullptr;
    stage3D = nullptr;
    keyboardOwner = nullptr;
}

bool View::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(imeClient);
    gc->traceObjectPointer(display);
    gc->traceObjectPointer(stage3D);
    gc->traceObjectPointer(stageVideo);
    gc->traceObjectPointer(keyboardOwner);
    return false;
}

void View::setClient(std::unique_ptr<ViewClient> newClient) {
    client = std::move(newClient);
}

// The mark is restored however the client's change ends, so a change made inside
// another leaves the outer one marked.
void View::setFullScreen(bool fullScreen, bool interactive) {
    struct ChangingMark {
        bool& changing;
        const bool before;
        ~ChangingMark() { changing = before; }
    } mark{fullScreenChanging, fullScreenChanging};
    fullScreenChanging = true;
    if (player && player->allowFullScreenInteractive) player->fullScreenInteractivePending = false;
    client->setFullScreen(fullScreen, interactive);
}

std::unique_ptr<render::Canvas> View::createBitmapSurface(int32_t width, int32_t height, uint32_t format,
                                                          uint32_t flags) {
    if (displayContext) return displayContext->createBitmapSurface(width, height, format, flags);
    if (!(flags & kPlatformSurface)) return nullptr;
    return client->createBitmapSurface(width, height, format, flags);
}

// Each dirty rectangle goes to the client unless the player is paused; the list is
// then empty either way.
void View::invalidateDirtyRects() {
    if (!display) return;
    RasterTarget* surface = display->stageSurface;
    if (!player || !player->isPaused())
        for (int i = 0; i < surface->dirtyCount; ++i) client->invalidateRect(surface->dirtyRects[i]);
    surface->dirtyCount = 0;
    surface->dirtyUnion.setEmpty();
}

void View::addListener(EventListener* listener) {
    if (!listeners) listeners = std::make_unique<std::vector<EventListener*>>();
    listeners->push_back(listener);
}

void View::removeListener(EventListener* listener) {
    if (!listeners) return;
    auto found = std::find(listeners->begin(), listeners->end(), listener);
    if (found != listeners->end()) listeners->erase(found);
    if (listeners->empty()) listeners.reset();
}

bool View::notifyListeners(PointerEvent kind, int32_t x, int32_t y) {
    if (!listeners) return false;
    for (EventListener* listener : *listeners) {
        bool taken = false;
        switch (kind) {
            case PointerEvent::kMouseDown:
                taken = listener->onMouseDown(this, x, y);
                break;
            case PointerEvent::kMouseMove:
                taken = listener->onMouseMove(this, x, y);
                break;
            case PointerEvent::kMouseUp:
                taken = listener->onMouseUp(this, x, y);
                break;
        }
        if (taken) return true;
    }
    return false;
}

std::vector<View::CompositionClause>& View::getCompositionClauses() {
    if (!compositionClauses) {
        compositionClauses = std::make_unique<std::vector<CompositionClause>>();
        compositionClauses->reserve(kInitialClauseRoom);
    }
    return *compositionClauses;
}

std::u16string& View::getCompositionText() {
    if (!compositionText) compositionText = std::make_unique<std::u16string>();
    return *compositionText;
}

void View::setCompositionText(const std::u16string* text) {
    getCompositionText() = text ? *text : std::u16string();
}

void View::clearCompositionClauses() {
    if (compositionClauses) compositionClauses->clear();
}

void View::clearComposition() {
    compositionClauses.reset();
    compositionText.reset();
}

// A client that handles the request itself completes it; a composition the client is
// still making, with no object to receive it, is left to run.
void View::requestIme(int32_t request) {
    if (imeRequestsBlocked) return;
    if (client->handlesImeRequest(request)) {
        client->completeImeRequest();
        return;
    }
    if (client->isImeComposing(request) && !imeClient) return;
    commitComposition(request);
}

// The text goes to the focused text field, or else to the focus object's script side;
// neither receives compositions before the text fields are built, so the composition
// is only freed.
void View::commitComposition(int32_t /*request*/) {
    clearComposition();
}

}  // namespace coreplayer
