#pragma once
// The file-promise tests' block (its promises written in script), loaded into a world's
// builtin domain at the latest API version, under the code context given.

#include "FilePromisesCode.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

inline void loadFilePromisesBlock(AvmCore* core, Toplevel* toplevel, CodeContext* codeContext) {
    DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
    const auto& record = abcblock::FilePromises::record;
    auto* code = new (core->gc) CodeBuffer(record.abc, size_t(record.abcLength));
    BlockNatives noNatives(core, nullptr, &record, 0, 0);
    core->handleActionBlock(code, toplevel, domainEnv->domain(), codeContext, core->getDefaultApiVersion(),
                            &noNatives);
}

}  // namespace Quenvar
