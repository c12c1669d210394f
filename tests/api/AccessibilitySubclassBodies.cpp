// The body of the accessibility test's description subclass.

#include "ListenersCode.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Listeners::code {

using namespace ::Quenvar;

int32_t test_accessibility_AnchoredImplementation_instance_get_selectionAnchorIndex(ScriptObject*,
                                                                                    MethodEnv*) {
    return 3;
}

}  // namespace abcblock::Listeners::code
