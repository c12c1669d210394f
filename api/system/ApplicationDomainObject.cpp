/*
 * Gives script its view of a code domain: ctor or the class's create binds an object to an
 * environment, and the definition and memory accessors then work on that environment. Those
 * accessors go through accessFor before they touch it; accessFor compares the caller's security
 * context with the domain's and yields the toplevel that does the lookups. An object fresh from
 * ctor has no content context, so they answer neutrally until bind or setContentContext supplies
 * one.
 */
#include "api/system/ApplicationDomainObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/system/ApplicationDomainClass.h"
#include "avm1/actions/ActionList.h"
#include "net/security/AccessDecisions.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"

namespace Quenvar {

bool ApplicationDomainObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_domainEnv);
    gc->traceObjectPointer(m_toplevel);
    return ScriptObject::gcTrace(gc, cursor);
}

void ApplicationDomainObject::bind(DomainEnv* domainEnv, Toplevel* owner,
                                   coreplayer::SecurityContext* context,
                                   net::SecurityDomain* securityDomain) {
    m_domainEnv = domainEnv;
    m_toplevel = owner;
    m_securityContext = context;
    m_securityDomain = securityDomain;
}

// A domain without a parent sits right below the system domain, in an environment of
// its own whose toplevel is the calling code's.
void ApplicationDomainObject::ctor(ScriptObject* parentDomain) {
    AvmCore* vm = core();
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::SecurityContext* caller =
        playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    net::SecurityDomain* callerDomain = caller ? caller->exactDomain : nullptr;
    // A parent object that was never bound to an environment counts as no parent and falls through
    // to the system-domain case below.
    if (auto* parent = static_cast<ApplicationDomainObject*>(parentDomain); parent && parent->m_domainEnv) {
        Domain* domain = Domain::create(vm, parent->m_domainEnv->domain());
        // The parent's environment becomes the base of the new one, which is the link
        // get_parentDomain follows back.
        bind(DomainEnv::create(vm, domain, parent->m_domainEnv), parent->m_toplevel, nullptr, callerDomain);
        return;
    }
    Domain* domain = Domain::create(vm, vm->builtinDomain);
    DomainEnv* env = DomainEnv::create(vm, domain, nullptr);
    env->setToplevel(toplevel());
    bind(env, toplevel(), nullptr, callerDomain);
}

coreplayer::PlayerToplevel* ApplicationDomainObject::accessFor(const char* operation, bool quiet) {
    // The two toplevels can differ, since a domain made below a parent keeps the parent's. The
    // caller is read through this object's own toplevel, while lookups run on the owner's.
    auto* owner = dynamic_cast<coreplayer::PlayerToplevel*>(m_toplevel.get());
    auto* callerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    if (!owner || !callerToplevel || !m_securityContext) return nullptr;
    coreplayer::SecurityContext* caller = callerToplevel->getCallerSecurityContext();
    if (!caller) return nullptr;
    // Identity comes first, so content reaches its own domain without canAccess being asked.
    if (caller == m_securityContext || net::canAccess(caller, m_securityContext)) return owner;
    if (quiet) return nullptr;
    AvmCore* vm = core();
    callerToplevel->throwSecurityError(coreplayer::PlayerErrorId::SecuritySandboxViolation,
                                       vm->newStringUTF8FromCString(operation),
                                       vm->newStringUTF8FromCString(caller->url.c_str()),
                                       vm->newStringUTF8FromCString(m_securityContext->url.c_str()));
}

Atom ApplicationDomainObject::getDefinition(String* name) {
    coreplayer::PlayerToplevel* owner = accessFor("getDefinition", false);
    if (!owner) return kNullObjectAtom;
    // Access is settled before the name is looked at: with a null name, a refused caller gets the
    // SecurityError and a neutral case gets null, not the TypeError.
    if (!name)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("definitionName"));
    // The lookup's own error for an undefined name is the variable one; this one names
    // the definition.
    if (!owner->hasDefinitionInDomain(m_domainEnv, name))
        owner->throwReferenceError(coreplayer::PlayerErrorId::DefinitionNotFound, name);
    return owner->getDefinitionInDomain(m_domainEnv, name);
}

bool ApplicationDomainObject::hasDefinition(String* name) {
    if (!name) return false;
    // Being quiet turns a refusal into a plain false, so script can probe for a name without
    // handling a SecurityError.
    coreplayer::PlayerToplevel* owner = accessFor("hasDefinition", true);
    return owner && owner->hasDefinitionInDomain(m_domainEnv, name);
}

ScriptObject* ApplicationDomainObject::getQualifiedDefinitionNames() {
    coreplayer::PlayerToplevel* owner = accessFor("getQualifidDefinitionNames", false);
    if (!owner) return nullptr;
    Toplevel* top = toplevel();
    ScriptObject* names = VectorClass::of(top)->newVector(top->builtinClass(Toplevel::kStringClass));
    coreplayer::PlayerCodeContext* ownCode = owner->getCodeContext();
    if (ownCode && ownCode->domainEnv() == m_domainEnv.get()) return names;
    AvmCore* vm = core();
    const NameReferenceTable<MethodInfo>* table = m_domainEnv->domain()->namedScripts();
    uint32_t count = 0;
    // Index 0 is both the start value and the end mark of nextIndex, so it can't stand for an
    // entry.
    for (uint32_t index = table->nextIndex(0); index != 0; index = table->nextIndex(index)) {
        String* name = table->nameAt(index);
        String* uri = table->namespaceAt(index)->getURI();
        // The uri "a.b" with the name "C" gives "a.b::C"; a null or empty uri leaves "C".
        String* qualified = uri && uri->length()
                                ? vm->concatStrings(vm->concatStrings(uri, vm->newStringLatin1("::")), name)
                                : name;
        names->setUintProperty(count++, qualified->toAtom());
    }
    return names;
}

ApplicationDomainObject* ApplicationDomainObject::get_parentDomain() {
    if (!m_toplevel || !m_domainEnv) return nullptr;
    if (m_domainEnv.get() == toplevel()->getCallerDomainEnv()) return nullptr;
    DomainEnv* base = m_domainEnv->base();
    // With environments S, A over S and B over A, where S has no base, B's parent is A, but A
    // answers null because S has no base of its own.
    if (!base || !base->base()) return nullptr;
    auto* domains = static_cast<ApplicationDomainClass*>(
        blockClass(toplevel(), ClassBlock::Api, abcblock::Api::vantor_system_ApplicationDomain::classIndex));
    ApplicationDomainObject* parent = domains->create(m_securityContext, base);
    // create bound the class's toplevel and the context's record. This second bind puts this
    // object's owner and record in their place; with a null context the record would otherwise be
    // lost.
    parent->bind(base, m_toplevel, m_securityContext, m_securityDomain);
    return parent;
}

ScriptObject* ApplicationDomainObject::get_domainMemory() {
    if (!accessFor("globalMemory", false)) return nullptr;
    return m_domainEnv->domainMemoryObject();
}

void ApplicationDomainObject::set_domainMemory(ScriptObject* memory) {
    if (!accessFor("globalMemory", false)) return;
    auto* bytes = static_cast<ByteArrayObject*>(memory);
    // The length is tested before the environment changes, so a refused array leaves the current
    // memory in place. The cast above is unchecked: the argument has to be a ByteArray or null.
    if (bytes && bytes->get_length() < DomainEnv::kDefaultDomainMemorySize)
        toplevel()->throwError(ErrorId::EndOfFile);
    m_domainEnv->setDomainMemoryObject(bytes);
}

}  // namespace Quenvar
