/*
 * Sets up the script environment of a movie and answers its questions about classes, callers and
 * definitions. create builds the builtins, a library domain over them and a code context, in that
 * order. Natives then reach classes by manifest position, or by name through
 * getDefinitionInDomain, which splits the name, finds the defining script and reads the value from
 * its global object. Questions about the caller go through callerContext, which depends on the
 * context the core is running at that moment. Class maps, one per movie, link script classes to
 * the characters of the movie's content.
 */
#include "player/script/PlayerToplevel.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "base/vmpi/VMPI.h"
#include "display/swf/ClassCharacterMap.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "net/rtmp/Amf0Codec.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "vm/abc/AbcEnv.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifest.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/DomainMgr.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptThrow.h"

namespace coreplayer {

namespace Api = abcblock::Api;

namespace {

// The API version a player's core loads the script API library at.
constexpr Quenvar::ApiVersion kApiLibraryVersion = 68;
// "Vector.<" and the shortest name that may apply it.
constexpr const char kVectorOpening[] = "Vector.<";
constexpr int32_t kVectorOpeningLength = 8;
// Eight characters of opening, one of element name and the closing ">".
constexpr int32_t kShortestVectorName = 10;

// The position of "Vector.<" in a name that applies it, or -1.
int32_t vectorApplicationAt(Quenvar::String* name) {
    const int32_t length = name->length();
    if (length < kShortestVectorName || name->charAt(length - 1) != '>') return -1;
    // Finds the first opening, which is the outermost: "Vector.<Vector.<int>>" gives 0 and leaves
    // "Vector.<int>" as the element.
    return name->indexOfLatin1(kVectorOpening, kVectorOpeningLength, 0, length);
}

}  // namespace

// The class maps need the collector that this object itself was allocated on, so a toplevel has to
// be created with the collector's new.
PlayerToplevel::PlayerToplevel(PlayerAvmCore* core)
    : Toplevel(core), m_startTime(Zunder::vmpiTickMillis()), m_classMaps(Zunder::GC::gcOf(this)) {}

PlayerToplevel::~PlayerToplevel() = default;

// Every collected object this class adds to the base has to be named here, or the collector could
// free it while the toplevel still points to it.
bool PlayerToplevel::gcTrace(Zunder::GC* gc, size_t cursor) {
    Toplevel::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_scriptPlayer);
    gc->traceObjectPointer(m_codeContext);
    m_classMaps.gcTrace(gc);
    gc->traceObjectPointer(m_imeObject);
    return false;
}

// The builtins run under a context of the movie (the factory's); the library gets a
// domain of its own over the builtin one, and the toplevel's own context resolves
// names there, so the library's classes and the builtins are both in reach.
PlayerToplevel* PlayerToplevel::create(PlayerAvmCore* core, ScriptPlayer* movie) {
    core->ensureBuiltinPool();
    // The factory lives on this call's stack and holds the movie by a plain pointer, so it serves
    // only the set-up that follows.
    PlayerCodeContextFactory factory(movie);
    auto* toplevel = static_cast<PlayerToplevel*>(core->initToplevel(&factory));
    Quenvar::DomainEnv* builtinEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
    Quenvar::Domain* libraryDomain = Quenvar::Domain::create(core, builtinEnv->domain());
    Quenvar::DomainEnv* libraryEnv = Quenvar::DomainEnv::create(core, libraryDomain, builtinEnv);
    // The constructor that takes the core reads the movie's version. With no movie, the core's
    // default switches and a null security context are given instead.
    toplevel->m_codeContext = movie ? new (core->gc) PlayerCodeContext(core, movie, libraryEnv)
                                    : new (core->gc) PlayerCodeContext(
                                          nullptr, libraryEnv, core->defaultCompatibilityFlags, nullptr);
    // Loading takes the toplevel's code context, so the context has to be stored before this call.
    Quenvar::loadApiLibrary(toplevel, libraryDomain, toplevel->m_codeContext, kApiLibraryVersion);
    toplevel->setScriptPlayer(movie);
    return toplevel;
}

PlayerAvmCore* PlayerToplevel::playerCore() const {
    return static_cast<PlayerAvmCore*>(core());
}

