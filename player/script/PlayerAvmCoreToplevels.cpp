// The player core's toplevels, one per security domain, its Stage and its
// application-wide objects.

#include "ApiConstants.h"
#include "api/display/DisplayObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"

#include "api/display/DisplayObject.h"
#include "api/display/StageClass.h"
#include "api/display/StageObject.h"
#include "base/memory/GCWeakRef.h"
#include "display/swf/ScriptPlayer.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "scriptlib/BuiltinBlock.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {

namespace Api = abcblock::Api;

// Makes the builtin pool on the first call and does nothing once it is set. PlayerToplevel::create
// calls this before it asks the core for a toplevel.
void PlayerAvmCore::ensureBuiltinPool() {
    if (!builtinPool) initBuiltinPool(Quenvar::builtinBlock());
}

// PlayerToplevel::create casts the toplevel it gets from the core to PlayerToplevel without a
// check, so the object made here has to be of that type.
Quenvar::Toplevel* PlayerAvmCore::createToplevel(Quenvar::AbcEnv* /*abcEnv*/) {
    return new (gc) PlayerToplevel(this);
}

// The result is also the position in m_toplevels and m_movieDomainEnvs, which run parallel to
// m_toplevelDomains. The search is linear, and -1 means that the domain has no toplevel yet.
int32_t PlayerAvmCore::toplevelIndexOfDomain(int32_t securityDomain) const {
    for (size_t i = 0; i < m_toplevelDomains.size(); ++i)
        if (m_toplevelDomains[i] == securityDomain) return int32_t(i);
    return -1;
}

Quenvar::Toplevel* PlayerAvmCore::getToplevelForMovie(ScriptPlayer* movie) {
    return playerToplevelForMovie(movie);
}

// A domain's movies get a domain of their own over the library's, so their classes
// may extend the library's and never replace a definition of it.
PlayerToplevel* PlayerAvmCore::playerToplevelForMovie(ScriptPlayer* movie) {
    SecurityContext* context = movie ? movie->securityContext : nullptr;
    // Without a security context there is no domain to file a toplevel under, so nothing is made
    // and callers have to expect null.
    if (!context) return nullptr;
    const int32_t known = toplevelIndexOfDomain(context->domain);
    // A later movie of a known domain gets the toplevel made for the domain's first movie,
    // including the code context built from that first movie.
    if (known >= 0) return m_toplevels.get(uint32_t(known));
    PlayerToplevel* toplevel = PlayerToplevel::create(this, movie);
    Quenvar::DomainEnv* libraryEnv = toplevel->getCodeContext()->domainEnv();
    Quenvar::Domain* movieDomain = Quenvar::Domain::create(this, libraryEnv->domain());
    Quenvar::DomainEnv* movieEnv = Quenvar::DomainEnv::create(this, movieDomain, libraryEnv);
    movieEnv->setToplevel(toplevel);
    // The three lists grow together, so entry i of each belongs to one domain. Adding to just one
    // of them would shift every later lookup.
    m_toplevels.add(toplevel);
    m_movieDomainEnvs.add(movieEnv);
    m_toplevelDomains.push_back(context->domain);
    // The first toplevel made also brings the Stage into being. The lists are filled by now, so a
    // lookup of this domain while the Stage is being made finds this toplevel and does not make a
    // second.
    if (!m_stage) createStageObject(toplevel, toplevel->getCodeContext());
    return toplevel;
}

// Only looks up and never makes a toplevel: the answer is null until playerToplevelForMovie or
// shareToplevel has entered the movie's domain.
Quenvar::DomainEnv* PlayerAvmCore::domainEnvForMovie(ScriptPlayer* movie) const {
    SecurityContext* context = movie ? movie->securityContext : nullptr;
    const int32_t known = context ? toplevelIndexOfDomain(context->domain) : -1;
    return known >= 0 ? m_movieDomainEnvs.get(uint32_t(known)) : nullptr;
}

// Enters a second domain under an existing toplevel. With the domains {5}, shareToplevel(9, 5)
// gives {5, 9}, both positions holding the same toplevel and environment. Repeating the call
// returns false because 9 is then known, and so does naming an unknown domain to share with.
bool PlayerAvmCore::shareToplevel(int32_t securityDomain, int32_t withSecurityDomain) {
    const int32_t shared = toplevelIndexOfDomain(withSecurityDomain);
    if (shared < 0 || toplevelIndexOfDomain(securityDomain) >= 0) return false;
    m_toplevels.add(m_toplevels.get(uint32_t(shared)));
    m_movieDomainEnvs.add(m_movieDomainEnvs.get(uint32_t(shared)));
    m_toplevelDomains.push_back(securityDomain);
    return true;
}

// The new object is counted before the old one is released. If both are the same object, the other
// order could drop its last reference before it is stored again. A null object just empties the
// slot.
void PlayerAvmCore::holdCounted(Quenvar::ScriptObject*& slot, Quenvar::ScriptObject* object) {
    if (object) object->incrementRef();
    if (slot) slot->decrementRef();
    slot = object;
}

Quenvar::ScriptObject* PlayerAvmCore::contextMenuOwner() const {
    return m_contextMenuOwner ? static_cast<Quenvar::ScriptObject*>(m_contextMenuOwner->get()) : nullptr;
}

// The owner is held through a weak reference, so being the menu's owner does not keep it alive; a
// null owner clears the reference.
void PlayerAvmCore::setContextMenuOwner(Quenvar::ScriptObject* owner) {
    m_contextMenuOwner = owner ? gc->getWeakRef(owner) : nullptr;
}

// The Stage's members are its native half's; the object itself is only made here, so
// that it exists before any script asks for it.
Quenvar::ScriptObject* PlayerAvmCore::createStageObject(PlayerToplevel* toplevel,
                                                        PlayerCodeContext* context) {
    // While this frame lasts, the given context is the running code's context, which
    // PlayerToplevel::callerContext needs in order to answer.
    Quenvar::MethodFrameScope frame(this, context);
    auto* stageClass =
        static_cast<Quenvar::StageClass*>(toplevel->apiClassAt(Api::vantor_display_Stage::classIndex));
    Quenvar::StageObject* stage = stageClass->createStage();
    // Only the first Stage is kept and tied to the player's display list. A later call still
    // returns a new Stage, but one that is neither stored nor attached.
    if (!m_stage) {
        holdCounted(m_stage, stage);
        // The stage's node is the main display list's root.
        Quenvar::DisplayObject::setSObject(stage, m_player->displayList.getRoot());
        stage->setDisplayList(&m_player->displayList);
    }
    return stage;
}

Quenvar::ClassClosure* PlayerAvmCore::createAppGlobalObject(PlayerToplevel* toplevel,
                                                            PlayerCodeContext* context) {
    Quenvar::MethodFrameScope frame(this, context);
    Quenvar::ClassClosure* objectClass = toplevel->objectClass()->asClassClosure();
    // The application's global object is a plain instance of Object. Each call makes a new one,
    // and holdCounted releases the one before.
    holdCounted(m_appGlobalObject, objectClass->newInstance());
    return toplevel->apiClassAt(Api::vantor_desktop_Clipboard::classIndex);
}

}  // namespace coreplayer
