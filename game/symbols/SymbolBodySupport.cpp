// The name lookups the hand-written symbol classes make for the classes of other game
// blocks, which their records do not list.

#include "game/symbols/SymbolBodySupport.h"

#include "scriptlib/core/BodySupport.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace gamesymbols {

using namespace ::Quenvar;

Atom globalValue(MethodEnv* env, uint32_t name) {
    const Multiname multiname = bodies::poolName(env, name);
    Toplevel* toplevel = env->toplevel();
    const Atom global = env->findglobalproperty(env->scope()->getScope(0), &multiname);
    if (isNullOrUndefinedAtom(global))
        toplevel->throwReferenceError(ErrorId::VariableNotDefined, &multiname, nullptr);
    return toplevel->getproperty(global, &multiname, toplevel->toVTable(global));
}

Atom usableGlobal(MethodEnv* env, uint32_t name) {
    return usable(env, globalValue(env, name));
}

}  // namespace gamesymbols
