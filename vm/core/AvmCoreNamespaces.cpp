// Namespaces made from script values, in the API version of the running code.

#include <algorithm>

#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/String.h"

namespace Quenvar {

namespace {

// A QName's known URI, else the interned string form of the value.
String* uriOf(AvmCore* core, Atom value) {
    if (isObjectAtom(value) && core->objectModel->builtinTypeOf(atomObject(value)) == kBuiltinTypeQName) {
        const Atom uri = Atom(core->objectModel->qnameUri(atomObject(value)));
        if (isStringAtom(uri)) return core->internString(atomString(uri));
    }
    return core->internString(core->convertToString(value));
}

}  // namespace

// The public namespace of the running code's API version.
Namespace* AvmCore::findPublicNamespace() {
    // A version outside 0..68 is taken as the nearest one, as `rankOf` takes it.
    const int32_t version = std::clamp(getApiVersionFromCallStack().value, 0, kLatestApiVersion);
    return publicNamespaces->nsAt(uint32_t(version));
}

// A namespace of the running code's API version: a copy of a namespace value, or one
// whose URI is the value's string form, with the empty prefix for the empty URI and no
// prefix otherwise.
Namespace* AvmCore::newNamespace(Atom value, uint32_t kind) {
    const Namespace::Kind namespaceKind = Namespace::Kind(kind & Namespace::kKindMask);
    const ApiVersionRank rank = rankOf(getApiVersionFromCallStack());
    if (isNamespaceAtom(value)) {
        Namespace* ns = atomNamespace(value);
        return Namespace::create(ns->getPrefix(), ns->getURI(), namespaceKind, rank);
    }
    String* uri = uriOf(this, value);
    const Atom prefix = uri->isEmpty() ? stringToAtom(emptyString) : kUndefinedAtom;
    return Namespace::create(prefix, uri, namespaceKind, rank);
}

// The two-argument form. With a URI the prefix is kept when it is undefined, empty or
// an XML name, and dropped otherwise; with the empty URI only an empty or undefined
// prefix is allowed (null otherwise, for the caller to raise) and becomes empty.
Namespace* AvmCore::newNamespaceFromAtoms(Atom prefix, Atom uriValue, uint32_t kind) {
    String* uri = uriOf(this, uriValue);
    Atom keptPrefix;
    if (!uri->isEmpty()) {
        if (prefix == kUndefinedAtom || prefix == stringToAtom(emptyString))
            keptPrefix = prefix;
        else if (isXMLName(prefix))
            keptPrefix = stringToAtom(internString(convertToString(prefix)));
        else
            keptPrefix = kUndefinedAtom;
    } else {
        if (prefix != kUndefinedAtom && !convertToString(prefix)->isEmpty()) return nullptr;
        keptPrefix = stringToAtom(emptyString);
    }
    return Namespace::create(keptPrefix, uri, Namespace::Kind(kind & Namespace::kKindMask),
                             rankOf(getApiVersionFromCallStack()));
}

}  // namespace Quenvar
