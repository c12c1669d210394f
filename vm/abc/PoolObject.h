#pragma once
// The parsed form of one bytecode block: its constant pools, its methods, classes and
// scripts, and what is built lazily from the block's bytes that the interpreter, the
// verifier and compiled code look up by index. The parser fills it; it lives as long
// as any type, method or environment of the block.
//
// The block's bytes were checked when the pool was filled, so the lookups here decode
// them without bounds checks of their own; what they check is the index they are
// given. Multinames are kept as the offsets of their kind bytes and decoded on demand;
// strings stay positions in the block until first used, then become interned strings
// that never die while the pool lives. A lookup given a toplevel raises its errors
// there; one given none repeats a lookup that already passed when the block was
// loaded, and a fault then stops the process.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"
#include "vm/core/ApiVersion.h"
#include "vm/core/Atom.h"
#include "vm/core/NameBindingTable.h"
#include "vm/core/Namespace.h"

namespace Quenvar {

class AvmCore;
class CodeBuffer;
class Domain;
class MethodDebugInfo;
class MethodInfo;
class Multiname;
class Namespace;
class NamespaceSet;
class PoolStringTable;
class ResolvedNameTable;
class String;
class Toplevel;
class Traits;
class TraitsInPoolLookup;
struct CompiledBlockRecord;

class PoolObject : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced;
    static constexpr uint32_t kNameTableCapacity = 8;

    // Kind bytes of multiname entries.
    enum MultinameKind : uint8_t {
        kQName = 0x07,
        kQNameAttribute = 0x0D,
        kMultiname = 0x09,
        kMultinameAttribute = 0x0E,
        kRTQName = 0x0F,
        kRTQNameAttribute = 0x10,
        kRTQNameL = 0x11,
        kRTQNameLAttribute = 0x12,
        kMultinameL = 0x1B,
        kMultinameLAttribute = 0x1C,
        kTypeName = 0x1D,
    };
    // Kind bytes of default values.
    enum ValueKind : uint8_t {
        kUtf8Value = 0x01,
        kIntValue = 0x03,
        kUintValue = 0x04,
        kPrivateNamespaceValue = 0x05,
        kDoubleValue = 0x06,
        kNamespaceValue = 0x08,
        kFalseValue = 0x0A,
        kTrueValue = 0x0B,
        kNullValue = 0x0C,
        kPackageNamespaceValue = 0x16,
        kPackageInternalNamespaceValue = 0x17,
        kProtectedNamespaceValue = 0x18,
        kExplicitNamespaceValue = 0x19,
        kStaticProtectedNamespaceValue = 0x1A,
    };

    // `firstByte` is the block's first byte (its version word), or null for a pool
    // with no block; the pool starts with empty lists and no strings.
    PoolObject(AvmCore* core, CodeBuffer* code, const uint8_t* firstByte, ApiVersion apiVersion);
    ~PoolObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // An unsigned variable-length integer of the block: seven bits per byte, low group
    // first, bit 7 set while another byte follows; the fifth byte gives bits 28-31.
    static uint32_t readU30(const uint8_t*& position);

    // ----- filling (the parser)
    // The string table with `count` entries (at least one), entry 0 the empty string,
    // the others 0 until set. The section bounds are where the first entry's length
    // prefix starts and where the last string ends.
    void initStrings(uint32_t count, const uint8_t* sectionStart, const uint8_t* sectionEnd);
    // Entry `index` (1 .. count-1) is the string whose length prefix is at `position`.
    void setRawString(uint32_t index, const uint8_t* position);
    // A failing string section leaves no strings and no bounds.
    void clearStrings();
    // Multiname entry `index` is the one whose kind byte is at `position`; entries are
    // added in index order, entry 0 first.
    void addMultinameOffset(const uint8_t* position);
    const uint8_t* multinamePosition(uint32_t index) const;

    // ----- lookups
    // The caller checks the bound.
    String* getString(uint32_t index);
    Namespace* namespaceAt(uint32_t index) const { return namespaces.get(index); }
    NamespaceSet* namespaceSetAt(uint32_t index) const { return namespaceSets.get(index); }
    uint32_t multinameCount() const { return multinameOffsets.length(); }
    // Decodes the entry whose kind byte is at `position`; an unknown kind leaves `name`
    // as it was.
    void decodeNameAt(const uint8_t* position, Multiname& name);
    // 1032 unless 1 <= index < multiname count; 1033 unless the entry is a name with
    // both parts that is neither an attribute nor runtime-qualified, and (outside
    // builtin pools) a QName.
    void qualifiedNameAt(uint32_t index, Multiname& name, Toplevel* toplevel);
    // The type a multiname index names; null (the any type) for index 0.
    Traits* typeFromName(uint32_t index, Toplevel* toplevel, bool allowVoid);
    // Vector.<parameter>, or null when `base` is not the core's Vector type.
    Traits* vectorTypeOf(Toplevel* toplevel, Traits* base, Traits* parameter);
    // The name of Vector.<parameter> for a parameter of this pool: "ns::name" (the name
    // alone for a public namespace) without a trailing "$", a private namespace named
    // by its index here.
    String* vectorParameterName(Traits* parameter);
    // The value of an optional parameter's or a slot's default for a declared type.
    Atom defaultValueOf(Toplevel* toplevel, uint32_t index, uint32_t kind, Traits* type);
    // Builds the table of decoded names once.
    void buildResolvedNames();
    ResolvedNameTable* resolvedNames() const { return m_resolvedNames; }
    // The name of a method for profiling, or null; only with the core's method names on.
    String* methodNameOf(uint32_t methodIndex);
    // Whether one of the metadata entries listed at `position` is named `name`.
    bool hasMetadataNamed(const uint8_t* position, const String* name);
    // Gives every resolved string its own copy of characters it borrows from the block.
    void copyBorrowedStrings();

