// The compiled body of FileFilter: its constructor stores the three texts through their
// setters.

#include "ApiCallsPackage.vantor.net.h"
#include "ApiScripts.h"
#include "api/net/file/FileFilterObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace FileFilter = vantor_net_FileFilter;

Atom vantor_net_FileFilter_iinit(FileFilterObject* self, String* p_description, String* p_extension,
                                 String* p_macType, MethodEnv* env) {
    FileFilter::constructBase(self, env);
    FileFilter::instance::call_set_description(self, p_description);
    FileFilter::instance::call_set_extension(self, p_extension);
    FileFilter::instance::call_set_macType(self, p_macType);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
