#pragma once
// The deferred half of a StageWebView's dispose: a one-shot timer of the player, due at
// once, that ends the platform web view on the player's next timer service, outside the
// script call that asked for it. Firing calls the callback with its argument when both
// are still set; the StageWebView clears them when it goes first, and the task clears
// the StageWebView's reference to itself when the registry deletes it.

#include "base/memory/GCMember.h"
#include "player/globals/IntervalTimer.h"

namespace Quenvar {
class StageWebViewObject;
}

namespace coreplayer {

class WebViewDisposeTask final : public IntervalTimer {
public:
    using Callback = void (*)(Quenvar::StageWebViewObject*);

    static WebViewDisposeTask* create(CorePlayer& player, SecurityContext* securityContext, Callback callback,
                                      Quenvar::StageWebViewObject* argument);
    ~WebViewDisposeTask() override;

    void fire() override;
    // Forgets the callback and its argument and marks the timer finished.
    void clear();
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(argument);
        return false;
    }

    Callback callback = nullptr;
    Zunder::RCMember<Quenvar::StageWebViewObject> argument;
    // gcTrace names argument.

private:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced;

    WebViewDisposeTask(CorePlayer& player, SecurityContext* securityContext, Callback callback,
                       Quenvar::StageWebViewObject* argument);
};

}  // namespace coreplayer
