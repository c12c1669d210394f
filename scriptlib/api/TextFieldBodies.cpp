// The compiled bodies of TextField: the constructor runs its base; appending replaces
// the empty range at the end of the text, and the selected text is the part of `text`
// between the selection's two ends.

#include "ApiCallsPackage.vantor.text.h"
#include "api/text/TextFieldObject.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;
namespace TextField = vantor_text_TextField::instance;

Atom vantor_text_TextField_iinit(TextFieldObject* self, MethodEnv* env) {
    vantor_text_TextField::constructBase(self, env);
    return kUndefinedAtom;
}

// `text` is read once for each index.
Atom vantor_text_TextField_instance_appendText(TextFieldObject* self, String* p_newText, MethodEnv* /*env*/) {
    const int32_t begin = TextField::call_get_text(self)->length();
    const int32_t end = TextField::call_get_text(self)->length();
    TextField::call_replaceText(self, begin, end, p_newText);
    return kUndefinedAtom;
}

String* vantor_text_TextField_instance_get_selectedText(TextFieldObject* self, MethodEnv* /*env*/) {
    String* text = TextField::call_get_text(self);
    const int32_t begin = TextField::call_get_selectionBeginIndex(self);
    const int32_t end = TextField::call_get_selectionEndIndex(self);
    return text->substring(begin, end);
}

}  // namespace abcblock::Api::code
