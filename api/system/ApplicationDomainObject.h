#pragma once
// A code domain as script sees it: the domain environment whose definitions the object
// stands for, the toplevel that owns that environment, the security context of the
// content of that domain (null for a domain a script made, until a Loader binds it) and
// the security domain record of the code that made the object. The objects are views:
// two of them may stand for one environment.

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
class PlayerToplevel;
struct SecurityContext;
}  // namespace coreplayer

namespace net {
struct SecurityDomain;
}

namespace Quenvar {

class DomainEnv;
class Toplevel;

class ApplicationDomainObject : public ScriptObject {
public:
    ApplicationDomainObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void bind(DomainEnv* domainEnv, Toplevel* owner, coreplayer::SecurityContext* context,
              net::SecurityDomain* securityDomain);

    DomainEnv* domainEnv() const { return m_domainEnv; }
    Toplevel* owningToplevel() const { return m_toplevel; }
    coreplayer::SecurityContext* contentContext() const { return m_securityContext; }
    net::SecurityDomain* securityDomain() const { return m_securityDomain; }
    // The content of this domain is known from now on (a Loader's content was given it).
    void setContentContext(coreplayer::SecurityContext* context) { m_securityContext = context; }

    // ----- natives
    // A new code domain below the parent's (below the system domain without one), with the
    // parent's toplevel (the calling code's without one) and the caller's security domain.
    void ctor(ScriptObject* parentDomain);
    // The definition accessors answer the neutral value (null, false, nothing) without a
    // toplevel, a running caller or the domain's content; SecurityError 2047 when the
    // caller may not reach that content (`hasDefinition` answers false instead).
    // TypeError 2007 naming "definitionName" for a null name; ReferenceError 2131 for a
    // name the domain does not define.
    Atom getDefinition(String* name);
    bool hasDefinition(String* name);
    // The names the domain's own table defines, in table order: "uri::name", or the bare
    // name in the unnamed package. Empty for the environment of the owner's own code.
    ScriptObject* getQualifiedDefinitionNames();
    // A new object over the base environment; null for the caller's own environment and
    // for an environment whose base is the system's.
    ApplicationDomainObject* get_parentDomain();
    ScriptObject* get_domainMemory();
    // Error 1504 for an array shorter than 1024 bytes; null gives the domain its default
    // memory again.
    void set_domainMemory(ScriptObject* memory);

private:
    // The toplevel when the caller may use the domain's definitions; null for the neutral
    // answer; SecurityError 2047 naming `operation` unless `quiet`, else null as well.
    coreplayer::PlayerToplevel* accessFor(const char* operation, bool quiet);

    Zunder::GCMember<DomainEnv> m_domainEnv;
    Zunder::GCMember<Toplevel> m_toplevel;
    // gcTrace names m_domainEnv and m_toplevel; the context and the record belong to the
    // player's security context table.
    coreplayer::SecurityContext* m_securityContext = nullptr;
    net::SecurityDomain* m_securityDomain = nullptr;
};

}  // namespace Quenvar
