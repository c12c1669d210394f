// The compiled bodies of File: its constructor takes a URL or a native path, through
// the setter the text's form names.

#include "ApiCallsPackage.vantor.filesystem.h"
#include "ApiScripts.h"
#include "api/filesystem/FileObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace File = vantor_filesystem_File;

Atom vantor_filesystem_File_iinit(FileObject* self, String* p_path, MethodEnv* env) {
    File::constructBase(self, env);
    if (!p_path) return kUndefinedAtom;
    if (FileObject::isUrlText(p_path))
        File::instance::call_set_url(self, p_path);
    else
        File::instance::call_set_nativePath(self, p_path);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
