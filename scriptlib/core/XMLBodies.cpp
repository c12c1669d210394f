// The compiled bodies of XML, XMLList and QName: the script that makes the three
// classes, their class initializers (the settings functions of XML and the prototype
// functions, which accept only a receiver of their class), the settings methods and
// the few script methods.

#include "BuiltinCalls.h"
#include "builtins/objects/ObjectClass.h"
#include "builtins/xml/QNameClass.h"
#include "builtins/xml/QNameObject.h"
#include "builtins/xml/XMLClass.h"
#include "builtins/xml/XMLListClass.h"
#include "builtins/xml/XMLListObject.h"
#include "builtins/xml/XMLObject.h"
#include "abc/VTable.h"
#include "core/AvmCore.h"
#include "core/BodySupport.h"
#include "core/ErrorId.h"
#include "core/Multiname.h"
#include "core/String.h"
#include "exec/AotSupport.h"
#include "methods/MethodEnv.h"
#include "runtime/ClassClosure.h"
#include "runtime/MethodFrame.h"
#include "runtime/ScriptObject.h"
#include "runtime/Toplevel.h"

namespace abcblock::Builtin::code {

using namespace ::Quenvar;

namespace {

bool isPrototypeOf(MethodEnv* env, int classId, Atom receiver) {
    ScriptObject* prototype = env->toplevel()->builtinPrototype(classId);
    return prototype && receiver == prototype->toAtom();
}

// TypeError 1034 for a receiver that is not of the class.
[[noreturn]] void throwNotOfClass(MethodEnv* env, int classId, Atom receiver) {
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = env->core();
    Traits* type = toplevel->builtinClass(classId)->asClassClosure()->ivtable()->traits();
    toplevel->throwTypeError(ErrorId::TypeCoercionFailed, core->atomToErrorString(receiver),
                             core->traitsToErrorString(type));
}

XMLObject* xmlReceiver(MethodEnv* env, Atom self) {
    if (ScriptObject* xml = env->core()->asXML(self)) return static_cast<XMLObject*>(xml);
    throwNotOfClass(env, XMLClass::kClassId, self);
}

XMLListObject* xmlListReceiver(MethodEnv* env, Atom self) {
    if (ScriptObject* list = env->core()->asXMLList(self)) return static_cast<XMLListObject*>(list);
    throwNotOfClass(env, XMLListClass::kClassId, self);
}

// Object's hasOwnProperty or propertyIsEnumerable applied to a prototype object.
Atom objectMethodOnPrototype(MethodEnv* env, Atom prototype, Atom name, bool ownProperty) {
    auto* objects = static_cast<ObjectClass*>(env->toplevel()->objectClass());
    ::Quenvar::String* text = env->core()->internString(env->core()->convertToString(name));
    return boolToAtom(ownProperty ? objects->_hasOwnProperty(prototype, text)
                                  : objects->_propertyIsEnumerable(prototype, text));
}

Multiname publicNameOf(MethodEnv* env, uint32_t string) {
    return Multiname(env->core()->publicNamespaces, bodies::poolString(env, string));
}

ScriptObject* newPlainObject(Toplevel* toplevel) {
    return static_cast<ObjectClass*>(toplevel->objectClass())->construct();
}

struct BooleanSetting {
    uint32_t name;  // a string of the block
    uint8_t flag;
};
constexpr BooleanSetting kBooleanSettings[] = {
    {strings::ignoreComments, E4XSettings::kIgnoreComments},
    {strings::ignoreProcessingInstructions, E4XSettings::kIgnoreProcessingInstructions},
    {strings::ignoreWhitespace, E4XSettings::kIgnoreWhitespace},
    {strings::prettyPrinting, E4XSettings::kPrettyPrinting},
};

// A new Object holding the four Boolean settings and prettyIndent, in that order.
Atom settingsObject(MethodEnv* env, const E4XSettings& settings) {
    Toplevel* toplevel = env->toplevel();
    ScriptObject* made = newPlainObject(toplevel);
    for (const BooleanSetting& setting : kBooleanSettings)
        toplevel->setPublicProperty(made->toAtom(), bodies::poolString(env, setting.name),
                                    boolToAtom(settings.flags & setting.flag));
    toplevel->setPublicProperty(made->toAtom(), bodies::poolString(env, strings::prettyIndent),
                                intToAtom(settings.prettyIndent));
    return made->toAtom();
}

// Makes class `classIndex` over Object with the global object and Object on its scope.
ScriptObject* newClassOverObject(ScriptObject* global, MethodEnv* env, uint32_t classIndex) {
    ScriptObject* objectClass = env->toplevel()->objectClass();
    Atom scopes[2] = {global->toAtom(), objectClass->toAtom()};
    Traits* types[2] = {global->vtable()->traits(), objectClass->vtable()->traits()};
    return atomObject(aotNewClass(env, classIndex, objectClass->toAtom(), types, 0, 2, scopes));
}

// Object.prototype.valueOf becomes the prototype's valueOf, when Object.prototype exists.
void shareObjectValueOf(MethodEnv* env, ClassClosure* classObject) {
    Toplevel* toplevel = env->toplevel();
    ScriptObject* objectPrototype = toplevel->objectPrototype();
    if (!objectPrototype) return;
    ::Quenvar::String* valueOf = bodies::poolString(env, strings::valueOf);
    const Atom function = toplevel->getPublicProperty(objectPrototype->toAtom(), valueOf);
    toplevel->setPublicProperty(bodies::prototypeOf(env, classObject)->toAtom(), valueOf, function);
}

}  // namespace

// XML, XMLList and QName are made in this order, each over Object.
Atom script7_init(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    script7::global::storeSlotDefaults(self, env);
    script7::global::set_XML(self, newClassOverObject(self, env, XML::classIndex));
    script7::global::set_XMLList(self, newClassOverObject(self, env, XMLList::classIndex));
    script7::global::set_QName(self, newClassOverObject(self, env, QName::classIndex));
    return kUndefinedAtom;
}

// ----- XML

Atom XML_cinit(XMLClass* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XML::statics::storeSlotDefaults(self, env);
    Toplevel* toplevel = env->toplevel();
    for (auto [name, method] : {std::pair{strings::settings, XML::closure::cinit_settings},
                                {strings::setSettings, XML::closure::cinit_setSettings},
                                {strings::defaultSettings, XML::closure::cinit_defaultSettings}})
        toplevel->setPublicProperty(self->toAtom(), bodies::poolString(env, name),
                                    bodies::newClosure(env, method, self->toAtom()));
    shareObjectValueOf(env, self);
    bodies::installPrototypeFunctions(env, self, {
         {strings::hasOwnProperty, XML::closure::cinit_hasOwnProperty},
         {strings::propertyIsEnumerable, XML::closure::cinit_propertyIsEnumerable},
         {strings::toString, XML::closure::cinit_toString},
         {strings::addNamespace, XML::closure::cinit_addNamespace},
         {strings::appendChild, XML::closure::cinit_appendChild},
         {strings::attribute, XML::closure::cinit_attribute},
         {strings::attributes, XML::closure::cinit_attributes},
         {strings::child, XML::closure::cinit_child},
         {strings::childIndex, XML::closure::cinit_childIndex},
         {strings::children, XML::closure::cinit_children},
         {strings::comments, XML::closure::cinit_comments},
         {strings::contains, XML::closure::cinit_contains},
         {strings::copy, XML::closure::cinit_copy},
         {strings::descendants, XML::closure::cinit_descendants},
         {strings::elements, XML::closure::cinit_elements},
         {strings::hasComplexContent, XML::closure::cinit_hasComplexContent},
         {strings::hasSimpleContent, XML::closure::cinit_hasSimpleContent},
         {strings::inScopeNamespaces, XML::closure::cinit_inScopeNamespaces},
         {strings::insertChildAfter, XML::closure::cinit_insertChildAfter},
         {strings::insertChildBefore, XML::closure::cinit_insertChildBefore},
         {strings::length, XML::closure::cinit_length},
         {strings::localName, XML::closure::cinit_localName},
         {strings::name, XML::closure::cinit_name},
         {strings::namespace_, XML::closure::cinit_namespace},
         {strings::namespaceDeclarations, XML::closure::cinit_namespaceDeclarations},
         {strings::nodeKind, XML::closure::cinit_nodeKind},
         {strings::normalize, XML::closure::cinit_normalize},
         {strings::parent, XML::closure::cinit_parent},
         {strings::processingInstructions, XML::closure::cinit_processingInstructions},
         {strings::prependChild, XML::closure::cinit_prependChild},
         {strings::removeNamespace, XML::closure::cinit_removeNamespace},
         {strings::replace, XML::closure::cinit_replace},
         {strings::setChildren, XML::closure::cinit_setChildren},
         {strings::setLocalName, XML::closure::cinit_setLocalName},
         {strings::setName, XML::closure::cinit_setName},
         {strings::setNamespace, XML::closure::cinit_setNamespace},
         {strings::text, XML::closure::cinit_text},
         {strings::toXMLString, XML::closure::cinit_toXMLString},
         {strings::toJSON, XML::closure::cinit_toJSON}    });
    return kUndefinedAtom;
}

Atom XML_closure_cinit_settings(Atom /*self*/, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return XML::statics::call_AS3_settings(XMLClass::of(env->toplevel()));
}

Atom XML_closure_cinit_setSettings(Atom /*self*/, Atom p_o, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XML::statics::call_AS3_setSettings(XMLClass::of(env->toplevel()), p_o == kUndefinedAtom ? kNullObjectAtom : p_o);
    return kUndefinedAtom;
}

Atom XML_closure_cinit_defaultSettings(Atom /*self*/, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return XML::statics::call_AS3_defaultSettings(XMLClass::of(env->toplevel()));
}

Atom XML_statics_AS3_settings(XMLClass* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return settingsObject(env, self->settings());
}

// Without an object every setting takes its default; otherwise each setting the object
// has with a value of the setting's type is taken, in order, and the rest stay.
Atom XML_statics_AS3_setSettings(XMLClass* self, Atom p_o, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    if (isNullOrUndefinedAtom(p_o)) {
        self->settings() = E4XSettings();
        return kUndefinedAtom;
    }
    Toplevel* toplevel = env->toplevel();
    auto has = [&](uint32_t name) {
        return toplevel->in(bodies::poolString(env, name)->toAtom(), p_o) == kTrueAtom;
    };
    for (const BooleanSetting& setting : kBooleanSettings) {
        if (!has(setting.name)) continue;
        const Atom value = toplevel->getPublicProperty(p_o, bodies::poolString(env, setting.name));
        if (isBooleanAtom(value)) self->settings().set(setting.flag, atomBoolean(value));
    }
    if (has(strings::prettyIndent)) {
        const Atom value = toplevel->getPublicProperty(p_o, bodies::poolString(env, strings::prettyIndent));
        if (isNumberAtom(value)) self->settings().prettyIndent = env->core()->toInt32(value);
    }
    return kUndefinedAtom;
}

Atom XML_statics_AS3_defaultSettings(XMLClass* /*self*/, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return settingsObject(env, E4XSettings());
}

Atom XML_instance_AS3_length(XMLObject* /*self*/, MethodEnv* /*env*/) { return intToAtom(1); }

// One argument or more (the arguments array counts them) looks a prefix up.
Atom XML_instance_AS3_namespace(XMLObject* self, Atom p_prefix, const Atom* /*arguments*/, uint32_t argumentCount,
                                MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    const int32_t count = argumentCount > 0 ? 1 : 0;
    return XML::instance::call_AS3_namespace_(self, count ? p_prefix : kNullObjectAtom, count);
}

// The public toJSON of the receiver, normally the prototype function.
Atom XML_instance_AS3_toJSON(XMLObject* self, ::Quenvar::String* p_k, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    const Multiname name = publicNameOf(env, strings::toJSON);
    Atom argv[2] = {self->toAtom(), p_k ? p_k->toAtom() : kNullObjectAtom};
    return env->toplevel()->callproperty(self->toAtom(), &name, 1, argv, self->vtable());
}

Atom XML_instance_AS3_valueOf(XMLObject* self, MethodEnv* /*env*/) { return self->toAtom(); }

// The construction itself is the class object's construct.
Atom XML_iinit(XMLObject* self, Atom /*p_value*/, MethodEnv* env) {
    XML::constructBase(self, env);
    return kUndefinedAtom;
}

// ----- XMLList

Atom XMLList_cinit(XMLListClass* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLList::statics::storeSlotDefaults(self, env);
    shareObjectValueOf(env, self);
    bodies::installPrototypeFunctions(env, self, {
         {strings::hasOwnProperty, XMLList::closure::cinit_hasOwnProperty},
         {strings::propertyIsEnumerable, XMLList::closure::cinit_propertyIsEnumerable},
         {strings::toString, XMLList::closure::cinit_toString},
         {strings::addNamespace, XMLList::closure::cinit_addNamespace},
         {strings::appendChild, XMLList::closure::cinit_appendChild},
         {strings::attribute, XMLList::closure::cinit_attribute},
         {strings::attributes, XMLList::closure::cinit_attributes},
         {strings::child, XMLList::closure::cinit_child},
         {strings::childIndex, XMLList::closure::cinit_childIndex},
         {strings::children, XMLList::closure::cinit_children},
         {strings::comments, XMLList::closure::cinit_comments},
         {strings::contains, XMLList::closure::cinit_contains},
         {strings::copy, XMLList::closure::cinit_copy},
         {strings::descendants, XMLList::closure::cinit_descendants},
         {strings::elements, XMLList::closure::cinit_elements},
         {strings::hasComplexContent, XMLList::closure::cinit_hasComplexContent},
         {strings::hasSimpleContent, XMLList::closure::cinit_hasSimpleContent},
         {strings::inScopeNamespaces, XMLList::closure::cinit_inScopeNamespaces},
         {strings::insertChildAfter, XMLList::closure::cinit_insertChildAfter},
         {strings::insertChildBefore, XMLList::closure::cinit_insertChildBefore},
         {strings::length, XMLList::closure::cinit_length},
         {strings::localName, XMLList::closure::cinit_localName},
         {strings::name, XMLList::closure::cinit_name},
         {strings::namespace_, XMLList::closure::cinit_namespace},
         {strings::namespaceDeclarations, XMLList::closure::cinit_namespaceDeclarations},
         {strings::nodeKind, XMLList::closure::cinit_nodeKind},
         {strings::normalize, XMLList::closure::cinit_normalize},
         {strings::parent, XMLList::closure::cinit_parent},
         {strings::processingInstructions, XMLList::closure::cinit_processingInstructions},
         {strings::prependChild, XMLList::closure::cinit_prependChild},
         {strings::removeNamespace, XMLList::closure::cinit_removeNamespace},
         {strings::replace, XMLList::closure::cinit_replace},
         {strings::setChildren, XMLList::closure::cinit_setChildren},
         {strings::setLocalName, XMLList::closure::cinit_setLocalName},
         {strings::setName, XMLList::closure::cinit_setName},
         {strings::setNamespace, XMLList::closure::cinit_setNamespace},
         {strings::text, XMLList::closure::cinit_text},
         {strings::toXMLString, XMLList::closure::cinit_toXMLString},
         {strings::toJSON, XMLList::closure::cinit_toJSON}    });
    return kUndefinedAtom;
}

Atom XMLList_instance_AS3_valueOf(XMLListObject* self, MethodEnv* /*env*/) { return self->toAtom(); }

Atom XMLList_instance_AS3_namespace(XMLListObject* self, Atom p_prefix, const Atom* /*arguments*/,
                                    uint32_t argumentCount, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    const int32_t count = argumentCount > 0 ? 1 : 0;
    return XMLList::instance::call_AS3_namespace_(self, count ? p_prefix : kNullObjectAtom, count);
}

Atom XMLList_instance_AS3_toJSON(XMLListObject* self, ::Quenvar::String* p_k, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    const Multiname name = publicNameOf(env, strings::toJSON);
    Atom argv[2] = {self->toAtom(), p_k ? p_k->toAtom() : kNullObjectAtom};
    return env->toplevel()->callproperty(self->toAtom(), &name, 1, argv, self->vtable());
}

Atom XMLList_iinit(XMLListObject* self, Atom /*p_value*/, MethodEnv* env) {
    XMLList::constructBase(self, env);
    return kUndefinedAtom;
}

// ----- QName

Atom QName_cinit(QNameClass* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    QName::statics::storeSlotDefaults(self, env);
    bodies::installPrototypeFunctions(env, self, {{strings::toString, QName::closure::cinit_toString}});
    return kUndefinedAtom;
}

Atom QName_closure_cinit_toString(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    if (isPrototypeOf(env, QNameClass::kClassId, self)) return env->core()->emptyString->toAtom();
    ScriptObject* qname = env->core()->asQName(self);
    if (!qname)
        env->toplevel()->throwTypeError(ErrorId::IncompatibleObject,
                                        env->core()->internConstantStringLatin1("QName.prototype.toString"));
    return QName::instance::call_AS3_toString(static_cast<QNameObject*>(qname))->toAtom();
}

QNameObject* QName_instance_AS3_valueOf(QNameObject* self, MethodEnv* /*env*/) { return self; }

// The local name alone in the namespace with the empty URI; "*::" before it for any
// namespace; else the URI without its version mark, "::" and the local name.
::Quenvar::String* QName_instance_AS3_toString(QNameObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    AvmCore* core = env->core();
    ::Quenvar::String* local = QName::instance::call_get_localName(self);
    const Atom uri = QName::instance::call_get_uri(self);
    if (isNullAtom(uri)) return core->concatStrings(core->internConstantStringLatin1("*::"), local);
    ::Quenvar::String* text = core->convertToString(uri);
    if (text->isEmpty()) return local;
    const char16_t last = text->charAt(text->length() - 1);
    if (last >= 0xE000 && last <= 0xF8FF) text = text->substring(0, text->length() - 1);
    if (text->isEmpty()) return local;
    return core->concatStrings(core->concatStrings(text, core->internConstantStringLatin1("::")), local);
}

Atom QName_iinit(QNameObject* self, Atom /*p_namespace*/, Atom /*p_name*/, MethodEnv* env) {
    QName::constructBase(self, env);
    return kUndefinedAtom;
}

// ----- the prototype functions, each forwarding to the AS3 method of its name

Atom XML_closure_cinit_hasOwnProperty(Atom self, Atom p_V, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    if (isPrototypeOf(env, XMLClass::kClassId, self)) return objectMethodOnPrototype(env, self, p_V, true);
    XMLObject* self_ = xmlReceiver(env, self);
    return boolToAtom(XML::instance::call_AS3_hasOwnProperty(self_, p_V));
}

Atom XML_closure_cinit_propertyIsEnumerable(Atom self, Atom p_V, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    if (isPrototypeOf(env, XMLClass::kClassId, self)) return objectMethodOnPrototype(env, self, p_V, false);
    XMLObject* self_ = xmlReceiver(env, self);
    return boolToAtom(XML::instance::call_AS3_propertyIsEnumerable(self_, p_V));
}

Atom XML_closure_cinit_toString(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    if (isPrototypeOf(env, XMLClass::kClassId, self)) return env->core()->emptyString->toAtom();
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_toString(self_);
}

Atom XML_closure_cinit_addNamespace(Atom self, Atom p_ns, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_addNamespace(self_, p_ns);
}

Atom XML_closure_cinit_appendChild(Atom self, Atom p_child, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_appendChild(self_, p_child);
}

Atom XML_closure_cinit_attribute(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_attribute(self_, p_name);
}

Atom XML_closure_cinit_attributes(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_attributes(self_);
}

Atom XML_closure_cinit_child(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_child(self_, p_name);
}

Atom XML_closure_cinit_childIndex(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_childIndex(self_);
}

Atom XML_closure_cinit_children(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_children(self_);
}

Atom XML_closure_cinit_comments(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_comments(self_);
}

Atom XML_closure_cinit_contains(Atom self, Atom p_value, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_contains(self_, p_value);
}

Atom XML_closure_cinit_copy(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_copy(self_);
}

Atom XML_closure_cinit_descendants(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_descendants(self_, p_name);
}

Atom XML_closure_cinit_elements(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_elements(self_, p_name);
}

Atom XML_closure_cinit_hasComplexContent(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_hasComplexContent(self_);
}

Atom XML_closure_cinit_hasSimpleContent(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_hasSimpleContent(self_);
}

Atom XML_closure_cinit_inScopeNamespaces(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_inScopeNamespaces(self_);
}

Atom XML_closure_cinit_insertChildAfter(Atom self, Atom p_child1, Atom p_child2, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_insertChildAfter(self_, p_child1, p_child2);
}

Atom XML_closure_cinit_insertChildBefore(Atom self, Atom p_child1, Atom p_child2, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_insertChildBefore(self_, p_child1, p_child2);
}

Atom XML_closure_cinit_length(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_length(self_);
}

Atom XML_closure_cinit_localName(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_localName(self_);
}

Atom XML_closure_cinit_name(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_name(self_);
}

Atom XML_closure_cinit_namespaceDeclarations(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_namespaceDeclarations(self_);
}

Atom XML_closure_cinit_nodeKind(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_nodeKind(self_);
}

Atom XML_closure_cinit_normalize(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_normalize(self_);
}

Atom XML_closure_cinit_parent(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_parent(self_);
}

Atom XML_closure_cinit_processingInstructions(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_processingInstructions(self_, p_name);
}

Atom XML_closure_cinit_prependChild(Atom self, Atom p_value, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_prependChild(self_, p_value);
}

Atom XML_closure_cinit_removeNamespace(Atom self, Atom p_ns, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_removeNamespace(self_, p_ns);
}

Atom XML_closure_cinit_replace(Atom self, Atom p_propertyName, Atom p_value, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_replace(self_, p_propertyName, p_value);
}

Atom XML_closure_cinit_setChildren(Atom self, Atom p_value, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_setChildren(self_, p_value);
}

Atom XML_closure_cinit_setLocalName(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_setLocalName(self_, p_name);
}

Atom XML_closure_cinit_setName(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_setName(self_, p_name);
}

Atom XML_closure_cinit_setNamespace(Atom self, Atom p_ns, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_setNamespace(self_, p_ns);
}

Atom XML_closure_cinit_text(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_text(self_);
}

Atom XML_closure_cinit_toXMLString(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    return XML::instance::call_AS3_toXMLString(self_);
}

// What the AS3 method does with the arguments as they came: one argument or more is a
// prefix to look up, none the namespace of the name.
Atom XML_closure_cinit_namespace(Atom self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLObject* self_ = xmlReceiver(env, self);
    const int32_t count = restCount > 0 ? 1 : 0;
    return XML::instance::call_AS3_namespace_(self_, count ? rest[0] : kNullObjectAtom, count);
}

Atom XML_closure_cinit_toJSON(Atom /*self*/, ::Quenvar::String* /*p_k*/, MethodEnv* env) {
    return env->core()->internConstantStringLatin1("XML")->toAtom();
}

Atom XMLList_closure_cinit_hasOwnProperty(Atom self, Atom p_V, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    if (isPrototypeOf(env, XMLListClass::kClassId, self)) return objectMethodOnPrototype(env, self, p_V, true);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return boolToAtom(XMLList::instance::call_AS3_hasOwnProperty(self_, p_V));
}

Atom XMLList_closure_cinit_propertyIsEnumerable(Atom self, Atom p_V, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    if (isPrototypeOf(env, XMLListClass::kClassId, self)) return objectMethodOnPrototype(env, self, p_V, false);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return boolToAtom(XMLList::instance::call_AS3_propertyIsEnumerable(self_, p_V));
}

Atom XMLList_closure_cinit_toString(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    if (isPrototypeOf(env, XMLListClass::kClassId, self)) return env->core()->emptyString->toAtom();
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_toString(self_);
}

Atom XMLList_closure_cinit_addNamespace(Atom self, Atom p_ns, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_addNamespace(self_, p_ns);
}

Atom XMLList_closure_cinit_appendChild(Atom self, Atom p_child, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_appendChild(self_, p_child);
}

Atom XMLList_closure_cinit_attribute(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_attribute(self_, p_name);
}

Atom XMLList_closure_cinit_attributes(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_attributes(self_);
}

Atom XMLList_closure_cinit_child(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_child(self_, p_name);
}

Atom XMLList_closure_cinit_childIndex(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_childIndex(self_);
}

Atom XMLList_closure_cinit_children(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_children(self_);
}

Atom XMLList_closure_cinit_comments(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_comments(self_);
}

Atom XMLList_closure_cinit_contains(Atom self, Atom p_value, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_contains(self_, p_value);
}

Atom XMLList_closure_cinit_copy(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_copy(self_);
}

Atom XMLList_closure_cinit_descendants(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_descendants(self_, p_name);
}

Atom XMLList_closure_cinit_elements(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_elements(self_, p_name);
}

Atom XMLList_closure_cinit_hasComplexContent(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_hasComplexContent(self_);
}

Atom XMLList_closure_cinit_hasSimpleContent(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_hasSimpleContent(self_);
}

Atom XMLList_closure_cinit_inScopeNamespaces(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_inScopeNamespaces(self_);
}

Atom XMLList_closure_cinit_insertChildAfter(Atom self, Atom p_child1, Atom p_child2, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_insertChildAfter(self_, p_child1, p_child2);
}

Atom XMLList_closure_cinit_insertChildBefore(Atom self, Atom p_child1, Atom p_child2, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_insertChildBefore(self_, p_child1, p_child2);
}

Atom XMLList_closure_cinit_length(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_length(self_);
}

Atom XMLList_closure_cinit_localName(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_localName(self_);
}

Atom XMLList_closure_cinit_name(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_name(self_);
}

Atom XMLList_closure_cinit_namespaceDeclarations(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_namespaceDeclarations(self_);
}

Atom XMLList_closure_cinit_nodeKind(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_nodeKind(self_);
}

Atom XMLList_closure_cinit_normalize(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_normalize(self_);
}

Atom XMLList_closure_cinit_parent(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_parent(self_);
}

Atom XMLList_closure_cinit_processingInstructions(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_processingInstructions(self_, p_name);
}

Atom XMLList_closure_cinit_prependChild(Atom self, Atom p_value, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_prependChild(self_, p_value);
}

Atom XMLList_closure_cinit_removeNamespace(Atom self, Atom p_ns, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_removeNamespace(self_, p_ns);
}

Atom XMLList_closure_cinit_replace(Atom self, Atom p_propertyName, Atom p_value, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_replace(self_, p_propertyName, p_value);
}

Atom XMLList_closure_cinit_setChildren(Atom self, Atom p_value, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_setChildren(self_, p_value);
}

Atom XMLList_closure_cinit_setLocalName(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_setLocalName(self_, p_name);
}

Atom XMLList_closure_cinit_setName(Atom self, Atom p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_setName(self_, p_name);
}

Atom XMLList_closure_cinit_setNamespace(Atom self, Atom p_ns, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_setNamespace(self_, p_ns);
}

Atom XMLList_closure_cinit_text(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_text(self_);
}

Atom XMLList_closure_cinit_toXMLString(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    return XMLList::instance::call_AS3_toXMLString(self_);
}

// What the AS3 method does with the arguments as they came: one argument or more is a
// prefix to look up, none the namespace of the name.
Atom XMLList_closure_cinit_namespace(Atom self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLListObject* self_ = xmlListReceiver(env, self);
    const int32_t count = restCount > 0 ? 1 : 0;
    return XMLList::instance::call_AS3_namespace_(self_, count ? rest[0] : kNullObjectAtom, count);
}

Atom XMLList_closure_cinit_toJSON(Atom /*self*/, ::Quenvar::String* /*p_k*/, MethodEnv* env) {
    return env->core()->internConstantStringLatin1("XMLList")->toAtom();
}

}  // namespace abcblock::Builtin::code
