/*
 * Carries out the sampler package's functions by finding the VM core's sampler through the running
 * script's global object and passing the request on. Most entry points go through samplerFor,
 * which yields null for a caller that may not sample as well as for a core without a sampler, so
 * one null test covers both. Starting and choosing internal allocations go through madeSamplerFor,
 * which can bring the sampler into being. The remaining functions interpret recorded words for the
 * sample objects: the value, its class and its size. Those take the type word as the sampler wrote
 * it and rely on its tag to tell what kind of address it holds.
 */
#include "api/sampler/SamplerScript.h"

#include <string>

#include "ApiCallsPackage.vantor.sampler.h"
#include "api/ApiClassLookup.h"
#include "api/sampler/MemberNameIteratorObject.h"
#include "api/sampler/SampleIteratorObject.h"
#include "avm1/actions/ActionList.h"
#include "base/memory/GC.h"
#include "devtools/sampler/ScriptSampler.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "vm/abc/Binding.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/xml/QNameObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodClosure.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

using coreplayer::SecurityContext;
using devtools::ScriptSampler;

// The cast is unchecked: the global object must belong to a core that is a PlayerAvmCore.
ScriptSampler* samplerOf(ScriptObject* global) {
    return static_cast<coreplayer::PlayerAvmCore*>(global->core())->scriptSampler();
}

// Sampling is for content the user or the platform trusts: local-trusted, runtime and
// application content.
bool mayCallerSample(ScriptObject* global) {
    // A toplevel of another kind, or a call with no caller context, counts as a refusal.
    auto* toplevel = dynamic_cast<coreplayer::PlayerToplevel*>(global->toplevel());
    const SecurityContext* caller = toplevel ? toplevel->getCallerSecurityContext() : nullptr;
    if (!caller) return false;
    const int32_t sandbox = caller->sandboxType;
    return sandbox == SecurityContext::kLocalTrusted || sandbox == SecurityContext::kRuntime ||
           sandbox == SecurityContext::kApplication;
}

// The sampler for a caller that may sample, or null.
ScriptSampler* samplerFor(ScriptObject* global) {
    return mayCallerSample(global) ? samplerOf(global) : nullptr;
}

// The sampler for a caller that may sample, made on first use.
ScriptSampler* madeSamplerFor(ScriptObject* global) {
    // Permission comes before creation, so a refused caller does not cause a sampler to be made.
    // createSampler is called on each permitted request, also when a sampler already exists.
    if (!mayCallerSample(global)) return nullptr;
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(global->core());
    core->createSampler();
    return core->scriptSampler();
}

// "uri::name", or the name alone for the empty URI, as a definition lookup takes it.
String* qualifiedNameOf(AvmCore* core, Traits* type) {
    // A type "C" in the namespace "a.b" gives "a.b::C"; with no namespace or an empty URI it gives
    // "C". A type without a name gives null, which the caller must test.
    String* name = type->name();
    if (!name) return nullptr;
    Namespace* ns = type->ns();
    String* uri = ns ? ns->getURI() : nullptr;
    if (!uri || uri->length() == 0) return name;
    return core->concatStrings(core->concatStrings(uri, core->internConstantStringLatin1("::")), name);
}

// Finds the class through its name in the domain of the code now running, since a type description
// is all the sample holds. Gives null when there is no running code, no type, no name or no such
// definition.
ScriptObject* classOfDescription(Toplevel* world, Traits* type) {
    auto* player = dynamic_cast<coreplayer::PlayerToplevel*>(world);
    CodeContext* code = world->core()->codeContext();
    if (!player || !code || !type) return nullptr;
    String* name = qualifiedNameOf(world->core(), type);
    if (!name || !player->hasDefinitionInDomain(code->domainEnv(), name)) return nullptr;
    const Atom definition = player->getDefinitionInDomain(code->domainEnv(), name);
    ScriptObject* found = isObjectAtom(definition) ? atomObject(definition) : nullptr;
    // A name can lead to something other than a class, or to another class of the same name, so
    // the instance type of what was found must be the very description asked for.
    return found && found->asClassClosure() && found->asClassClosure()->ivtable()->traits() == type ? found
                                                                                                    : nullptr;
}

