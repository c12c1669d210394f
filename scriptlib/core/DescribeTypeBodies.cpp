// The compiled bodies of describeType: the description of describeTypeJSON written as
// XML, each element a copy of its template and each attribute set in the order of the
// description's fields. The core script runs before the XML class can be made, so each
// template is made from its literal on its first use and kept in its constant.

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/describetype/DescribeTypeClass.h"
#include "vm/builtins/xml/XMLClass.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

using namespace ::Quenvar;

namespace {

namespace slot = script21::global::slot;

// Turns the plain description object that describeTypeJSON returns into an XML tree. describeType
// writes the root and the value's own traits, then asks for a second description with the
// instance-traits flag and nests that as the factory element. describeTraits does the work for
// both and passes members on to describeParams, finish and describeMetadata, which append to the
// element they are given. Each entry point opens a method frame and builds a fresh Describer; what
// outlives the call is the set of templates in the global object's slots. The table pairs each of
// those slots with the markup it is made from.
struct Template {
    // Index of the slot in the global object, and the key by which element() finds the row.
    uint32_t slot;
    const char* literal;
};
// Every slot passed to element() needs a row here: without one the search leaves the template null
// and there is nothing to copy.
constexpr Template kTemplates[] = {
    {slot::quenvar_typeXml, "<type/>"},
    {slot::quenvar_factoryXml, "<factory/>"},
    {slot::quenvar_extendsXml, "<extendsClass/>"},
    {slot::quenvar_implementsXml, "<implementsInterface/>"},
    {slot::quenvar_constructorXml, "<constructor/>"},
    {slot::quenvar_constantXml, "<constant/>"},
    {slot::quenvar_variableXml, "<variable/>"},
    {slot::quenvar_accessorXml, "<accessor/>"},
    {slot::quenvar_methodXml, "<method/>"},
    {slot::quenvar_parameterXml, "<parameter/>"},
    {slot::quenvar_metadataXml, "<metadata/>"},
    {slot::quenvar_argXml, "<arg/>"},
};

// The reads and writes of one description walk.
class Describer {
public:
    // `global` is the global object of the core script, which holds the templates.
    Describer(MethodEnv* env, ScriptObject* global)
        : m_core(env->core()),
          m_toplevel(env->toplevel()),
          m_global(global),
          m_publicNamespace(m_core->findPublicNamespace()) {}

    // A copy of the template in `slot`, made from its literal when it does not exist yet.
    XMLObject* element(uint32_t slot) {
        Atom made = m_global->getSlotAtom(slot);
        // True on the first use of a slot; later calls skip the table search and the parse.
        if (isNullOrUndefinedAtom(made)) {
            for (const Template& t : kTemplates)
                if (t.slot == slot)
                    made = XMLClass::of(m_toplevel)->toXML(nameString(t.literal)->toAtom())->toAtom();
            // Stored before the copy is taken, so the next call for this slot finds the template.
            m_global->setSlotAtom(slot, made);
        }
        // Callers set attributes and append children on what they get, so it has to be a copy:
        // writes to the template itself would show up in every later element of that kind.
        return static_cast<XMLObject*>(atomObject(static_cast<XMLObject*>(atomObject(made))->copy()));
    }
    Atom field(Atom object, const char* name) {
        return m_toplevel->getPublicProperty(object, nameString(name));
    }
    void setAttribute(XMLObject* x, const char* name, Atom value) {
        // The last argument makes this an attribute name, so the value is written as an attribute
        // and not as a child element.
        x->putE4X(Multiname(m_publicNamespace, nameString(name), true), value);
    }
    // Fits where the attribute and the description's field share a name; where they differ, as
    // with the factory's type taken from "name", setAttribute is called directly.
    void copyAttribute(XMLObject* x, const char* name, Atom from) {
        setAttribute(x, name, field(from, name));
    }
    // The length of an array-like value; 0 for null and undefined.
    uint32_t lengthOf(Atom list) {
        // Lets callers loop over an absent list without a test of their own, and keeps "length"
        // from being read off null.
        if (isNullOrUndefinedAtom(list)) return 0;
        return uint32_t(m_core->toInt32(field(list, "length")));
    }
    // The list must be an object here; callers meet this by staying below lengthOf, which is 0 for
    // null.
    Atom at(Atom list, uint32_t index) { return atomObject(list)->getUintProperty(index); }

