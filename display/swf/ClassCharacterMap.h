#pragma once
// The classes a movie's symbol-class tags bind to its characters: one map per movie,
// kept by the toplevel of the movie's domain, which looks a character's class up when
// a timeline object is constructed and a class's character when script code makes an
// instance of a symbol class.
//
// Binding: a character keeps the first class bound to it, and a class's type names the
// first character bound to it. The map holds every class it names (`m_classes`), so the
// instance types the type table is keyed by live as long as the map; the keys are only
// compared, never followed. Characters are the movie's, which the map never outlives
// in use: the toplevel skips a map whose movie is gone (`movie()` null).

#include <cstdint>
#include <unordered_map>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"

namespace Quenvar {
class ClassClosure;
class Traits;
}  // namespace Quenvar

namespace coreplayer {

class ScriptPlayer;
struct SCharacter;

class ClassCharacterMap final : public Zunder::GCTraceableObject {
public:
    static ClassCharacterMap* create(Zunder::GC* gc, ScriptPlayer* movie);

    // Null once the movie is collected.
    ScriptPlayer* movie() const { return m_movie.get(); }
    // The class becomes the character's unless it has one; answers the character's class.
    Quenvar::ClassClosure* setClassForCharacter(const SCharacter* character,
                                                Quenvar::ClassClosure* boundClass);
    // The class's type names the character unless it names one already, then
    // `setClassForCharacter`.
    Quenvar::ClassClosure* bindClass(SCharacter* character, Quenvar::ClassClosure* boundClass);
    // Null when no class is bound to the character.
    Quenvar::ClassClosure* classForCharacter(const SCharacter* character) const;
    // The character bound to the type, else to its nearest base that has one; null when none.
    SCharacter* characterForType(const Quenvar::Traits* type) const;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

private:
    explicit ClassCharacterMap(ScriptPlayer* movie);

    Zunder::WeakMember<ScriptPlayer> m_movie;
    Zunder::CollectedOwnerList<Zunder::GCList<Quenvar::ClassClosure>> m_classes;
    // Values are positions in m_classes.
    std::unordered_map<const SCharacter*, uint32_t> m_classOfCharacter;
    std::unordered_map<const Quenvar::Traits*, SCharacter*> m_characterOfType;
    // gcTrace names m_movie and m_classes.
};

}  // namespace coreplayer