// ----- classes by manifest position

Quenvar::ClassClosure* PlayerToplevel::builtinClassAt(int position) {
    // Positions count within one manifest: this one holds the builtins, while apiClassAt reads the
    // library's. A position of one means nothing in the other. In both, a class is initialized
    // when it is first asked for.
    return classManifest()->lazyInitClass(uint32_t(position))->asClassClosure();
}

Quenvar::ClassClosure* PlayerToplevel::apiClassAt(uint32_t position) {
    return libraryClassManifest()->lazyInitClass(position)->asClassClosure();
}

// ----- the running code

PlayerCodeContext* PlayerToplevel::callerContext() {
    // The cast gives null both when no code is running and when the running context is not a
    // player's; either way a security error is raised. The result is therefore never null, though
    // its movie and security context are null for the player's own code.
    auto* context = dynamic_cast<PlayerCodeContext*>(core()->codeContext());
    if (!context) throwSecurityError(PlayerErrorId::NoActiveSecurityContext);
    return context;
}

SecurityContext* PlayerToplevel::getCallerSecurityContext() {
    return callerContext()->securityContext();
}

ScriptPlayer* PlayerToplevel::getCallerScriptPlayer() {
    return callerContext()->movie();
}

Quenvar::Atom PlayerToplevel::readObject(uint32_t objectEncoding, Quenvar::DataInput& input) {
    // Only AMF0 is read here; the base class handles the other encodings. writeObject divides the
    // work the same way.
    if (objectEncoding != Quenvar::DataIOBase::kAmf0) return Toplevel::readObject(objectEncoding, input);
    net::Amf0Reader reader(this, input);
    return reader.readValue();
}

void PlayerToplevel::writeObject(uint32_t objectEncoding, Quenvar::DataOutput& output, Quenvar::Atom value) {
    if (objectEncoding != Quenvar::DataIOBase::kAmf0)
        return Toplevel::writeObject(objectEncoding, output, value);
    net::Amf0Writer writer(this, output);
    writer.writeValue(value);
}

Quenvar::DomainEnv* PlayerToplevel::getCallerDomainEnv() {
    return callerContext()->domainEnv();
}

// ----- definitions by name

void PlayerToplevel::parseQualifiedName(Quenvar::String* name, Quenvar::Multiname& out) {
    Quenvar::AvmCore* avm = core();
    const int32_t length = name->length();
    // "::" is tried before ".", and the last one found splits the name. "a.b::C" and "a.b.C" both
    // give the URI "a.b" and the local name "C". For a bare "C" neither is found and the whole
    // name is the local part.
    int32_t uriEnd = name->lastIndexOf(avm->internStringLatin1("::"));
    int32_t localStart = uriEnd + 2;
    if (uriEnd < 0) {
        uriEnd = name->lastIndexOf(avm->internStringLatin1("."));
        localStart = uriEnd + 1;
    }
    // A bare name is in the public namespace with the empty URI, at the same version a found URI
    // gets, so a movie's top-level classes are found as its packaged ones are.
    Quenvar::String* uri = avm->emptyString;
    Quenvar::String* localName = name;
    if (uriEnd >= 0) {
        uri = avm->internString(name->substring(0, uriEnd));
        localName = name->substring(localStart, length);
    }
    Quenvar::Namespace* ns = avm->internNamespace(avm->newNamespaceForURI(uri, Quenvar::Namespace::kPublic));
    out = Quenvar::Multiname(ns, avm->internString(localName));
}

Quenvar::ScriptObject* PlayerToplevel::findDefiningScript(const Quenvar::Multiname& name,
                                                          Quenvar::DomainEnv* domainEnv) {
    // A missing environment is the one case that returns null. An unknown name raises an error
    // instead, and so does one that the lookup reports as ambiguous.
    if (!domainEnv) return nullptr;
    Quenvar::ScriptEnv* script = core()->domainMgr.findScriptEnvInDomainEnvByMultiname(domainEnv, name);
    if (!script) throwReferenceError(Quenvar::ErrorId::VariableNotDefined, &name, nullptr);
    if (Quenvar::DomainMgr::isAmbiguous(script))
        throwReferenceError(Quenvar::ErrorId::AmbiguousBinding, &name, nullptr);
    return script->initializedGlobal();
}

