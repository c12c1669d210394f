#pragma once
// Turns one bytecode block into a pool: the constant pools, one method record per
// method, an instance type and a class type per class, a script type per script and
// the activation types of method bodies. Bodies are only located, never verified, and
// names are bound to slots and methods later, from the block, by the types themselves.
//
// Every count and index is checked as it is read and the first fault raises a
// VerifyError through the toplevel; the parse is abandoned by that throw and the
// partly filled pool becomes unreachable. The blocks parsed while the core starts have
// no toplevel: a fault in them stops the process. The block is never trusted: no read
// leaves [first byte, end).
//
// A movie's block is a 24-byte stub naming a compiled-script record; the parser parses
// the record's own bytes, once per core.

#include <cstddef>
#include <cstdint>

#include "base/vmpi/VMList.h"
#include "vm/core/ApiVersion.h"

namespace Quenvar {

class AvmCore;
class BlockNatives;
class CodeBuffer;
class Domain;
class MethodInfo;
class Multiname;
class Namespace;
class NamespaceSet;
class PoolObject;
class PrintWriter;
class String;
class Toplevel;
class Traits;

class AbcParser {
public:
    // Accepted version words: 46.16, 47.12 and 0 (a stub).
    static constexpr uint32_t kVersion46_16 = 0x002E0010;
    static constexpr uint32_t kVersion47_12 = 0x002F000C;
    static constexpr uint32_t kStubVersion = 0;

    // The pool of the block; never null, every failure raises. Without `natives` the
    // block must be a stub. A pool made for a `domain` is bound to it before any name is
    // resolved, so its types and scripts are found, and find others, through the domain;
    // without one the pool keeps its names to itself.
    static PoolObject* decodeAbc(AvmCore* core, CodeBuffer* code, Toplevel* toplevel, Domain* domain,
                                 const BlockNatives* natives, ApiVersion apiVersion);
    // 1107 for fewer than 4 bytes, 1042 for a version word that is not accepted, else 0.
    static int32_t checkVersion(const CodeBuffer* code, uint32_t& version);

private:
    AbcParser(AvmCore* core, CodeBuffer* code, Toplevel* toplevel, Domain* domain,
              const BlockNatives* natives);

    // Refusals raise, so a parse that returns has a pool.
    PoolObject* parse(ApiVersion apiVersion);

    // ----- passes
    void parseIntPool();
    void parseUintPool();
    void parseDoublePool();
    void parseStringPool();
    void parseNamespacePool(ApiVersion apiVersion);
    void parseNamespaceSetPool();
    void parseMultinamePool();
    void checkTypeNameChains();
    void parseMethods();
    void parseMetadata();
    void parseInstances();
    void parseClasses();
    void parseScripts();
    void parseMethodBodies();

    struct TraitsRequest {
        uint16_t instanceSize;
        uint16_t slotOffset;
        Traits* base;
        Namespace* ns;
        String* name;
        // The script whose definitions the traits are, or null.
        MethodInfo* definingScript;
        // Where the type's definition starts, and where its trait count is.
        const uint8_t* definitionPosition;
        const uint8_t* traitsPosition;
        uint8_t role;
        Namespace* protectedNamespace;
        bool isFinal;
    };
    Traits* readTraits(const TraitsRequest& request);
    // The steps of readTraits, one trait at a time.
    struct TraitRead;
    Traits* createRequestedType(const TraitsRequest& request);
    void readTraitHead(TraitRead& trait);
    void readTraitBody(TraitRead& trait);
    void readSlotTrait(const TraitRead& trait);
    void readMethodTrait(TraitRead& trait);
    void readClassTrait(TraitRead& trait);
    void readTraitMetadata(TraitRead& trait);
    void addScriptDefinition(const TraitRead& trait, MethodInfo* script);
    void attachClassMetadata(const TraitRead& trait, const TraitsRequest& request);
    void flagTraitMethod(const TraitRead& trait, bool typeIsFinal);
    void readExecPolicy(MethodInfo* method, uint32_t metadataIndex);
    uint32_t parseOsrValue(String* value);

    // ----- readers
    uint8_t readU8();
    uint32_t readU30();
    // A 32-bit value in the u30 encoding, without the limit.
    uint32_t readU32();
    // A section's head count: no more than the bytes left.
    uint32_t readCount();
    void checkCount(uint64_t count);
    uint32_t readStringIndex(bool allowZero);
    Namespace* readNamespaceIndex();
    MethodInfo* readMethodIndex();
    // The multiname index read.
    uint32_t readQualifiedName(Multiname& name);
    // The namespace a type named `name` is defined in.
    Namespace* typeNamespaceOf(const Multiname& name);
    void checkInitializerUnbound(MethodInfo* method);
    size_t bytesLeft() const { return size_t(m_end - m_position); }

    // ----- the parse dump (verbose "parse")
    bool verbose() const;
    // Four spaces, the entry's offset in its section, ":", list "[" index "]=", the kind
    // name and a blank.
    PrintWriter& dumpEntry(const uint8_t* sectionStart, const uint8_t* entry, const char* list,
                           uint32_t index, const char* kindName);
    // The multiname of an index as it is written; "*" for none.
    void dumpName(uint32_t index);
    void dumpNamespace(const uint8_t* section, uint32_t index);

    // ----- failures
    // Without a toplevel (the blocks parsed while the core starts) a fault stops the
    // process.
    [[noreturn]] static void raise(Toplevel* toplevel, int32_t errorId, String* a1 = nullptr,
                                   String* a2 = nullptr);
    [[noreturn]] void fail(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr);
    [[noreturn]] void corrupt();
    [[noreturn]] void indexOutOfRange(uint32_t index, uint32_t count);
    [[noreturn]] void wrongType(uint32_t index);

    AvmCore* const m_core;
    CodeBuffer* const m_code;
    Toplevel* const m_toplevel;
    Domain* const m_domain;
    const BlockNatives* const m_natives;
    PoolObject* m_pool = nullptr;
    const uint8_t* const m_start;
    const uint8_t* m_position;
    const uint8_t* const m_end;
    uint32_t m_version = 0;
    uint32_t m_classCount = 0;
    // Where the entry being read starts, for the dump.
    const uint8_t* m_entryStart = nullptr;
    // The parser lives on its caller's stack, where the collector scans the list heads.
    Zunder::GCList<Traits> m_instances;
    // The string index of each metadata entry's name.
    Zunder::DataList<uint32_t> m_metadataNames;
    String* m_lastOsrText = nullptr;
    uint32_t m_lastOsrValue = 0;
};

}  // namespace Quenvar
