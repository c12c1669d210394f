// The compiled bodies of XML, XMLList and QName: the script that makes the three
// classes, their class initializers (the settings functions of XML and the prototype
// functions, which accept only a receiver of their class), the settings methods and
// the few script methods.

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/builtins/xml/QNameClass.h"
#include "vm/builtins/xml/QNameObject.h"
#include "vm/builtins/xml/XMLClass.h"
#include "vm/builtins/xml/XMLListClass.h"
#include "vm/builtins/xml/XMLListObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/RuntimeOperations.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

using namespace ::Quenvar;

namespace {

// The instance type of builtin class `classId`.
Traits* builtinTypeOf(MethodEnv* env, int classId) {
    // The path goes from the class object through the vtable of its instances to the instance
    // traits. Those traits are what a failed coercion has to report; the class object's own traits
    // would describe the class, not a value of it.
    return env->toplevel()->builtinClass(classId)->asClassClosure()->ivtable()->traits();
}

// The receiver as an instance of the class; TypeError 1034 for any other value.
template <class Instance>
Instance* receiverOf(MethodEnv* env, Atom self);

// One call both tests and unwraps: asXML answers null for an atom that is not XML, so the
// static_cast only sees a value already known to be XML. Nothing follows throwCoerceError because
// it does not return. The forwarding functions evaluate receiverOf as an argument of the AS3 call,
// so with a wrong receiver the AS3 method is never entered.
template <>
XMLObject* receiverOf<XMLObject>(MethodEnv* env, Atom self) {
    if (ScriptObject* xml = env->core()->asXML(self)) return static_cast<XMLObject*>(xml);
    throwCoerceError(env, self, builtinTypeOf(env, XMLClass::kClassId));
}

// Works as the XML version does, with asXMLList as the test. The general template is declared
// without a body, so a further class that wants receiverOf needs a specialization of its own,
// placed before the first use.
template <>
XMLListObject* receiverOf<XMLListObject>(MethodEnv* env, Atom self) {
    if (ScriptObject* list = env->core()->asXMLList(self)) return static_cast<XMLListObject*>(list);
    throwCoerceError(env, self, builtinTypeOf(env, XMLListClass::kClassId));
}

// Object's hasOwnProperty or propertyIsEnumerable applied to a prototype object.
Atom objectMethodOnPrototype(MethodEnv* env, Atom prototype, Atom name, bool ownProperty) {
    // Any name is accepted, because it is first turned into a string and interned: the number 5
    // asks for "5", and undefined asks for "undefined". The conversion can run script when the
    // name is an object, so it may throw before the question is put to Object.
    auto* objects = static_cast<ObjectClass*>(env->toplevel()->objectClass());
    ::Quenvar::String* text = env->core()->internString(env->core()->convertToString(name));
    // ownProperty picks the question: true asks whether the prototype itself has the property,
    // false whether that property is enumerable. The E4X_OBJECT_QUESTION lines pass this value as
    // their last argument, so it must match the function name given beside it.
    return boolToAtom(ownProperty ? objects->_hasOwnProperty(prototype, text)
                                  : objects->_propertyIsEnumerable(prototype, text));
}

// Builds a name in the public namespaces from a string of the block. The AS3 toJSON bodies look it
// up on their receiver, which is how a call to the AS3 method arrives at the public property
// rather than at itself.
Multiname publicNameOf(MethodEnv* env, uint32_t string) {
    return Multiname(env->core()->publicNamespaces, bodies::poolString(env, string));
}

// Ties the script name of a setting to its bit in E4XSettings, so that reading and writing the
// settings share one table and cannot disagree about which name means which bit.
struct BooleanSetting {
    uint32_t name;  // a string of the block
    uint8_t flag;
};
// settingsObject and setSettings both walk this table from top to bottom, so its order is also the
// order in which script sees the properties set and read. A new Boolean setting needs one row
// here; prettyIndent is missing because it is an integer and both users handle it after the loop.
constexpr BooleanSetting kBooleanSettings[] = {
    {strings::ignoreComments, E4XSettings::kIgnoreComments},
    {strings::ignoreProcessingInstructions, E4XSettings::kIgnoreProcessingInstructions},
    {strings::ignoreWhitespace, E4XSettings::kIgnoreWhitespace},
    {strings::prettyPrinting, E4XSettings::kPrettyPrinting},
};

// A new Object holding the four Boolean settings and prettyIndent, in that order.
Atom settingsObject(MethodEnv* env, const E4XSettings& settings) {
    // The result is a snapshot. Script may change the object freely without touching the settings
    // of the class; the changes count only once the object is passed to setSettings, which reads
    // the same five names. That makes saving the settings, altering them and putting them back
    // work.
    Toplevel* toplevel = env->toplevel();
    ScriptObject* made = bodies::newPlainObject(toplevel);
    for (const BooleanSetting& setting : kBooleanSettings)
        toplevel->setPublicProperty(made->toAtom(), bodies::poolString(env, setting.name),
                                    boolToAtom(settings.flags & setting.flag));
    toplevel->setPublicProperty(made->toAtom(), bodies::poolString(env, strings::prettyIndent),
                                intToAtom(settings.prettyIndent));
    return made->toAtom();
}

// Makes class `classIndex` over Object with the global object and Object on its scope.
ScriptObject* newClassOverObject(ScriptObject* global, MethodEnv* env, uint32_t classIndex) {
    // The arrays scopes and types run in parallel: entry 0 is the global object with its traits,
    // entry 1 is Object with its traits. Reordering or extending one means doing the same to the
    // other, and the 2 in the aotNewClass call is their shared length.
    ScriptObject* objectClass = env->toplevel()->objectClass();
    Atom scopes[2] = {global->toAtom(), objectClass->toAtom()};
    Traits* types[2] = {global->vtable()->traits(), objectClass->vtable()->traits()};
    // Object appears twice on purpose: once as the base class the new class extends, and once as
    // the inner entry of the scope chain its code will see.
    return atomObject(aotNewClass(env, classIndex, objectClass->toAtom(), types, 0, 2, scopes));
}

// Object.prototype.valueOf becomes the prototype's valueOf, when Object.prototype exists.
void shareObjectValueOf(MethodEnv* env, ClassClosure* classObject) {
    // The prototype receives the function value that Object.prototype holds at this moment.
    // Replacing Object.prototype.valueOf later does not change the copy, and XML and XMLList each
    // get their own property holding it.
    Toplevel* toplevel = env->toplevel();
    ScriptObject* objectPrototype = toplevel->objectPrototype();
    // Without an Object.prototype there is nothing to copy, so the class prototype simply gets no
    // valueOf property of its own and initialization goes on.
    if (!objectPrototype) return;
    ::Quenvar::String* valueOf = bodies::poolString(env, strings::valueOf);
    const Atom function = toplevel->getPublicProperty(objectPrototype->toAtom(), valueOf);
    toplevel->setPublicProperty(bodies::prototypeOf(env, classObject)->toAtom(), valueOf, function);
}

}  // namespace

