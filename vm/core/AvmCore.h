#pragma once
// One instance of the script virtual machine.
//
// The core is a root of its collector, allocated from FixedMalloc, so the collector
// scans it conservatively. It holds one counted reference to each string it caches
// (the empty string, one string per code unit 0x00-0x7F and the constant names the
// conversions answer with), so those strings live as long as the core; string creators
// hand them out instead of allocating. The boxed NaN is an uncounted double box that
// only the core's own word keeps alive.
//
// The atom operations (boxing, conversions, comparisons, typeof, type tests and the
// counted atom stores) live in AvmCoreAtoms.cpp; the encoding is in Atom.h.

#include <cstdint>

#include "core/Atom.h"
#include "core/PrintWriter.h"
#include "memory/GCRoot.h"

namespace Quenvar {

class AtomObjectModel;
class AtomPrinter;
class GCOutputStream;
class QCache;
class String;
class Traits;

class AvmCore : public Zunder::GCRoot {
public:
    static constexpr int kCharStringCount = 128;
    // Bits of `verboseFlags`.
    static constexpr uint32_t kVerboseTraits = 0x04000000;

    // Capacities of the three caches, as the host's settings give them.
    struct CacheSizes {
        uint16_t bindings = 32;
        uint16_t metadata = 1;
        uint16_t methods = 32;
    };

    AvmCore(Zunder::GC* gc, uint32_t apiVersionSeries);
    ~AvmCore() override;
    AvmCore(const AvmCore&) = delete;
    AvmCore& operator=(const AvmCore&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    // The core whose collector is `gc`, or null when none is registered. Strings know
    // their collector, not their core; this is how they reach the core's caches.
    static AvmCore* coreOf(const Zunder::GC* gc);

    // ----- atoms: boxing and conversions
    Atom doubleToAtom(double value);
    Atom booleanAtom(Atom atom);
    Atom numberAtom(Atom atom);
    static bool toBoolean(Atom atom);
    double toNumber(Atom atom);
    int32_t toInt32(Atom atom);
    static int32_t doubleToInt32(double value);
    static int32_t doubleToInt32Fast(double value);
    Atom toPrimitive(Atom atom);
    String* convertToString(Atom atom);
    String* coerceToString(Atom atom);
    String* doubleToString(double value);

    // ----- atoms: operators
    Atom equals(Atom lhs, Atom rhs);
    Atom strictEquals(Atom lhs, Atom rhs);
    Atom compare(Atom lhs, Atom rhs);
    String* typeOf(Atom atom);

    // ----- atoms: type tests
    bool istype(Atom atom, Traits* type);
    bool isBuiltinType(Atom atom, uint32_t code);
    bool isBuiltinTypeMask(Atom atom, uint32_t mask);
    bool isDictionary(Atom atom);
    ScriptObject* asXML(Atom atom);
    ScriptObject* asXMLList(Atom atom);
    ScriptObject* asQName(Atom atom);
    void* xmlNodeOf(Atom atom);

    // ----- atoms: integer arithmetic
    Atom addIntToAtom(Atom atom, int32_t delta);
    Atom addIntToAtomAsInt32(Atom atom, int32_t delta);

    // ----- atoms: counted stores into collected slots
    // The new atom's referent is retained before the old one is released, so storing an
    // atom over itself never lets its count reach zero.
    static void atomWriteBarrier(Zunder::GC* gc, const void* container, Atom* slot, Atom value);
    // For a slot that holds nothing yet.
    static void atomWriteBarrierInit(Zunder::GC* gc, const void* container, Atom* slot, Atom value);
    static void atomWriteBarrierClear(Atom* slot);
    static void releaseAtomRegion(Atom* slots, uint32_t count);
    static void releaseAtomRegionToNull(Atom* slots, uint32_t count);

    // ----- configuration and output
    // Sets each cache's capacity, discarding what the cache held.
    void setCacheSize(const CacheSizes& sizes);
    void flushCaches();
    void setConsoleStream(GCOutputStream* stream) { console.setStream(stream); }

    uint32_t apiVersionSeries;
    uint32_t apiVersionSeriesMask;
    // Verbose and diagnostic output; the host attaches the stream.
    PrintWriter console{this, nullptr};
    Zunder::GC* gc;
    uint32_t verboseFlags = 0;
    // The most recently used type bindings, type metadata and method signatures, kept
    // alive while their owners hold only weak references to them.
    QCache* bindingsCache = nullptr;
    QCache* metadataCache = nullptr;
    QCache* signatureCache = nullptr;
    // Installed by the object model before any object, namespace or type exists.
    AtomObjectModel* objectModel = nullptr;
    // Installed by the object model with it; the console prints objects through it.
    AtomPrinter* atomPrinter = nullptr;
    // The constant names, in creation order. They become interned strings when the
    // intern table exists.
    String* undefinedString = nullptr;
    String* nullString = nullptr;
    String* trueString = nullptr;
    String* falseString = nullptr;
    String* objectString = nullptr;
    String* booleanString = nullptr;
    String* numberString = nullptr;
    String* stringString = nullptr;
    String* xmlString = nullptr;
    String* functionString = nullptr;
    // The quiet NaN with bits 0x7FFFFFFFE0000000, boxed once.
    Atom nanAtom = kUndefinedAtom;
    String* booleanStrings[2] = {};
    String* charStrings[kCharStringCount] = {};
    String* emptyString = nullptr;

private:
    String* constantString(const char* text);
    bool sameXmlStringForms(Atom lhs, Atom rhs);
};

}  // namespace Quenvar