    void describeTraits(XMLObject* x, Atom o);
    void finish(XMLObject* x, Atom o);
    void describeMetadata(XMLObject* x, Atom a);
    void describeParams(XMLObject* x, Atom o);
    Atom describeType(Atom value, uint32_t flags);

private:
    ::Quenvar::String* nameString(const char* name) { return m_core->internStringLatin1(name); }

    // Must stay declared before m_publicNamespace: members are initialized in declaration order,
    // and the namespace is looked up through m_core.
    AvmCore* m_core;
    Toplevel* m_toplevel;
    ScriptObject* m_global;
    // The namespace of every attribute written, looked up once per walk.
    ::Quenvar::Namespace* m_publicNamespace;
};

// The order of the blocks is the order of the children: bases, interfaces, constructor, variables,
// accessors, methods, metadata. Each child is filled in before it is appended.
void Describer::describeTraits(XMLObject* x, Atom o) {
    const Atom bases = field(o, "bases");
    for (uint32_t i = 0, n = lengthOf(bases); i < n; ++i) {
        XMLObject* e = element(slot::quenvar_extendsXml);
        setAttribute(e, "type", at(bases, i));
        x->appendChild(e->toAtom());
    }
    const Atom interfaces = field(o, "interfaces");
    for (uint32_t i = 0, n = lengthOf(interfaces); i < n; ++i) {
        XMLObject* e = element(slot::quenvar_implementsXml);
        setAttribute(e, "type", at(interfaces, i));
        x->appendChild(e->toAtom());
    }
    const Atom constructor = field(o, "constructor");
    // The constructor field is itself the parameter list, while a method keeps its list under
    // "parameters". An empty list still gives a constructor element; null gives none.
    if (!isNullOrUndefinedAtom(constructor)) {
        XMLObject* e = element(slot::quenvar_constructorXml);
        describeParams(e, constructor);
        x->appendChild(e->toAtom());
    }
    const Atom variables = field(o, "variables");
    for (uint32_t i = 0, n = lengthOf(variables); i < n; ++i) {
        const Atom member = at(variables, i);
        // The access value picks the element's name and is not written as an attribute: "readonly"
        // gives a constant, anything else a variable.
        const bool readOnly = m_core->convertToString(field(member, "access"))->equalsLatin1("readonly");
        XMLObject* e = element(readOnly ? slot::quenvar_constantXml : slot::quenvar_variableXml);
        copyAttribute(e, "name", member);
        copyAttribute(e, "type", member);
        finish(e, member);
        x->appendChild(e->toAtom());
    }
    const Atom accessors = field(o, "accessors");
    for (uint32_t i = 0, n = lengthOf(accessors); i < n; ++i) {
        const Atom member = at(accessors, i);
        XMLObject* e = element(slot::quenvar_accessorXml);
        // An accessor has one element name whatever its access, so here access is written out.
        for (const char* name : {"name", "access", "type", "declaredBy"}) copyAttribute(e, name, member);
        finish(e, member);
        x->appendChild(e->toAtom());
    }
    const Atom methods = field(o, "methods");
    for (uint32_t i = 0, n = lengthOf(methods); i < n; ++i) {
        const Atom member = at(methods, i);
        XMLObject* e = element(slot::quenvar_methodXml);
        for (const char* name : {"name", "declaredBy", "returnType"}) copyAttribute(e, name, member);
        // Parameters go in before finish, so a method's parameter elements precede its metadata
        // elements.
        describeParams(e, field(member, "parameters"));
        finish(e, member);
        x->appendChild(e->toAtom());
    }
    // Metadata of the type itself, placed after all members; a null list adds nothing.
    describeMetadata(x, field(o, "metadata"));
}

void Describer::finish(XMLObject* x, Atom o) {
    const Atom uri = field(o, "uri");
    // Tested first so that a member without a uri gets no uri attribute at all.
    if (!isNullOrUndefinedAtom(uri)) setAttribute(x, "uri", uri);
    const Atom metadata = field(o, "metadata");
    if (!isNullOrUndefinedAtom(metadata)) describeMetadata(x, metadata);
}

void Describer::describeMetadata(XMLObject* x, Atom a) {
    for (uint32_t i = 0, n = lengthOf(a); i < n; ++i) {
        const Atom entry = at(a, i);
        XMLObject* m = element(slot::quenvar_metadataXml);
        copyAttribute(m, "name", entry);
        // The entry's "value" is a list of key and value pairs. An entry named "Event" with the
        // one pair name/change becomes a metadata element with name="Event" holding one arg with
        // key="name" and value="change".
        const Atom items = field(entry, "value");
        for (uint32_t k = 0, count = lengthOf(items); k < count; ++k) {
            XMLObject* arg = element(slot::quenvar_argXml);
            copyAttribute(arg, "key", at(items, k));
            copyAttribute(arg, "value", at(items, k));
            m->appendChild(arg->toAtom());
        }
        x->appendChild(m->toAtom());
    }
}

// Positions count from 1.
void Describer::describeParams(XMLObject* x, Atom o) {
    // A null list appends nothing, since lengthOf gives 0 for it.
    for (uint32_t i = 0, n = lengthOf(o); i < n; ++i) {
        const Atom parameter = at(o, i);
        XMLObject* p = element(slot::quenvar_parameterXml);
        setAttribute(p, "index", uintToAtom(i + 1));
        copyAttribute(p, "type", parameter);
        copyAttribute(p, "optional", parameter);
        x->appendChild(p->toAtom());
    }
}

Atom Describer::describeType(Atom value, uint32_t flags) {
    const Atom description = DescribeTypeClass::describeTypeJSON(m_global, value, flags);
    XMLObject* x = element(slot::quenvar_typeXml);
    // Stops a value without a description before any field is read from it.
    if (isNullOrUndefinedAtom(description)) m_toplevel->throwTypeError(ErrorId::NullObjectReference);
    copyAttribute(x, "name", description);
    const Atom traits = field(description, "traits");
    // Null stands in for the bases when there are no traits, so the length below is 0 and no base
    // attribute is written.
    const Atom bases = isNullOrUndefinedAtom(traits) ? kNullObjectAtom : field(traits, "bases");
    // The first base alone becomes the attribute; the whole list still follows as extendsClass
    // children. Bases A and B give base="A" and two such children.
    if (lengthOf(bases) > 0) setAttribute(x, "base", at(bases, 0));
    for (const char* name : {"isDynamic", "isFinal", "isStatic"}) copyAttribute(x, name, description);
    describeTraits(x, traits);
    // The flag is read from the core script's own constant, so that slot must already hold an
    // integer atom.
    const uint32_t useInstanceTraits =
        uint32_t(atomInteger(m_global->getSlotAtom(slot::quenvar_USE_ITRAITS)));
    // Asks about the same value again with the caller's flags kept and the instance-traits flag
    // added; a null answer means no factory element.
    const Atom factory = DescribeTypeClass::describeTypeJSON(m_global, value, flags | useInstanceTraits);
    if (!isNullOrUndefinedAtom(factory)) {
        XMLObject* f = element(slot::quenvar_factoryXml);
        setAttribute(f, "type", field(factory, "name"));
        describeTraits(f, field(factory, "traits"));
        x->appendChild(f->toAtom());
    }
    return x->toAtom();
}

// The element argument of the internal functions; null is the null-reference error.
XMLObject* elementArgument(MethodEnv* env, ScriptObject* x) {
    if (!x) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    // The cast does no check of its own, so the argument has to be an XML object.
    return static_cast<XMLObject*>(x);
}

}  // namespace