// XML, XMLList and QName are made in this order, each over Object.
Atom script7_init(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The defaults go in before the classes. Run later, this call would write over class slots
    // that the next three lines have filled.
    script7::global::storeSlotDefaults(self, env);
    // Each class is stored in its global slot before the next one is made, so XML is already in
    // place while XMLList is being created, and both are while QName is.
    script7::global::set_XML(self, newClassOverObject(self, env, XML::classIndex));
    script7::global::set_XMLList(self, newClassOverObject(self, env, XMLList::classIndex));
    script7::global::set_QName(self, newClassOverObject(self, env, QName::classIndex));
    return kUndefinedAtom;
}

// ----- XML

Atom XML_cinit(XMLClass* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The static slots get their defaults before any property is put on the class object, so the
    // rest of the initializer works on a class whose slots are filled.
    XML::statics::storeSlotDefaults(self, env);
    Toplevel* toplevel = env->toplevel();
    // Only the first entry spells out std::pair. The element type of the list is deduced from it
    // and the bare braces after it convert to that type, so whichever entry stands first must keep
    // the explicit pair.
    for (auto [name, method] : {std::pair{strings::settings, XML::closure::cinit_settings},
                                {strings::setSettings, XML::closure::cinit_setSettings},
                                {strings::defaultSettings, XML::closure::cinit_defaultSettings}})
        toplevel->setPublicProperty(self->toAtom(), bodies::poolString(env, name),
                                    bodies::newClosure(env, method, self->toAtom()));
    // valueOf is the one prototype function that does not come from the list below: it is taken
    // over from Object and therefore has no receiver check of the kind receiverOf makes.
    shareObjectValueOf(env, self);
    // Each row pairs a script name with the closure that answers it, and the bodies of these
    // closures are written by the macros at the end of the namespace. Adding a function takes a
    // row here, a row in XMLList_cinit and a body for both classes, since E4X_FOR_BOTH writes the
    // two together.
    bodies::installPrototypeFunctions(
        env, self,
        {{strings::hasOwnProperty, XML::closure::cinit_hasOwnProperty},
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
         {strings::toJSON, XML::closure::cinit_toJSON}});
    return kUndefinedAtom;
}

