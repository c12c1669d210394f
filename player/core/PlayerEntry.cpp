#include "player/core/PlayerEntry.h"

#include <optional>

#include "base/memory/FreeQuarantine.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCRoot.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/memory/VMPIMemory.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/CallStackAbortGuard.h"

namespace coreplayer {

namespace {

// Guards 4 to 7 around the work. Their destructors run in reverse order of declaration,
// on a normal return and while an exception passes alike.
void runInsideFrame(CorePlayer& player, void (*work)(void*), void* context) {
    Zunder::FreeQuarantineScope quarantine(Zunder::vmpiStackBase());
    Zunder::GCEnterScope collector(player.heap(), Zunder::GCEnterScope::kWait);
    std::optional<Quenvar::CallStackAbortGuard> callStack;
    if (PlayerAvmCore* core = player.avmCore()) callStack.emplace(core);
    PlayerEntryScope scope(&player);
    work(context);
}

}  // namespace

// The frame's `run` catches only an abort thrown to this frame: inside another entry
// the frame is inert and the abort goes on to the outermost entry.
EntryOutcome enterPlayer(CorePlayer& player, void (*work)(void*), void* context) {
    if (player.isShutdownPending()) {
        player.runPendingShutdown();
        return EntryOutcome::ShutdownRan;
    }
    if (Zunder::GCHeap::mustNotEnter()) return EntryOutcome::HeapClosed;
    Zunder::HeapEntryFrame frame;
    const bool completed = frame.run([&] { runInsideFrame(player, work, context); });
    return completed ? EntryOutcome::Ran : EntryOutcome::Aborted;
}

void abortPlayerEntry() {
    Zunder::HeapEntryFrame* frame = Zunder::HeapEntryFrame::current();
    if (!frame || !frame->isActive()) return;
    frame->unwindAbortObjects();
    throw Zunder::OutOfMemoryAbort{frame};
}

}  // namespace coreplayer
