// The bodies of the clipboard tests' data handlers.

#include "ListenersCode.h"
#include "ListenersConstants.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Listeners::code {

using namespace ::Quenvar;

::Quenvar::String* test_clipboard_DataHandlers_instance_madeText(ScriptObject*, MethodEnv* env) {
    return bodies::poolString(env, strings::madeTextValue);
}

::Quenvar::String* test_clipboard_DataHandlers_instance_failing(ScriptObject*, MethodEnv* env) {
    env->toplevel()->throwError(ErrorId::InvalidParam);
}

Atom test_clipboard_DataHandlers_instance_madeObject(ScriptObject*, MethodEnv* env) {
    return bodies::newPlainObject(env->toplevel())->toAtom();
}

}  // namespace abcblock::Listeners::code
