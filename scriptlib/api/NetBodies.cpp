// The compiled bodies of the built classes of vantor.net: a request header stores its
// name and value as given.

#include "ApiCallsPackage.vantor.net.h"
#include "ApiScripts.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace URLRequestHeader = vantor_net_URLRequestHeader;

Atom vantor_net_URLRequestHeader_iinit(ScriptObject* self, ::Quenvar::String* p_name,
                                       ::Quenvar::String* p_value, MethodEnv* env) {
    URLRequestHeader::instance::storeSlotDefaults(self, env);
    URLRequestHeader::constructBase(self, env);
    URLRequestHeader::instance::set_name(self, p_name);
    URLRequestHeader::instance::set_value(self, p_value);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
