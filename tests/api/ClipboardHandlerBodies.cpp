// The bodies of the clipboard tests' data handlers.

#include "ListenersCode.h"
#include "ListenersConstants.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "scriptlib/core/BodySupport.h"
#include "tests/api/PasteDeadlineSeen.h"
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
    return nullptr;
}

Atom test_clipboard_DataHandlers_instance_madeObject(ScriptObject*, MethodEnv* env) {
    return bodies::newPlainObject(env->toplevel())->toAtom();
}

// Leaves one of three results in pasteDeadlineSeen: the player's deadline when the core is a
// player core, -2 when it is some other core, and the initial -1 when the handler never ran.
Atom test_clipboard_DataHandlers_instance_notePasteDeadline(ScriptObject*, Atom, MethodEnv* env) {
    // The cast is checked at run time because env->core() is not known here to be a player core; a
    // null result selects the -2 below.
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(env->core());
    ::Quenvar::pasteDeadlineSeen = playerCore ? playerCore->player()->pasteDeadline : -2;
    // The deadline travels through the global, so the script caller gets nothing to look at.
    return kUndefinedAtom;
}

}  // namespace abcblock::Listeners::code

namespace Quenvar {
// Starts at -1, a value distinct from the -2 the handler stores for a core without a player, so a
// test can tell the two apart.
int64_t pasteDeadlineSeen = -1;
}  // namespace Quenvar
