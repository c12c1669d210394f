/*
 * Makes RegExp objects for script calls, for `new` and for subclass instances, and holds the
 * prototype they delegate to. Both script entries take the receiver in argv[0] and the pattern and
 * flags in argv[1] and argv[2]; call hands over to construct unless it can return its argument.
 * All creation ends in RegExpObject's create or copyOf.
 */
#include "vm/builtins/regexp/RegExpClass.h"

#include "vm/abc/VTable.h"
#include "vm/builtins/regexp/RegExpObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

RegExpClass::RegExpClass(VTable* classVTable) : ClassClosure(classVTable, &createRegExpObjectProc) {
    if (VTable* instances = ivtable()) {
        AvmCore* core = this->core();
        setPrototypePtr(RegExpObject::create(instances, toplevel()->objectPrototype(),
                                             core->internConstantStringLatin1("(?:)"), core->emptyString));
    }
}

ScriptObject* RegExpClass::createRegExpObjectProc(ScriptObject* classObject) {
    auto* self = static_cast<ClassClosure*>(classObject);
    return RegExpObject::create(self->ivtable(), self->prototypePtr(), self->core()->emptyString, nullptr);
}

RegExpObject* RegExpClass::asRegExp(Atom value) {
    VTable* instances = ivtable();
    // The type test must pass before the cast below; istype lets instances of subclasses through
    // too.
    if (!instances || !isObjectAtom(value) || !core()->istype(value, instances->traits())) return nullptr;
    return static_cast<RegExpObject*>(atomObject(value));
}

Atom RegExpClass::call(int argc, Atom* argv) {
    if (argc >= 1 && (argc < 2 || argv[2] == kUndefinedAtom) && asRegExp(argv[1])) return argv[1];
    return construct(argc, argv);
}

Atom RegExpClass::construct(int argc, Atom* argv) {
    if (!ivtable()) toplevel()->throwTypeError(ErrorId::CorruptAbc);
    const Atom pattern = argc >= 1 ? argv[1] : kUndefinedAtom;
    const Atom flags = argc >= 2 ? argv[2] : kUndefinedAtom;
    if (RegExpObject* other = asRegExp(pattern)) {
        if (flags != kUndefinedAtom) toplevel()->throwTypeError(ErrorId::FlagsWithRegExp);
        return RegExpObject::copyOf(other)->toAtom();
    }
    AvmCore* core = this->core();
    // Only undefined means an empty pattern; null goes through convertToString. Undefined flags
    // stay a null pointer, not an empty string, because that lets create read flags from a source
    // such as `/a/g`.
    String* source = pattern == kUndefinedAtom ? core->emptyString : core->convertToString(pattern);
    String* flagsText = flags == kUndefinedAtom ? nullptr : core->convertToString(flags);
    return RegExpObject::create(ivtable(), prototypePtr(), source, flagsText)->toAtom();
}

}  // namespace Quenvar