// The receiver is ignored and the class object is fetched from the toplevel instead. The function
// therefore still answers the settings of XML when script has stored it in a variable and calls it
// without XML in front.
Atom XML_closure_cinit_settings(Atom /*self*/, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return XML::statics::call_AS3_settings(XMLClass::of(env->toplevel()));
}

// An undefined argument is handed on as null, and the AS3 method takes null as a request for the
// defaults. Calling setSettings with undefined therefore resets all five settings instead of
// leaving them as they are.
Atom XML_closure_cinit_setSettings(Atom /*self*/, Atom p_o, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XML::statics::call_AS3_setSettings(XMLClass::of(env->toplevel()),
                                       p_o == kUndefinedAtom ? kNullObjectAtom : p_o);
    return kUndefinedAtom;
}

// Takes the same route through the toplevel as the settings function, so it does not depend on the
// receiver either.
Atom XML_closure_cinit_defaultSettings(Atom /*self*/, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return XML::statics::call_AS3_defaultSettings(XMLClass::of(env->toplevel()));
}

// Reads the settings held by this class object, so a change made through setSettings shows in the
// next object returned, but not in objects returned earlier.
Atom XML_statics_AS3_settings(XMLClass* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return settingsObject(env, self->settings());
}

// Without an object every setting takes its default; otherwise each setting the object
// has with a value of the setting's type is taken, in order, and the rest stay.
Atom XML_statics_AS3_setSettings(XMLClass* self, Atom p_o, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // Null and undefined are treated alike, since this method can also be called directly, without
    // the prototype-style function that turns undefined into null.
    if (isNullOrUndefinedAtom(p_o)) {
        // The whole structure is replaced by a default one, so all flags and prettyIndent are
        // reset in one step. This is the same value that defaultSettings reports, which keeps the
        // two in agreement.
        self->settings() = E4XSettings();
        return kUndefinedAtom;
    }
    Toplevel* toplevel = env->toplevel();
    // Presence is asked before the value is read. In ActionScript, reading a property that a
    // sealed object lacks throws, so this check is what lets an object carry only some of the
    // settings.
    auto has = [&](uint32_t name) {
        return toplevel->in(bodies::poolString(env, name)->toAtom(), p_o) == kTrueAtom;
    };
    // Each setting is stored as soon as it has been read. The reads can run getters of the object,
    // so if one of them throws, the settings handled before it stay changed and the later ones
    // keep their old values.
    for (const BooleanSetting& setting : kBooleanSettings) {
        if (!has(setting.name)) continue;
        const Atom value = toplevel->getPublicProperty(p_o, bodies::poolString(env, setting.name));
        // Only a true Boolean counts; nothing is converted. With {ignoreComments: 0,
        // prettyPrinting: false} the first value is a number and is skipped, so ignoreComments
        // stays as it was, while prettyPrinting is switched off.
        if (isBooleanAtom(value)) self->settings().set(setting.flag, atomBoolean(value));
    }
    if (has(strings::prettyIndent)) {
        const Atom value = toplevel->getPublicProperty(p_o, bodies::poolString(env, strings::prettyIndent));
        // A number is accepted and brought to a 32-bit integer, so 2.9 is stored as 2. A string
        // such as "4" is no number atom and leaves the indent unchanged. The sign is not checked,
        // so a negative value is stored as given.
        if (isNumberAtom(value)) self->settings().prettyIndent = env->core()->toInt32(value);
    }
    return kUndefinedAtom;
}

