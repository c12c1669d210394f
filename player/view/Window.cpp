#include "player/view/Window.h"

#include "api/display/window/WindowObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"

namespace coreplayer {

Window::Window(CorePlayer* player, View* view, CloseCallback closeCallback)
    : player(player), view(view), closeCallback(closeCallback) {}

Window::~Window() {
    player = nullptr;
    closeCallback = nullptr;
    state = 0;
    visible = false;
    activationEventsEnabled = false;
    windowObject = nullptr;
    view = nullptr;
}

bool Window::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(view);
    gc->traceObjectPointer(windowObject);
    return false;
}

void Window::setWindowObject(Quenvar::WindowObject* object) {
    windowObject = object;
}

void Window::setEdges(int32_t Zunder::SRECT::*min, int32_t Zunder::SRECT::*max, std::optional<int32_t> newMin,
                      std::optional<int32_t> size) {
    Zunder::SRECT bounds;
    getBounds(&bounds);
    const int32_t extent = size.value_or(bounds.*max - bounds.*min);
    if (newMin) bounds.*min = *newMin;
    bounds.*max = bounds.*min + extent;
    setBounds(bounds);
}

void Window::setX(int32_t x) {
    setEdges(&Zunder::SRECT::xmin, &Zunder::SRECT::xmax, x, std::nullopt);
}
void Window::setY(int32_t y) {
    setEdges(&Zunder::SRECT::ymin, &Zunder::SRECT::ymax, y, std::nullopt);
}
void Window::setWidth(int32_t width) {
    setEdges(&Zunder::SRECT::xmin, &Zunder::SRECT::xmax, std::nullopt, width);
}
void Window::setHeight(int32_t height) {
    setEdges(&Zunder::SRECT::ymin, &Zunder::SRECT::ymax, std::nullopt, height);
}

void Window::activationChanged(bool active) {
    if (!player) return;
    enterPlayer(*player, [&] {
        PlayerAvmCore* core = player->avmCore();
        if (core && windowObject && activationEventsEnabled)
            core->dispatchActivateToObject(windowObject.get(), active);
        onActivationChanged(active);
    });
}

}  // namespace coreplayer
