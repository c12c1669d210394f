// The compiled constructor of ProductManager: an event dispatcher of its own, then the
// native part, which keeps the shared flag.

#include "ApiCallsPackage.quarn.utils.h"
#include "api/utils/ProductManagerObjects.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom quarn_utils_ProductManager_iinit(ProductManagerObject* self, ::Quenvar::String* p_name, bool p_shared,
                                      MethodEnv* env) {
    quarn_utils_ProductManager::constructBase(self, nullptr, env);
    quarn_utils_ProductManager::instance::call_private_ctor(self, p_name, p_shared);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
