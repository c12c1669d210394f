#pragma once
// The class object of Font: it makes FontObject instances and keeps the toplevel's two
// registries of fonts that script registered, one for CFF fonts and one for the others,
// each a plain object from a font's key to its instance, so registering a font of the
// same key again replaces its entry. The registries live as long as the class object,
// which is its toplevel's.
//
// Listing answers the caller's movie's embedded fonts, then the registered ones, sorted
// by name without regard to case; this platform reports no device fonts.

#include "base/memory/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class FontObject;

class FontClass : public ClassClosure {
public:
    explicit FontClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    ScriptObject* enumerateFonts(bool enumerateDeviceFonts);
    // TypeError 2007 naming "font" for null; ArgumentError 1508 naming "font" for a class
    // bound to no font character.
    void registerFont(ScriptObject* font);

private:
    FontObject* newFont();
    ScriptObject* registry(bool cff);

    Zunder::RCMember<ScriptObject> m_classicFonts;
    Zunder::RCMember<ScriptObject> m_cffFonts;
    // gcTrace names both registries.
};

}  // namespace Quenvar
