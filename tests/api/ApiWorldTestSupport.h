#pragma once
// Builtin worlds with the script API library and the test listeners loaded into their
// builtin domain, as a host loads the library over the builtin one.

#include <string>
#include <vector>

#include "ApiCode.h"
#include "ApiConstants.h"
#include "ListenersCode.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventDispatcherObject.h"
#include "tests/api/ListenerLog.h"
#include "tests/scriptlib/WorkerWorldTestSupport.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/core/ErrorMessageTable.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/ScriptEnv.h"

namespace Quenvar {

// Full collections, each followed by a reap of the zero-count table, three times over, so
// that what only dead objects held goes as well.
inline void collectAndReap(Zunder::GC& gc) {
    for (int i = 0; i < 3; ++i) {
        gc.collect(false, true);
        gc.zct().reap(false);
    }
}

// Loads the API library and the listeners into the world's builtin domain, the library at
// `apiVersion` (the player loads it at the version that sees every class).
// Loading the library is start-up: under the stress configuration it runs at normal speed
// unless the world stresses its start-up, and the collector turns greedy again after.
inline void loadApiLibrary(WorkerWorld& world, ApiVersion apiVersion = 0) {
    AvmCore* core = world.core;
    const bool calmLoad = core->gc->isGreedy() && !world.stressesStartUp();
    if (calmLoad) core->gc->setGreedy(false);
    Toplevel* toplevel = world.toplevel;
    DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
    auto* codeContext = new (core->gc) CodeContext(domainEnv, core->defaultCompatibilityFlags);
    world.keep(Atom(codeContext));
    Quenvar::loadApiLibrary(toplevel, domainEnv->domain(), codeContext, apiVersion);
    auto* listenerCode = new (core->gc)
        CodeBuffer(abcblock::Listeners::record.abc, size_t(abcblock::Listeners::record.abcLength));
    BlockNatives noNatives(core, nullptr, &abcblock::Listeners::record, 0, 0);
    core->handleActionBlock(listenerCode, toplevel, domainEnv->domain(), codeContext, 0, &noNatives);
    ListenerLog::ofThisThread() = ListenerLog();
    if (calmLoad) core->gc->setGreedy(true);
}

// Messages carry the core's own templates, as with a debugger attached.
inline void useCoreMessageTemplates(BuiltinTestCore* host, AvmCore* core) {
    host->errorMessages = [core](int32_t errorId) {
        return core->findErrorText(errorId, ErrorMessageTable::entries(), ErrorMessageTable::kMessageCount,
                                   ErrorMessageTable::textsOf(0));
    };
}

// The test listeners of one world: `listener("a")` is the recorder's method `a`.
class Listeners {
public:
    explicit Listeners(WorkerWorld& world) : m_world(world) {
        m_recorder = world.construct(world.definition("Recorder", "test.events"));
        world.keep(m_recorder);
    }
    Atom listener(const char* name) { return m_world.keep(m_world.get(m_recorder, name)); }
    static std::vector<std::string>& calls() { return ListenerLog::ofThisThread().calls; }
    static std::vector<std::string>& types() { return ListenerLog::ofThisThread().types; }

private:
    WorkerWorld& m_world;
    Atom m_recorder = 0;
};

}  // namespace Quenvar