// The part before "<" is the bare builtin Vector or a name looked up itself; the part
// inside the brackets is the element type's name.
Quenvar::Atom PlayerToplevel::vectorDefinition(Quenvar::DomainEnv* domainEnv, Quenvar::String* name,
                                               int32_t vectorAt) {
    // Cuts off the ".<" but keeps the word Vector. In "a.b::Vector.<int>" the opening is at 5, so
    // the base is characters 0 to 10, "a.b::Vector", and the element starts at 13 and ends before
    // the last character.
    const int32_t baseEnd = vectorAt + kVectorOpeningLength - 2;
    Quenvar::Atom base = vectorAt == 0 ? builtinClassAt(kVectorClass)->toAtom()
                                       : getDefinitionInDomain(domainEnv, name->substring(0, baseEnd));
    // An element that is itself a Vector comes back here through getDefinitionInDomain. Each round
    // works on a shorter name, so the recursion ends.
    Quenvar::Atom element = getDefinitionInDomain(
        domainEnv, name->substring(vectorAt + kVectorOpeningLength, name->length() - 1));
    // An object atom can hold null, so both tests are needed before the base is used as an object.
    if (!Quenvar::isObjectAtom(base) || !Quenvar::atomObject(base))
        throwTypeError(Quenvar::ErrorId::NotAFunction, core()->convertToString(base));
    return Quenvar::atomObject(base)->applyTypeArgs(1, &element);
}

Quenvar::Atom PlayerToplevel::getDefinitionInDomain(Quenvar::DomainEnv* domainEnv, Quenvar::String* name) {
    if (!name) throwArgumentError(Quenvar::ErrorId::NullArgument, core()->internStringLatin1("name"));
    const int32_t vectorAt = vectorApplicationAt(name);
    if (vectorAt >= 0) return vectorDefinition(domainEnv, name, vectorAt);
    Quenvar::Multiname multiname;
    parseQualifiedName(name, multiname);
    Quenvar::ScriptObject* global = findDefiningScript(multiname, domainEnv);
    // Reached only without a domain environment, since findDefiningScript raises its own errors
    // for names it cannot resolve.
    if (!global)
        throwReferenceError(PlayerErrorId::DefinitionNotFound, core()->multinameToErrorString(&multiname));
    return getproperty(global->toAtom(), &multiname, global->vtable());
}

Quenvar::Atom PlayerToplevel::getDefinitionByName(Quenvar::String* name) {
    Quenvar::CodeContext* context = core()->codeContext();
    // With no running code the answer is a null object. getClassByName passes a null environment
    // on instead, which for a plain name ends in an error.
    if (!context) return Quenvar::kNullObjectAtom;
    return getDefinitionInDomain(context->domainEnv(), name);
}

Quenvar::ClassClosure* PlayerToplevel::getClassByNameInDomain(Quenvar::DomainEnv* domainEnv,
                                                              Quenvar::String* name) {
    const Quenvar::Atom definition = getDefinitionInDomain(domainEnv, name);
    Quenvar::ScriptObject* object =
        Quenvar::isObjectAtom(definition) ? Quenvar::atomObject(definition) : nullptr;
    Quenvar::ClassClosure* found = object ? object->asClassClosure() : nullptr;
    // The name may be defined and still not be a class, for example a function or a constant; that
    // case gets the class-not-found error below.
    if (found) return found;
    Quenvar::Multiname multiname;
    parseQualifiedName(name, multiname);
    throwReferenceError(Quenvar::ErrorId::ClassNotFound, &multiname, nullptr);
}

Quenvar::ClassClosure* PlayerToplevel::getClassByName(Quenvar::String* name) {
    Quenvar::CodeContext* context = core()->codeContext();
    return getClassByNameInDomain(context ? context->domainEnv() : nullptr, name);
}