// The binding of `name` in the type of `vtable`, or, with nothing bound there, in each
// instance type below it in turn (a class's instances).
Binding accessorSearch(VTable* vtable, const Multiname& name) {
    // For an instance the first round normally settles it. For a class object the first round
    // looks at the static members and the next at the members of its instances, so a static
    // binding hides an instance one of the same name. The loop ends at a type with no instance
    // type.
    for (; vtable; vtable = vtable->ivtable()) {
        Traits* declarer = nullptr;
        const Binding binding = vtable->traits()->getTraitsBindings()->findBindingAndDeclarer(name, declarer);
        if (binding != kNoBinding) return binding;
    }
    return kNoBinding;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Driving the sampler

void SamplerScript::clearSamples(ScriptObject* global) {
    // Clearing, stopping and pausing use samplerFor, so before the first start they do nothing and
    // make no sampler.
    if (ScriptSampler* sampler = samplerFor(global)) sampler->clearSamples();
}

void SamplerScript::startSampling(ScriptObject* global) {
    if (ScriptSampler* sampler = madeSamplerFor(global)) sampler->startSampling();
}

void SamplerScript::stopSampling(ScriptObject* global) {
    if (ScriptSampler* sampler = samplerFor(global)) sampler->stopSampling();
}

void SamplerScript::pauseSampling(ScriptObject* global) {
    if (ScriptSampler* sampler = samplerFor(global)) sampler->pauseSampling();
}

void SamplerScript::sampleInternalAllocs(ScriptObject* global, bool on) {
    // Makes the sampler if need be, so the choice can be given before sampling starts.
    if (ScriptSampler* sampler = madeSamplerFor(global)) sampler->sampleInternalAllocs(on);
}

// No callback is kept: the sampler never calls one.
void SamplerScript::_setSamplerCallback(ScriptObject* /*global*/, ScriptObject* /*callback*/) {}

// ---------------------------------------------------------------------------------
// Reading samples

double SamplerScript::getSampleCount(ScriptObject* global) {
    // Zero means an empty buffer, while -1 means that the core has no sampler. The caller's
    // sandbox plays no part.
    ScriptSampler* sampler = samplerOf(global);
    return sampler ? double(sampler->sampleCount()) : -1;
}

Atom SamplerScript::_getSamples(ScriptObject* global, ScriptObject* /*factory*/) {
    ScriptSampler* sampler = samplerFor(global);
    // An empty buffer gives undefined, not an iterator without samples, so a script must test the
    // result before it enumerates.
    if (!sampler || !sampler->allowed() || sampler->sampleCount() == 0) return kUndefinedAtom;
    ClassClosure* iterators = blockClass(global->toplevel(), ClassBlock::Api,
                                         abcblock::Api::vantor_sampler_SampleIterator::classIndex);
    if (!iterators) return kUndefinedAtom;
    auto* iterator = static_cast<SampleIteratorObject*>(iterators->newInstance());
    // Comes after the instance is allocated, so the count and generation noted are those that hold
    // once that allocation is done.
    iterator->start(sampler);
    return iterator->toAtom();
}

// Objects, strings and namespaces report their own bytes. Other values get a flat figure: 8 for a
// double and 4 for the rest, an integer for example.
double SamplerScript::sizeOfValue(Atom value) {
    if (isObjectAtom(value)) return double(atomObject(value)->bytesUsed());
    if (isStringAtom(value)) return double(atomString(value)->bytesUsed());
    if (isNamespaceAtom(value)) return double(atomNamespace(value)->bytesUsed());
    if (isDoubleAtom(value)) return 8;
    return 4;
}

double SamplerScript::getSize(ScriptObject* global, Atom value) {
    return samplerOf(global) ? sizeOfValue(value) : 0;
}

// The tag bits of the type word decide how the address is cast, and an untagged word means a
// script object. The object must not be null; buildSample tests that before calling.
Atom SamplerScript::atomOfSampledValue(void* object, uint64_t typeWord) {
    switch (typeWord & Zunder::kNewObjectTypeTagMask) {
        case Zunder::kNewStringTypeTag:
            return stringToAtom(static_cast<String*>(object));
        case Zunder::kNewNamespaceTypeTag:
            return namespaceToAtom(static_cast<Namespace*>(object));
        default:
            return objectToAtom(static_cast<ScriptObject*>(object));
    }
}

// The order of the steps matters: with a string or namespace tag the other bits are a Toplevel
// address, and without one the word is a Traits address, so the tag must be settled before the
// word is read as a type.
ScriptObject* SamplerScript::classOfSampledType(Toplevel* world, uint64_t typeWord, Atom object) {
    const uint64_t tag = typeWord & Zunder::kNewObjectTypeTagMask;
    if (tag == Zunder::kNewStringTypeTag || tag == Zunder::kNewNamespaceTypeTag) {
        auto* recorded =
            reinterpret_cast<Toplevel*>(uintptr_t(typeWord & ~uint64_t(Zunder::kNewObjectTypeTagMask)));
        // With nothing recorded beside the tag, the class comes from the toplevel that is reading
        // the sample.
        Toplevel* owner = recorded ? recorded : world;
        return owner->builtinClass(tag == Zunder::kNewStringTypeTag ? Toplevel::kStringClass
                                                                    : Toplevel::kNamespaceClass);
    }
    // A live class or function is recognised by the object itself, before its type description is
    // looked up by name.
    if (isObjectAtom(object)) {
        ScriptObject* live = atomObject(object);
        if (live->asClassClosure()) return world->builtinClass(Toplevel::kClassClass);
        if (live->getCallMethodEnv() || live->asMethodClosure())
            return world->builtinClass(Toplevel::kFunctionClass);
    }
    if (ScriptObject* found = classOfDescription(world, reinterpret_cast<Traits*>(uintptr_t(typeWord))))
        return found;
    return world->objectClass();
}

// Zero stands for no recorded size. A recorded 48 gives 48; a recorded 0 gives 4 for an undefined
// object and otherwise the size the value reports now.
double SamplerScript::sampledSize(double recordedSize, Atom object) {
    if (recordedSize != 0) return recordedSize;
    return object == kUndefinedAtom ? 4 : sizeOfValue(object);
}

// ---------------------------------------------------------------------------------
// Bindings

Atom SamplerScript::getMemberNames(ScriptObject* global, Atom object, bool instanceNames) {
    if (!samplerFor(global) || !isObjectAtom(object)) return kUndefinedAtom;
    ScriptObject* target = atomObject(object);
    VTable* vtable = target->vtable();
    // For a class object the flag picks the members of its instances over its static ones. For any
    // other object it changes nothing.
    if (instanceNames && target->asClassClosure()) vtable = target->asClassClosure()->ivtable();
    ClassClosure* iterators = blockClass(global->toplevel(), ClassBlock::Api,
                                         abcblock::Api::vantor_sampler_MemberNameIterator::classIndex);
    if (!iterators) return kUndefinedAtom;
    auto* iterator = static_cast<MemberNameIteratorObject*>(iterators->newInstance());
    iterator->start(vtable->traits());
    return iterator->toAtom();
}

bool SamplerScript::isGetterSetter(ScriptObject* global, Atom object, ScriptObject* qname) {
    // Returns before the arguments are looked at, so wrong arguments raise an error only once the
    // core has a sampler.
    if (!samplerOf(global)) return false;
    Toplevel* toplevel = global->toplevel();
    // The lines below unpack the atom as an object and use the name without another test, so they
    // rely on these throws not returning.
    if (!isObjectAtom(object)) toplevel->throwArgumentError(ErrorId::InvalidArgumentValue, "object");
    auto* name = dynamic_cast<QNameObject*>(qname);
    if (!name) toplevel->throwArgumentError(ErrorId::InvalidArgumentValue, "qname");
    return isAccessorBinding(accessorSearch(atomObject(object)->vtable(), name->multiname()));
}

double SamplerScript::_getInvocationCount(ScriptObject* global, Atom object, ScriptObject* qname,
                                          uint32_t kind) {
    if (!samplerFor(global)) return -1;
    (void)object;
    (void)qname;
    (void)kind;
    return -1;
}

// The scope chain the function closes over, outermost first.
ScriptObject* SamplerScript::getLexicalScopes(ScriptObject* global, ScriptObject* function) {
    if (!samplerFor(global) || !function) return nullptr;
    MethodEnv* env = function->getCallMethodEnv();
    // A function object without a method environment, or one with no scope, gives null and not an
    // empty array.
    ScopeChain* scope = env ? env->scope() : nullptr;
    if (!scope) return nullptr;
    auto* arrays = static_cast<ArrayClass*>(global->toplevel()->builtinClass(Toplevel::kArrayClass));
    ArrayObject* scopes = arrays->newArray(scope->getSize());
    for (uint32_t i = 0; i < scope->getSize(); ++i) scopes->setUintProperty(i, scope->getScope(i));
    return scopes;
}

Atom SamplerScript::getSavedThis(ScriptObject* global, ScriptObject* function) {
    if (!samplerFor(global) || !function) return kUndefinedAtom;
    // Only a method closure has a bound `this`; a plain function gives undefined.
    MethodClosure* closure = function->asMethodClosure();
    return closure ? closure->savedThis() : kUndefinedAtom;
}

String* SamplerScript::getMasterString(ScriptObject* global, String* text) {
    if (!samplerFor(global) || !text) return nullptr;
    return text->getMaster();
}

}  // namespace Quenvar