    // The domain's lookups, when the domain installs them (it outlives the pool).
    void setTraitsLookup(TraitsInPoolLookup* lookup) { m_traitsLookup = lookup; }
    Traits* findTraitsByMultiname(const Multiname& name, bool& ambiguous);
    Traits* findTraitsByNameAndNS(String* name, Namespace* ns);
    void addNamedTraits(String* name, Namespace* ns, Traits* type);
    // Records `script` as the script that defines `name` in `ns`.
    void addNamedScript(String* name, Namespace* ns, MethodInfo* script);

    const uint8_t* stringSectionStart() const { return m_stringSectionStart; }
    const uint8_t* stringSectionEnd() const { return m_stringSectionEnd; }

    // ----- fields, in the order of the block
    AvmCore* const core;
    Zunder::DataList<int32_t> intConstants;
    Zunder::DataList<uint32_t> uintConstants;
    // The collected lists sit in unions: a pool that dies in a sweep must not touch
    // their blocks, which die in the same sweep and may be gone already, so only a pool
    // deleted outside a sweep destroys them.
    // Boxed doubles: the pointer is a double atom without its tag.
    union {
        Zunder::GCList<double> doubleConstants;
    };
    union {
        Zunder::RCList<Namespace> namespaces;
    };
    union {
        Zunder::GCList<NamespaceSet> namespaceSets;
    };
    // Offsets from the block start of each multiname entry's kind byte.
    Zunder::DataList<uint32_t> multinameOffsets;
    // Offsets from the block start of each metadata entry's name.
    Zunder::DataList<uint32_t> metadataNameOffsets;
    // Set by the domain code.
    Zunder::GCMember<Domain> domain;
    uint32_t metadataCount = 0;
    uint32_t intCount = 0;
    uint32_t uintCount = 0;
    uint32_t doubleCount = 0;
    uint32_t stringCount = 0;
    uint32_t namespaceCount = 0;
    uint32_t namespaceSetCount = 0;
    // Filled and searched by the domain code.
    Zunder::GCMember<NameReferenceTable<Traits>> namedTraits;
    Zunder::GCMember<NameReferenceTable<Traits>> cachedTraits;
    Zunder::GCMember<NameReferenceTable<MethodInfo>> namedScripts;
    Zunder::GCMember<NameReferenceTable<MethodInfo>> cachedScripts;
    Zunder::GCMember<CodeBuffer> code;
    const uint8_t* const firstByte;
    // The block's version word: minor version low, major version high.
    const uint32_t version;
    union {
        Zunder::GCList<Traits> classTraits;
    };
    union {
        Zunder::GCList<Traits> scriptTraits;
    };
    union {
        Zunder::GCList<MethodInfo> methods;
    };
    // By method id, only with a debugger.
    union {
        Zunder::GCList<MethodDebugInfo> methodDebugInfos;
    };
    // By method id, only with the core's method names on: positive, the string index of
    // the method's name; negative, the negated multiname index of the trait that
    // defines it; 0, none.
    Zunder::DataList<int32_t> methodNameEntries;
    ApiVersion apiVersion;
    // -1 until the parser numbers the pool's methods.
    int32_t methodNumberBase = -1;
    uint32_t verboseFlags = 0;
    bool isBuiltin = false;
    const CompiledBlockRecord* compiledRecord = nullptr;

private:
    [[noreturn]] void cpoolIndexOutOfRange(Toplevel* toplevel, uint32_t index, uint32_t count);
    [[noreturn]] void cpoolEntryWrongType(Toplevel* toplevel, uint32_t index);
    // The first namespace entry from 1 equal to `ns`, or -1.
    int32_t namespaceIndexOf(const Namespace* ns) const;

    Zunder::GCMember<ResolvedNameTable> m_resolvedNames;
    Zunder::GCMember<PoolStringTable> m_strings;
    const uint8_t* m_stringSectionStart = nullptr;
    const uint8_t* m_stringSectionEnd = nullptr;
    TraitsInPoolLookup* m_traitsLookup = nullptr;
    // gcTrace names every list, domain, the four name tables, code, m_resolvedNames and
    // m_strings.
};

}  // namespace Quenvar