ScriptObject* script21_quenvar_describeType(ScriptObject* self, Atom p_value, uint32_t p_flags,
                                            MethodEnv* env) {
    // Opened before the Describer is used and closed by its destructor, so the frame covers the
    // whole walk.
    MethodFrameScope frame(env->core(), env);
    return atomObject(Describer(env, self).describeType(p_value, p_flags));
}

Atom script21_quenvar_internal_describeTraits(ScriptObject* self, ScriptObject* p_x, Atom p_o,
                                              MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    Describer(env, self).describeTraits(elementArgument(env, p_x), p_o);
    // The result of the walk is the change made to p_x, so there is nothing else to return.
    return kUndefinedAtom;
}

Atom script21_quenvar_internal_finish(ScriptObject* self, ScriptObject* p_x, Atom p_o, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    Describer(env, self).finish(elementArgument(env, p_x), p_o);
    return kUndefinedAtom;
}

Atom script21_quenvar_internal_describeMetadata(ScriptObject* self, ScriptObject* p_x, ScriptObject* p_a,
                                                MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // A null pointer becomes the null atom, which describeMetadata takes as an empty list.
    Describer(env, self).describeMetadata(elementArgument(env, p_x), p_a ? p_a->toAtom() : kNullObjectAtom);
    return kUndefinedAtom;
}

Atom script21_quenvar_internal_describeParams(ScriptObject* self, ScriptObject* p_x, Atom p_o,
                                              MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    Describer(env, self).describeParams(elementArgument(env, p_x), p_o);
    return kUndefinedAtom;
}

}  // namespace abcblock::Builtin::code