Atom XML_statics_AS3_defaultSettings(XMLClass* /*self*/, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The values come from a freshly constructed E4XSettings and not from the class object, so the
    // call neither reads nor resets the settings in force.
    return settingsObject(env, E4XSettings());
}

// A single XML value counts as a list of one item, so script can loop over XML and XMLList in the
// same way. The answer depends neither on the value's children nor on its kind.
Atom XML_instance_AS3_length(XMLObject* /*self*/, MethodEnv* /*env*/) {
    return intToAtom(1);
}

// Answers the object itself and not a primitive, so the result keeps its identity and any change
// made through it is a change to the receiver.
Atom XML_instance_AS3_valueOf(XMLObject* self, MethodEnv* /*env*/) {
    return self->toAtom();
}

// The construction itself is the class object's construct.
Atom XML_iinit(XMLObject* self, Atom /*p_value*/, MethodEnv* env) {
    // The value argument is left unnamed because it plays no part here: this step only runs the
    // base class construction on an object that already exists.
    XML::constructBase(self, env);
    return kUndefinedAtom;
}

// ----- XMLList

Atom XMLList_cinit(XMLListClass* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    XMLList::statics::storeSlotDefaults(self, env);
    // As for XML, valueOf comes from Object and is set before the other prototype functions are
    // installed, which is why the list below has no row for it.
    shareObjectValueOf(env, self);
    // The names match those installed for XML row by row, so script can call the same functions on
    // either class. The closures differ, though: the ones here accept only an XMLList receiver and
    // call the XMLList methods.
    bodies::installPrototypeFunctions(
        env, self,
        {{strings::hasOwnProperty, XMLList::closure::cinit_hasOwnProperty},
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
         {strings::toJSON, XMLList::closure::cinit_toJSON}});
    return kUndefinedAtom;
}

// Answers the list itself, even when it holds exactly one item; the item is not unwrapped.
Atom XMLList_instance_AS3_valueOf(XMLListObject* self, MethodEnv* /*env*/) {
    return self->toAtom();
}

Atom XMLList_iinit(XMLListObject* self, Atom /*p_value*/, MethodEnv* env) {
    // Only the base construction runs here, and the argument is ignored just as in XML_iinit.
    XMLList::constructBase(self, env);
    return kUndefinedAtom;
}

// ----- the script methods both classes write alike (see the prototype functions)

// Each macro below writes one function for XML and one for XMLList: `Name` is the
// block's name of the class (XML, XMLList), Name##Object its instances, Name##Class its
// class object.
#define E4X_FOR_BOTH(MAKE, ...) MAKE(XML, __VA_ARGS__) MAKE(XMLList, __VA_ARGS__)

