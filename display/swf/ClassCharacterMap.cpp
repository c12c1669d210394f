/*
 * Links script classes and the characters they are bound to, in both directions. Classes sit in a
 * traced list and the character map holds indexes into it, so the collector sees them. The reverse
 * map goes by a class's instance type. In both maps the first binding wins.
 */
#include "display/swf/ClassCharacterMap.h"

#include "display/swf/ScriptPlayer.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {

namespace {

const Quenvar::Traits* instanceTypeOf(Quenvar::ClassClosure* boundClass) {
    return boundClass->ivtable()->traits();
}

}  // namespace

ClassCharacterMap* ClassCharacterMap::create(Zunder::GC* gc, ScriptPlayer* movie) {
    return new (gc) ClassCharacterMap(movie);
}

ClassCharacterMap::ClassCharacterMap(ScriptPlayer* movie)
    : m_movie(movie), m_classes(Zunder::GC::gcOf(this)) {}

Quenvar::ClassClosure* ClassCharacterMap::setClassForCharacter(const SCharacter* character,
                                                               Quenvar::ClassClosure* boundClass) {
    // The index is taken before the class is added: with three classes held, the new one is noted
    // as 3 and then lands there. If the character is already bound, its present class is returned
    // and nothing is added.
    auto [at, added] = m_classOfCharacter.try_emplace(character, m_classes.length());
    if (!added) return m_classes.get(at->second);
    m_classes.add(boundClass);
    return boundClass;
}

Quenvar::ClassClosure* ClassCharacterMap::bindClass(SCharacter* character,
                                                    Quenvar::ClassClosure* boundClass) {
    // A class bound to two characters leads back to the first, while both characters lead to the
    // class.
    m_characterOfType.try_emplace(instanceTypeOf(boundClass), character);
    return setClassForCharacter(character, boundClass);
}

Quenvar::ClassClosure* ClassCharacterMap::classForCharacter(const SCharacter* character) const {
    auto found = m_classOfCharacter.find(character);
    return found == m_classOfCharacter.end() ? nullptr : m_classes.get(found->second);
}

SCharacter* ClassCharacterMap::characterForType(const Quenvar::Traits* type) const {
    // Climbs the base types, so an instance of an unbound subclass gets the character of its
    // nearest bound ancestor.
    for (; type; type = type->base()) {
        auto found = m_characterOfType.find(type);
        if (found != m_characterOfType.end()) return found->second;
    }
    return nullptr;
}

bool ClassCharacterMap::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_movie);
    m_classes.gcTrace(gc);
    return false;
}

}  // namespace coreplayer
