/*
 * Fills the core's builtin type table by looking up fixed names among a block's parsed types.
 * Instance entries are placed by kind code, class entries by their position in a name list,
 * starting right after the XML entry. A name that the block lacks leaves a null entry and raises
 * no error. The null and void types are made here, not looked up.
 */
#include "vm/abc/BuiltinTraitsTable.h"

#include <cstring>
#include <iterator>

#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/String.h"

namespace Quenvar {

namespace {

struct NamedKind {
    const char* name;
    BuiltinTypeCode kind;
};

// Object is not here: the parser makes the block's first type without a base the
// Object type.
constexpr NamedKind kInstanceEntries[] = {
    {"Array", kBuiltinTypeArray},
    {"Boolean", kBuiltinTypeBoolean},
    {"Class", kBuiltinTypeClass},
    {"Date", kBuiltinTypeDate},
    {"Error", kBuiltinTypeError},
    {"Function", kBuiltinTypeFunction},
    {"int", kBuiltinTypeInt},
    {"Math", kBuiltinTypeMath},
    {"MethodClosure", kBuiltinTypeMethodClosure},
    {"Namespace", kBuiltinTypeNamespace},
    {"Number", kBuiltinTypeNumber},
    {"QName", kBuiltinTypeQName},
    {"RegExp", kBuiltinTypeRegExp},
    {"String", kBuiltinTypeString},
    {"uint", kBuiltinTypeUint},
    {"Vector", kBuiltinTypeVector},
    {"Vector$double", kBuiltinTypeVectorDouble},
    {"Vector$int", kBuiltinTypeVectorInt},
    {"Vector$object", kBuiltinTypeVectorObject},
    {"Vector$uint", kBuiltinTypeVectorUint},
    {"XMLList", kBuiltinTypeXMLList},
    {"XML", kBuiltinTypeXML},
};

// In the order of the table's class entries.
constexpr const char* kClassEntries[] = {"Object$", "Class$",  "Math$",    "int$",   "uint$",
                                         "String$", "Number$", "Boolean$", "Vector$"};
// Kind k sits at index k - 1, so the index equal to XML's kind is the one after XML's entry:
// Object$ goes there and Vector$ eight places on. The two ranges stay apart only while no instance
// kind is above XML's.
constexpr int kFirstClassEntry = kBuiltinTypeXML;

// The first type of the list named `name`, in any namespace.
Traits* findByName(AvmCore* core, const Zunder::GCList<Traits>& types, const char* name) {
    // Interning gives equal strings one object, so comparing pointers below is enough.
    String* interned = core->internStringLatin1(name, int32_t(std::strlen(name)));
    for (uint32_t i = 0; i < types.length(); ++i) {
        Traits* type = types.get(i);
        if (type && type->name() == interned) return type;
    }
    return nullptr;
}

Traits* singletonType(AvmCore* core, const char* name, BuiltinTypeCode kind) {
    Traits* type = Traits::create(core, nullptr, 0, 0, Traits::kSingletonRole);
    type->setName(core->publicNamespace, core->internStringLatin1(name, int32_t(std::strlen(name))));
    type->setFlag(Traits::kFinal, true);
    type->setBuiltinType(kind);
    // The new type enters the table here, so a caller with no other use for it can drop the
    // result, as is done for null.
    core->builtinTraits[kind - 1] = type;
    return type;
}

}  // namespace

bool builtinTraitsEmpty(const AvmCore* core) {
    for (const Traits* type : core->builtinTraits)
        if (type) return false;
    return true;
}

Traits* fillBuiltinInstanceEntries(AvmCore* core, const Zunder::GCList<Traits>& instances) {
    singletonType(core, "null", kBuiltinTypeNull);
    Traits* voidType = singletonType(core, "void", kBuiltinTypeVoid);
    for (const NamedKind& entry : kInstanceEntries) {
        Traits* type = findByName(core, instances, entry.name);
        // The link goes both ways: the entry leads from kind to type, and the code set on the type
        // leads back.
        core->builtinTraits[entry.kind - 1] = type;
        if (type) type->setBuiltinType(entry.kind);
    }
    // Runs after the loop because it reads the entries the loop has just filled; either may be
    // null.
    for (BuiltinTypeCode xmlKind : {kBuiltinTypeXMLList, kBuiltinTypeXML})
        if (Traits* type = core->builtinTraits[xmlKind - 1]) type->setFlag(Traits::kDynamic, false);
    return voidType;
}

void fillBuiltinClassEntries(AvmCore* core, PoolObject* pool) {
    // The order of the name list is the table's layout: moving a name in it moves its entry too.
    for (int k = 0; k < int(std::size(kClassEntries)); ++k)
        core->builtinTraits[kFirstClassEntry + k] = findByName(core, pool->classTraits, kClassEntries[k]);
}

}  // namespace Quenvar