// The same walk as a lookup, its catchable errors caught: the base and the element of a Vector
// name must both be defined, and a defining script that has not run runs.
bool PlayerToplevel::hasDefinitionInDomain(Quenvar::DomainEnv* domainEnv, Quenvar::String* name) {
    Quenvar::ExceptionFrame frame(core());
    try {
        const int32_t vectorAt = vectorApplicationAt(name);
        if (vectorAt >= 0) {
            // A bare "Vector" base is the builtin and needs no lookup. Any other base is checked
            // by the same method, under an exception frame of its own.
            const bool baseDefined =
                vectorAt == 0 ||
                hasDefinitionInDomain(domainEnv, name->substring(0, vectorAt + kVectorOpeningLength - 2));
            return baseDefined &&
                   hasDefinitionInDomain(
                       domainEnv, name->substring(vectorAt + kVectorOpeningLength, name->length() - 1));
        }
        Quenvar::Multiname multiname;
        parseQualifiedName(name, multiname);
        // Here null stands for a missing environment, which counts as not defined. Unknown and
        // ambiguous names arrive in the catch block below.
        return findDefiningScript(multiname, domainEnv) != nullptr;
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        Quenvar::Exception* exception = core()->currentException;
        // An uncatchable exception is thrown on, so that a mere question about a name does not
        // swallow it.
        if (exception && (exception->flags & Quenvar::Exception::kUncatchable))
            core()->throwException(exception);
        return false;
    }
}

// ----- raising

void PlayerToplevel::throwSecurityError(int errorId, Quenvar::String* a1, Quenvar::String* a2,
                                        Quenvar::String* a3) {
    builtinClassAt(kSecurityErrorClass)->throwError(errorId, a1, a2, a3);
}

// The position is one of the library's class indexes, so an error class can be raised that the
// builtins do not have.
void PlayerToplevel::throwApiError(uint32_t classPosition, int errorId, Quenvar::String* a1,
                                   Quenvar::String* a2) {
    apiClassAt(classPosition)->throwError(errorId, a1, a2);
}

// ----- classes bound to characters

ClassCharacterMap* PlayerToplevel::classMapOf(ScriptPlayer* movie) {
    // Each movie has one map, made when it is first asked for. The two searches below only read
    // the maps that exist.
    for (uint32_t i = 0; i < m_classMaps.length(); ++i)
        if (m_classMaps.get(i)->movie() == movie) return m_classMaps.get(i);
    ClassCharacterMap* map = ClassCharacterMap::create(core()->gc, movie);
    m_classMaps.add(map);
    return map;
}

Quenvar::ClassClosure* PlayerToplevel::findClassForCharacter(const SCharacter* character) {
    for (uint32_t i = 0; i < m_classMaps.length(); ++i) {
        ClassCharacterMap* map = m_classMaps.get(i);
        // A map may no longer have a movie; such a map stays in the list but is passed over.
        if (!map->movie()) continue;
        // The maps are asked in the order they were added, and the first that knows the character
        // decides.
        if (Quenvar::ClassClosure* found = map->classForCharacter(character)) return found;
    }
    return nullptr;
}

SCharacter* PlayerToplevel::findCharacterForClass(const Quenvar::Traits* type, int32_t expectedKind) {
    for (uint32_t i = 0; i < m_classMaps.length(); ++i) {
        ClassCharacterMap* map = m_classMaps.get(i);
        if (!map->movie()) continue;
        SCharacter* character = map->characterForType(type);
        if (!character) continue;
        int32_t kind = int32_t(character->type);
        // Loaded content counts as a sprite, so a caller that expects a sprite accepts it.
        if (kind == int32_t(CharacterType::LoadedContentHolder)) kind = int32_t(CharacterType::Sprite);
        // An expected kind of -1 accepts any character.
        if (expectedKind == -1 || kind == expectedKind) return character;
        // A class bound to the wrong kind of character does not lead on to the next map: the
        // player is marked first, because the throw below leaves the method. The error carries the
        // calling movie's URL, or an empty text when the caller is the player's own code.
        playerCore()->player()->setResourceLimitHit(true);
        ScriptPlayer* caller = getCallerScriptPlayer();
        throwApiError(Api::vantor_errors_InvalidSWFError::classIndex, PlayerErrorId::InvalidSwfData,
                      core()->newStringUTF8FromCString(caller ? caller->url.c_str() : ""));
    }
    return nullptr;
}

}  // namespace coreplayer
