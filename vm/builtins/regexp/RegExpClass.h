#pragma once
// The class object of RegExp. Construction takes a pattern and flags, or another RegExp
// to copy (without flags); called as a function with a RegExp and no flags it answers
// that RegExp itself. Its prototype is a RegExp of the source "(?:)" with no flags.

#include "BuiltinSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class RegExpObject;

class RegExpClass : public ClassClosure {
public:
    explicit RegExpClass(VTable* classVTable);

    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;

    // The RegExp `value` refers to, when it is an instance of RegExp; else null.
    RegExpObject* asRegExp(Atom value);

private:
    // Instances made without construct (subclasses) are RegExps too: of an empty source.
    static ScriptObject* createRegExpObjectProc(ScriptObject* classObject);

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::RegExp::statics::Slots m_slots;
};

}  // namespace Quenvar
