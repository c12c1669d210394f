#include "core/AvmCore.h"

#include <bit>
#include <iterator>

#include "core/HeapAtomHashtable.h"
#include "core/Namespace.h"
#include "core/NamespaceSet.h"
#include "core/QCache.h"
#include "core/String.h"
#include "memory/FixedMalloc.h"

namespace Quenvar {

AvmCore* AvmCore::coreOf(const Zunder::GC* gc) { return static_cast<AvmCore*>(gc->core()); }

void* AvmCore::operator new(size_t size) { return Zunder::FixedMalloc::globalAlloc(size); }
void AvmCore::operator delete(void* block) { Zunder::FixedMalloc::globalFree(block); }

AvmCore::AvmCore(Zunder::GC* gc, uint32_t apiVersionSeries)
    : GCRoot(gc),
      apiVersionSeries(apiVersionSeries),
      apiVersionSeriesMask(1u << apiVersionSeries),
      gc(gc),
      gcCallback(gc, this) {
    gc->setCore(this);
    bindingsCache = new (gc) QCache(32);
    metadataCache = new (gc) QCache(1);
    signatureCache = new (gc) QCache(32);
    versionedURIs = new (gc) HeapAtomHashtable(gc, 2);
    initInternTables();
    undefinedString = constantString("undefined");
    nullString = constantString("null");
    trueString = constantString("true");
    falseString = constantString("false");
    objectString = constantString("object");
    booleanString = constantString("boolean");
    numberString = constantString("number");
    stringString = constantString("string");
    xmlString = constantString("xml");
    functionString = constantString("function");
    auto* nanBox = static_cast<double*>(gc->alloc(sizeof(double), 0));
    *nanBox = std::bit_cast<double>(uint64_t(0x7FFFFFFFE0000000));
    nanAtom = reinterpret_cast<Atom>(nanBox) | kAtomTagDouble;
    for (int unit = 0; unit < kCharStringCount; ++unit) {
        const char text = char(unit);
        String* single = internString(String::createLatin1(this, &text, 1, 0, false));
        single->incrementRef();
        charStrings[unit] = single;
    }
    booleanStrings[0] = falseString;
    booleanStrings[1] = trueString;
    String* empty = internString(String::createLatin1(this, "", 0, 0, true));
    empty->incrementRef();
    emptyString = empty;
    publicNamespace = internNamespace(newNamespaceWithVersion(emptyString, Namespace::kPublic, 0));
    publicNamespace->incrementRef();
    versionedURIs->add(stringToAtom(emptyString), kTrueAtom);
    publicNamespaces = NamespaceSet::create(gc, kApiVersionCount);
    for (uint32_t version = 0; version < uint32_t(kApiVersionCount); ++version)
        publicNamespaces->setNsAt(version,
                                  internNamespace(newNamespaceWithVersion(emptyString, Namespace::kPublic, version)));
}

// Interned over their constant bytes, so they compare by identity with script names.
String* AvmCore::constantString(const char* text) {
    String* name = internConstantStringLatin1(text);
    name->incrementRef();
    return name;
}

AvmCore::~AvmCore() {
    gc->setCore(nullptr);
    for (QCache** cache : {&bindingsCache, &metadataCache, &signatureCache}) {
        delete *cache;
        *cache = nullptr;
    }
    destroyInternTables();
    delete publicNamespaces;
    publicNamespaces = nullptr;
    delete versionedURIs;
    versionedURIs = nullptr;
    for (int unit = kCharStringCount - 1; unit >= 0; --unit) {
        if (charStrings[unit]) charStrings[unit]->decrementRef();
        charStrings[unit] = nullptr;
    }
    booleanStrings[0] = booleanStrings[1] = nullptr;
    String** constants[] = {&undefinedString, &nullString, &trueString, &falseString, &objectString,
                            &booleanString, &numberString, &stringString, &xmlString, &functionString};
    for (int i = int(std::size(constants)) - 1; i >= 0; --i) {
        if (*constants[i]) (*constants[i])->decrementRef();
        *constants[i] = nullptr;
    }
    if (publicNamespace) publicNamespace->decrementRef();
    publicNamespace = nullptr;
    if (emptyString) emptyString->decrementRef();
    emptyString = nullptr;
}

void AvmCore::setCacheSize(const CacheSizes& sizes) {
    if (verboseFlags & kVerboseTraits) {
        console.writeCString("setCacheSize: bindings ").writeUint(sizes.bindings);
        console.writeCString(" metadata ").writeUint(sizes.metadata).writeChar('\n');
    }
    bindingsCache->resize(sizes.bindings);
    metadataCache->resize(sizes.metadata);
    signatureCache->resize(sizes.methods);
}

void AvmCore::flushCaches() {
    bindingsCache->flush();
    metadataCache->flush();
    signatureCache->flush();
}

}  // namespace Quenvar
