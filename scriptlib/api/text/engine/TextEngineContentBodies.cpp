// The compiled bodies of the text-engine content elements. The constructors hand their
// arguments to the setters: the base takes the format, the event mirror and the
// rotation in this order (so a refused rotation leaves the format set and locked), then
// each kind its own. A graphic element gets a Sprite of its own to hold its graphic.
// ContentElement itself cannot be made, only its three kinds.

#include "ApiCallsPackage.vantor.text.engine.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/text/engine/TextEngineContent.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace ContentElementNames = vantor_text_engine_ContentElement;
namespace TextElementNames = vantor_text_engine_TextElement;
namespace GraphicElementNames = vantor_text_engine_GraphicElement;
namespace GroupElementNames = vantor_text_engine_GroupElement;

// Builds the content elements that a text block lays out, and finds an element's place in its
// group. Each kind's constructor first passes format, mirror and rotation down to the shared base
// constructor and only then sets what is its own, so an error in the base leaves the kind's own
// properties untouched. The base constructor also tells by the object's exact type whether the
// abstract class itself is being made.
Atom vantor_text_engine_ContentElement_iinit(ContentElementObject* self, ScriptObject* p_elementFormat,
                                             ScriptObject* p_eventMirror, String* p_textRotation,
                                             MethodEnv* env) {
    ContentElementNames::instance::storeSlotDefaults(self, env);
    ContentElementNames::constructBase(self, env);
    ClassClosure* base = blockClass(env->toplevel(), ClassBlock::Api, ContentElementNames::classIndex);
    // Compares the object's traits with those of ContentElement itself. A TextElement has traits
    // of its own and passes, while a direct instance matches and throws. The test precedes the
    // setters, so a refused object gets no format.
    if (base && self->traits() == base->ivtable()->traits())
        env->toplevel()->throwArgumentError(ErrorId::CannotInstantiate,
                                            env->core()->newStringLatin1("ContentElement"));
    self->set_elementFormat(p_elementFormat);
    self->set_eventMirror(p_eventMirror);
    self->set_textRotation(p_textRotation);
    return kUndefinedAtom;
}

Atom vantor_text_engine_TextElement_iinit(TextElementObject* self, String* p_text,
                                          ScriptObject* p_elementFormat, ScriptObject* p_eventMirror,
                                          String* p_textRotation, MethodEnv* env) {
    TextElementNames::constructBase(self, p_elementFormat, p_eventMirror, p_textRotation, env);
    // Comes after the base, so a refused format or rotation means that the text is never set.
    self->set_text(p_text);
    return kUndefinedAtom;
}

Atom vantor_text_engine_GroupElement_iinit(GroupElementObject* self, ScriptObject* p_elements,
                                           ScriptObject* p_elementFormat, ScriptObject* p_eventMirror,
                                           String* p_textRotation, MethodEnv* env) {
    GroupElementNames::constructBase(self, p_elementFormat, p_eventMirror, p_textRotation, env);
    // The elements are handed over last, once the group has its own format, mirror and rotation.
    self->setElements(p_elements);
    return kUndefinedAtom;
}

Atom vantor_text_engine_GraphicElement_iinit(GraphicElementObject* self, ScriptObject* p_graphic,
                                             double p_elementWidth, double p_elementHeight,
                                             ScriptObject* p_elementFormat, ScriptObject* p_eventMirror,
                                             String* p_textRotation, MethodEnv* env) {
    GraphicElementNames::constructBase(self, p_elementFormat, p_eventMirror, p_textRotation, env);
    // The holder must exist before set_graphic below, which needs somewhere to put the graphic.
    // Each element makes a new Sprite, so no two share one.
    self->setHolder(static_cast<ContainerObject*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, vantor_display_Sprite::classIndex, {})));
    // The size is set before the graphic, so it is already in place when the graphic arrives.
    self->set_elementWidth(p_elementWidth);
    self->set_elementHeight(p_elementHeight);
    self->set_graphic(p_graphic);
    return kUndefinedAtom;
}

int32_t vantor_text_engine_GroupElement_instance_getElementIndex(GroupElementObject* self,
                                                                 ContentElementObject* p_element,
                                                                 MethodEnv* /*env*/) {
    // A linear search by identity that returns the first match: in a group of A, B and C, asking
    // for C gives 2. An empty group or an element found nowhere in it gives -1. Only direct
    // members are looked at, not those of nested groups.
    for (int32_t i = 0; i < self->get_elementCount(); ++i)
        if (self->getElementAt(i) == p_element) return i;
    return -1;
}

}  // namespace abcblock::Api::code
