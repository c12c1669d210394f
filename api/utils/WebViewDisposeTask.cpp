/*
 * Carries one callback and its argument through a player timer. create builds the task on the
 * player's collected heap, fire makes the call, and clear cuts both ties, so that neither a later
 * fire nor the destructor reaches the argument.
 */
#include "api/utils/WebViewDisposeTask.h"

#include <new>

#include "api/media/StageWebViewObject.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

WebViewDisposeTask* WebViewDisposeTask::create(CorePlayer& player, SecurityContext* securityContext,
                                               Callback callback, Quenvar::StageWebViewObject* argument) {
    void* memory = player.heap()->alloc(sizeof(WebViewDisposeTask), kAllocFlags);
    return ::new (memory) WebViewDisposeTask(player, securityContext, callback, argument);
}

WebViewDisposeTask::WebViewDisposeTask(CorePlayer& player, SecurityContext* securityContext,
                                       Callback callback, Quenvar::StageWebViewObject* argument)
    : IntervalTimer(false, &player, nullptr, securityContext, 0), callback(callback), argument(argument) {}

WebViewDisposeTask::~WebViewDisposeTask() {
    if (Quenvar::StageWebViewObject* owner = argument.get()) owner->disposeTaskDeleted(this);
    argument = nullptr;
}

void WebViewDisposeTask::fire() {
    // Both fields are copied to locals first, so the callback may clear this task without
    // disturbing the call in progress.
    Callback call = callback;
    Quenvar::StageWebViewObject* owner = argument.get();
    if (call && owner) call(owner);
}

void WebViewDisposeTask::clear() {
    callback = nullptr;
    argument = nullptr;
    cancelled = true;
}

}  // namespace coreplayer
