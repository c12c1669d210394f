/*
 * Reads the sandbox type from the core's current code context and lets either the player's
 * application runtime or a static table judge the privilege by it. Both public functions share
 * that one look-up, so they agree on who the caller is. A refusal leaves as an exception thrown
 * through the core.
 */
#include "player/script/PrivilegeCheck.h"

#include <string>

#include "avm1/actions/ActionList.h"
#include "player/core/CorePlayer.h"
#include "player/script/ApplicationRuntime.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifest.h"
#include "vm/runtime/Toplevel.h"

namespace coreplayer {

namespace {

int32_t callerSandboxType(Quenvar::AvmCore* core) {
    // The cast gives null for a missing context and for one of another class, so both take the
    // same path as a context without a security context.
    auto* context = dynamic_cast<PlayerCodeContext*>(core->codeContext());
    const SecurityContext* caller = context ? context->securityContext() : nullptr;
    return caller ? caller->sandboxType : SecurityContext::kApplication;
}

}  // namespace

void requirePrivilege(Quenvar::Toplevel* toplevel, const char* privilege) {
    Quenvar::AvmCore* core = toplevel->core();
    const int32_t sandboxType = callerSandboxType(core);
    auto* playerCore = dynamic_cast<PlayerAvmCore*>(core);
    ApplicationRuntime* runtime = playerCore ? playerCore->player()->applicationRuntime() : nullptr;
    // The static form needs no runtime instance, so it also serves a core that is not a
    // PlayerAvmCore.
    const bool held = runtime ? runtime->holdsPrivilege(privilege, sandboxType)
                              : ApplicationRuntime::sandboxHoldsPrivilege(privilege, sandboxType);
    if (held) return;
    // Slot 0 is the receiver, which the count passed to construct leaves out: two atoms, count 1.
    Quenvar::Atom arguments[2] = {Quenvar::kNullObjectAtom, core->newStringLatin1(privilege)->toAtom()};
    Quenvar::ClassClosure* securityError = toplevel->classManifest()
                                               ->lazyInitClass(uint32_t(PlayerToplevel::kSecurityErrorClass))
                                               ->asClassClosure();
    core->throwAtom(securityError->construct(1, arguments));
}

bool callerIsApplicationContent(Quenvar::Toplevel* toplevel) {
    return callerSandboxType(toplevel->core()) == SecurityContext::kApplication;
}

}  // namespace coreplayer