// One argument or more (the arguments array counts them) looks a prefix up.
#define E4X_AS3_NAMESPACE(Name, unused)                                                              \
    Atom Name##_instance_AS3_namespace(Name##Object* self, Atom p_prefix, const Atom* /*arguments*/, \
                                       uint32_t argumentCount, MethodEnv* env) {                     \
        MethodFrameScope frame(env->core(), env);                                                    \
        const int32_t count = argumentCount > 0 ? 1 : 0;                                             \
        return Name::instance::call_AS3_namespace_(self, count ? p_prefix : kNullObjectAtom, count); \
    }
// The count passed on is cut down to 0 or 1, so three arguments look up the first one and ignore
// the others. Counting, rather than testing the value, keeps two calls apart: namespace() passes
// null with count 0 and asks for the namespace of the name, while namespace(undefined) passes
// undefined with count 1 and looks it up as a prefix.
E4X_FOR_BOTH(E4X_AS3_NAMESPACE, _)
#undef E4X_AS3_NAMESPACE

// The public toJSON of the receiver, normally the prototype function.
#define E4X_AS3_TO_JSON(Name, unused)                                                             \
    Atom Name##_instance_AS3_toJSON(Name##Object* self, ::Quenvar::String* p_k, MethodEnv* env) { \
        MethodFrameScope frame(env->core(), env);                                                 \
        const Multiname name = publicNameOf(env, strings::toJSON);                                \
        Atom argv[2] = {self->toAtom(), p_k ? p_k->toAtom() : kNullObjectAtom};                   \
        return env->toplevel()->callproperty(self->toAtom(), &name, 1, argv, self->vtable());     \
    }
E4X_FOR_BOTH(E4X_AS3_TO_JSON, _)
#undef E4X_AS3_TO_JSON

// ----- QName

Atom QName_cinit(QNameClass* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    QName::statics::storeSlotDefaults(self, env);
    // toString is the only function put on this prototype. Unlike the two XML classes, QName does
    // not call shareObjectValueOf.
    bodies::installPrototypeFunctions(env, self, {{strings::toString, QName::closure::cinit_toString}});
    return kUndefinedAtom;
}

Atom QName_closure_cinit_toString(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The prototype object is recognized before the QName test, so it prints as the empty string
    // and does not reach the TypeError below.
    if (bodies::isPrototypeOf(env, QNameClass::kClassId, self)) return env->core()->emptyString->toAtom();
    // A receiver that is not a QName ends in a TypeError naming this function. The call after the
    // check uses the pointer without a further test, so it depends on throwTypeError not
    // returning.
    ScriptObject* qname = env->core()->asQName(self);
    if (!qname)
        env->toplevel()->throwTypeError(ErrorId::IncompatibleObject,
                                        env->core()->internConstantStringLatin1("QName.prototype.toString"));
    return QName::instance::call_AS3_toString(static_cast<QNameObject*>(qname))->toAtom();
}

// Returns the typed pointer and not an atom, unlike the valueOf methods of XML and XMLList above.
QNameObject* QName_instance_AS3_valueOf(QNameObject* self, MethodEnv* /*env*/) {
    return self;
}

// The local name alone in the namespace with the empty URI; "*::" before it for any
// namespace; else the URI without its version mark, "::" and the local name.
::Quenvar::String* QName_instance_AS3_toString(QNameObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    AvmCore* core = env->core();
    ::Quenvar::String* local = QName::instance::call_get_localName(self);
    const Atom uri = QName::instance::call_get_uri(self);
    // A null URI stands for any namespace and must be caught before the conversion to text, which
    // would otherwise lose the difference between null and a string. A QName with local name
    // "item" gives "*::item" here.
    if (isNullAtom(uri)) return core->concatStrings(core->internConstantStringLatin1("*::"), local);
    ::Quenvar::String* text = core->convertToString(uri);
    // This test also guards the next line: with an empty text, length() - 1 would not be a valid
    // index.
    if (text->isEmpty()) return local;
    const char16_t last = text->charAt(text->length() - 1);
    // The version mark is a single trailing character from the Unicode private use area, U+E000 to
    // U+F8FF. A URI of "a" followed by U+E001, with local name "b", loses its last character and
    // prints as "a::b". Only one such character is removed.
    if (last >= 0xE000 && last <= 0xF8FF) text = text->substring(0, text->length() - 1);
    // A URI that held nothing but the mark is empty now, so it is treated like the empty URI and
    // yields the local name without a leading "::".
    if (text->isEmpty()) return local;
    return core->concatStrings(core->concatStrings(text, core->internConstantStringLatin1("::")), local);
}

