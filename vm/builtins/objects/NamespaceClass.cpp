#include "vm/builtins/objects/NamespaceClass.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr int kNamespaceClassId = 3;

}  // namespace

NamespaceClass::NamespaceClass(VTable* classVTable) : ClassClosure(classVTable) {
    toplevel()->setBuiltinClass(kNamespaceClassId, this);
    createVanillaPrototype();
}

Atom NamespaceClass::call(int argc, Atom* argv) {
    if (argc == 1 && isNamespaceAtom(argv[1])) return argv[1];
    return construct(argc, argv);
}

Atom NamespaceClass::construct(int argc, Atom* argv) {
    AvmCore* c = core();
    if (argc == 0)
        return namespaceToAtom(
            c->internNamespace(c->newNamespace(stringToAtom(c->emptyString), Namespace::kPublic)));
    if (argc == 1) return namespaceToAtom(c->newNamespace(argv[1], Namespace::kPublic));
    Namespace* ns = c->newNamespaceFromAtoms(argv[1], argv[2], Namespace::kPublic);
    if (!ns) toplevel()->throwTypeError(ErrorId::IllegalPrefixForNoNamespace, c->convertToString(argv[1]));
    return namespaceToAtom(ns);
}

}  // namespace Quenvar
