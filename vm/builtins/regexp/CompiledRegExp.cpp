/*
 * Builds the engine by placement new in system memory and takes it down again in two steps.
 */
#include "vm/builtins/regexp/CompiledRegExp.h"

#include <new>

#include "base/memory/SystemAlloc.h"

namespace Quenvar {

CompiledRegExp* CompiledRegExp::create(Zunder::GC* gc) {
    return new (gc, Zunder::kGCZero) CompiledRegExp();
}

CompiledRegExp::CompiledRegExp()
    : m_engine(new (Zunder::systemAlloc(sizeof(Zunder::RegexEngine), 0)) Zunder::RegexEngine()) {}

CompiledRegExp::~CompiledRegExp() {
    // systemFree runs no destructor, so this call must come before it.
    m_engine->~RegexEngine();
    Zunder::systemFree(m_engine);
    m_engine = nullptr;
}

}  // namespace Quenvar