Atom QName_iinit(QNameObject* self, Atom /*p_namespace*/, Atom /*p_name*/, MethodEnv* env) {
    // The namespace and name arguments are not used in this body, which only runs the base
    // construction.
    QName::constructBase(self, env);
    return kUndefinedAtom;
}

// ----- the prototype functions, each forwarding to the AS3 method of its name

// Written once per signature for both classes, as the script methods above.

// Object's two property questions: on the prototype object itself they are Object's.
#define E4X_OBJECT_QUESTION(Name, name, ownProperty)                                                  \
    Atom Name##_closure_cinit_##name(Atom self, Atom p_V, MethodEnv* env) {                           \
        MethodFrameScope frame(env->core(), env);                                                     \
        if (bodies::isPrototypeOf(env, Name##Class::kClassId, self))                                  \
            return objectMethodOnPrototype(env, self, p_V, ownProperty);                              \
        return boolToAtom(Name::instance::call_AS3_##name(receiverOf<Name##Object>(env, self), p_V)); \
    }
// The prototype object is tested first, so it is answered by Object's own methods and never meets
// receiverOf. Any other receiver must be an instance of the class: an XML value goes to the AS3
// method of XML, while a plain object raises TypeError 1034.
E4X_FOR_BOTH(E4X_OBJECT_QUESTION, hasOwnProperty, true)
E4X_FOR_BOTH(E4X_OBJECT_QUESTION, propertyIsEnumerable, false)
#undef E4X_OBJECT_QUESTION

// The prototype object itself prints as the empty string.
#define E4X_TO_STRING(Name, unused)                                                    \
    Atom Name##_closure_cinit_toString(Atom self, MethodEnv* env) {                    \
        MethodFrameScope frame(env->core(), env);                                      \
        if (bodies::isPrototypeOf(env, Name##Class::kClassId, self))                   \
            return env->core()->emptyString->toAtom();                                 \
        return Name::instance::call_AS3_toString(receiverOf<Name##Object>(env, self)); \
    }
E4X_FOR_BOTH(E4X_TO_STRING, _)
#undef E4X_TO_STRING

// The methods by number of declared parameters, each passing them on unchanged.
#define E4X_FORWARD_0(Name, name)                                                    \
    Atom Name##_closure_cinit_##name(Atom self, MethodEnv* env) {                    \
        MethodFrameScope frame(env->core(), env);                                    \
        return Name::instance::call_AS3_##name(receiverOf<Name##Object>(env, self)); \
    }
#define E4X_FORWARD_1(Name, name)                                                       \
    Atom Name##_closure_cinit_##name(Atom self, Atom a, MethodEnv* env) {               \
        MethodFrameScope frame(env->core(), env);                                       \
        return Name::instance::call_AS3_##name(receiverOf<Name##Object>(env, self), a); \
    }
#define E4X_FORWARD_2(Name, name)                                                          \
    Atom Name##_closure_cinit_##name(Atom self, Atom a, Atom b, MethodEnv* env) {          \
        MethodFrameScope frame(env->core(), env);                                          \
        return Name::instance::call_AS3_##name(receiverOf<Name##Object>(env, self), a, b); \
    }
E4X_FOR_BOTH(E4X_FORWARD_0, attributes)
E4X_FOR_BOTH(E4X_FORWARD_0, childIndex)
E4X_FOR_BOTH(E4X_FORWARD_0, children)
E4X_FOR_BOTH(E4X_FORWARD_0, comments)
E4X_FOR_BOTH(E4X_FORWARD_0, copy)
E4X_FOR_BOTH(E4X_FORWARD_0, hasComplexContent)
E4X_FOR_BOTH(E4X_FORWARD_0, hasSimpleContent)
E4X_FOR_BOTH(E4X_FORWARD_0, inScopeNamespaces)
E4X_FOR_BOTH(E4X_FORWARD_0, length)
E4X_FOR_BOTH(E4X_FORWARD_0, localName)
E4X_FOR_BOTH(E4X_FORWARD_0, name)
E4X_FOR_BOTH(E4X_FORWARD_0, namespaceDeclarations)
E4X_FOR_BOTH(E4X_FORWARD_0, nodeKind)
E4X_FOR_BOTH(E4X_FORWARD_0, normalize)
E4X_FOR_BOTH(E4X_FORWARD_0, parent)
E4X_FOR_BOTH(E4X_FORWARD_0, text)
E4X_FOR_BOTH(E4X_FORWARD_0, toXMLString)
E4X_FOR_BOTH(E4X_FORWARD_1, addNamespace)
E4X_FOR_BOTH(E4X_FORWARD_1, appendChild)
E4X_FOR_BOTH(E4X_FORWARD_1, attribute)
E4X_FOR_BOTH(E4X_FORWARD_1, child)
E4X_FOR_BOTH(E4X_FORWARD_1, contains)
E4X_FOR_BOTH(E4X_FORWARD_1, descendants)
E4X_FOR_BOTH(E4X_FORWARD_1, elements)
E4X_FOR_BOTH(E4X_FORWARD_1, prependChild)
E4X_FOR_BOTH(E4X_FORWARD_1, processingInstructions)
E4X_FOR_BOTH(E4X_FORWARD_1, removeNamespace)
E4X_FOR_BOTH(E4X_FORWARD_1, setChildren)
E4X_FOR_BOTH(E4X_FORWARD_1, setLocalName)
E4X_FOR_BOTH(E4X_FORWARD_1, setName)
E4X_FOR_BOTH(E4X_FORWARD_1, setNamespace)
E4X_FOR_BOTH(E4X_FORWARD_2, insertChildAfter)
E4X_FOR_BOTH(E4X_FORWARD_2, insertChildBefore)
E4X_FOR_BOTH(E4X_FORWARD_2, replace)
#undef E4X_FORWARD_0
#undef E4X_FORWARD_1
#undef E4X_FORWARD_2

// What the AS3 method does with the arguments as they came: one argument or more is a
// prefix to look up, none the namespace of the name.
#define E4X_NAMESPACE(Name, unused)                                                                        \
    Atom Name##_closure_cinit_namespace(Atom self, const Atom* rest, uint32_t restCount, MethodEnv* env) { \
        MethodFrameScope frame(env->core(), env);                                                          \
        const int32_t count = restCount > 0 ? 1 : 0;                                                       \
        return Name::instance::call_AS3_namespace_(receiverOf<Name##Object>(env, self),                    \
                                                   count ? rest[0] : kNullObjectAtom, count);              \
    }
E4X_FOR_BOTH(E4X_NAMESPACE, _)
#undef E4X_NAMESPACE

// The prototype's toJSON answers the class's name.
#define E4X_PROTOTYPE_TO_JSON(Name, unused)                                                       \
    Atom Name##_closure_cinit_toJSON(Atom /*self*/, ::Quenvar::String* /*p_k*/, MethodEnv* env) { \
        return env->core()->internConstantStringLatin1(#Name)->toAtom();                          \
    }
E4X_FOR_BOTH(E4X_PROTOTYPE_TO_JSON, _)
#undef E4X_PROTOTYPE_TO_JSON

#undef E4X_FOR_BOTH

}  // namespace abcblock::Builtin::code
