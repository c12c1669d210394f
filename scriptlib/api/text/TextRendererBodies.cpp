// The compiled body of TextRenderer: its constructor runs its base; the class's
// switches are all static natives.

#include "ApiCallsPackage.vantor.text.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom vantor_text_TextRenderer_iinit(ScriptObject* self, MethodEnv* env) {
    vantor_text_TextRenderer::constructBase(self, env);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
