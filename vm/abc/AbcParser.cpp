#include "vm/abc/AbcParser.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "base/vmpi/RandomBlock.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/BuiltinTraitsTable.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/CompiledBlockRecord.h"
#include "vm/abc/CompiledBlockRegistry.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/TraitEncoding.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/NameBindingTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QCache.h"
#include "vm/core/String.h"
#include "vm/core/VerboseOptions.h"
#include "vm/debugger/VMDebugger.h"
#include "vm/methods/MethodDebugInfo.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr uint32_t kU30Limit = 0x40000000;
constexpr uint32_t kInterfaceCountLimit = 0x10000000;
// Deeper vector types are refused: each level resolves to a type of its own whose name
// spells every level below it.
constexpr uint32_t kMaxTypeNameDepth = 100;
constexpr uint16_t kPlainInstanceSize = 32;
constexpr uint16_t kPlainClassSize = 48;

enum InstanceFlag : uint8_t {
    kSealedInstance = 0x01,
    kFinalInstance = 0x02,
    kInterfaceInstance = 0x04,
    kProtectedNamespaceInstance = 0x08,
};

// Every method of every pool of one core has its own number: a pool's numbers start
// where the previous pool's ended.
int32_t takeMethodNumbers(AvmCore* core, uint32_t count) {
    const int32_t base = core->runningMethodCount;
    core->runningMethodCount += int32_t(count);
    return base;
}

// The namespace kind a namespace entry's kind byte gives; -1 for no namespace kind.
int namespaceKindOf(uint8_t kindByte) {
    switch (kindByte) {
        case 0x08:
        case 0x16:
            return Namespace::kPublic;
        case 0x17:
            return Namespace::kPackageInternal;
        case 0x18:
            return Namespace::kProtected;
        case 0x19:
            return Namespace::kExplicit;
        case 0x1A:
            return Namespace::kStaticProtected;
        case 0x05:
            return Namespace::kPrivate;
        default:
            return -1;
    }
}

// The names of constant kinds in the parse dump.
const char* kindName(uint32_t kind) {
    static const char* const kNames[] = {
        "const-0",
        "utf8",
        "float",
        "int",
        "uint",
        "private",
        "double",
        "qname",
        "namespace",
        "multiname",
        "false",
        "true",
        "null",
        "@qname",
        "@multiname",
        "rtqname",
        "@rtqname",
        "rtqnamelate",
        "@rtqnamelate",
        "",
        "",
        "namespaceset",
        "namespace",
        "internal",
        "protected",
        "explicit",
        "staticprotected",
        "multinamelate",
        "@multinamelate",
        "typename",
        "float4",
        "slot",
    };
    return kind < std::size(kNames) ? kNames[kind] : "";
}

const char* traitKindName(uint8_t kind) {
    switch (kind) {
        case 0:
            return "slot";
        case 1:
            return "method";
        case 2:
            return "getter";
        case 3:
            return "setter";
        case 4:
            return "class";
        case 6:
            return "const";
        default:
            return "";
    }
}

bool isTypeNameAt(const PoolObject* pool, uint32_t index) {
    return *pool->multinamePosition(index) == PoolObject::kTypeName;
}

// The base and parameter of the TypeName entry `index`, whose fields were checked.
void typeNameFields(const PoolObject* pool, uint32_t index, uint32_t& base, uint32_t& parameter) {
    const uint8_t* p = pool->multinamePosition(index) + 1;
    base = PoolObject::readU30(p);
    PoolObject::readU30(p);
    parameter = PoolObject::readU30(p);
}

}  // namespace

// ---------------------------------------------------------------- entry

// The version word (minor in the low half, major in the high) must be one the engine
// reads or a record stub's; 0 when it is, else the error id to raise.
int32_t AbcParser::checkVersion(const CodeBuffer* code, uint32_t& version) {
    if (!code || code->length() < 4) return ErrorId::CorruptAbc;
    const uint8_t* bytes = code->bytes();
    version =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    if (version != kVersion46_16 && version != kVersion47_12 && version != kStubVersion)
        return ErrorId::NotAnAbcFile;
    return 0;
}

// Without natives the bytes must be a record stub: the record it names is parsed in its
// place, with the record's own natives. A record already parsed by this core gives its
// pool again. A new pool's methods take the next range of the core's method numbers.
PoolObject* AbcParser::decodeAbc(AvmCore* core, CodeBuffer* code, Toplevel* toplevel, Domain* domain,
                                 const BlockNatives* natives, ApiVersion apiVersion) {
    uint32_t version = 0;
    const int32_t result = checkVersion(code, version);
    if (result != ErrorId::CorruptAbc && (core->verboseFlags & kVerboseParse)) {
        core->console.writeCString("major=")
            .writeUint(version >> 16)
            .writeCString(" minor=")
            .writeUint(version & 0xFFFF)
            .writeCString("\n");
    }
    if (result == ErrorId::NotAnAbcFile)
        raise(toplevel, ErrorId::NotAnAbcFile, core->uintToString(version >> 16),
              core->uintToString(version & 0xFFFF));
    if (result != 0) raise(toplevel, ErrorId::CorruptAbc);

    if (!natives) {
        if (version != kStubVersion || code->length() != CompiledBlockRecord::kStubLength)
            raise(toplevel, ErrorId::CorruptAbc);
        const CompiledBlockRecord* record = CompiledBlockRegistry::findByStub(code->bytes(), code->length());
        if (!record) raise(toplevel, ErrorId::CorruptAbc);
        BlockNatives recordNatives(core, nullptr, record, 0, 0);
        CodeBuffer* recordCode = new (core->gc) CodeBuffer(record->abc, size_t(record->abcLength));
        return decodeAbc(core, recordCode, toplevel, domain, &recordNatives, apiVersion);
    }

    if (const CompiledBlockRecord* record = natives->record())
        if (PoolObject* pool = core->poolForRecord(record)) {
            core->domainMgr.addPoolDefinitionsToDomain(pool, domain);
            return pool;
        }

    AbcParser parser(core, code, toplevel, domain, natives);
    PoolObject* pool = parser.parse(apiVersion);
    pool->methodNumberBase = takeMethodNumbers(core, pool->methods.length());
    if (VMDebugger* debugger = core->debugger) debugger->processAbc(pool, uint32_t(code->length()));
    return pool;
}

AbcParser::AbcParser(AvmCore* core, CodeBuffer* code, Toplevel* toplevel, Domain* domain,
                     const BlockNatives* natives)
    : m_core(core),
      m_code(code),
      m_toplevel(toplevel),
      m_domain(domain),
      m_natives(natives),
      m_start(code ? code->bytes() : nullptr),
      m_position(code ? code->bytes() : nullptr),
      m_end(code ? code->bytes() + code->length() : nullptr),
      m_instances(core->gc, 0),
      m_metadataNames(core->gc, 0) {}

// The passes in the block's order, after the core's bindings and metadata caches are
// emptied. The builtin block, the first one parsed, also fills the core's table of
// builtin types between its instances and its classes.
PoolObject* AbcParser::parse(ApiVersion apiVersion) {
    if (m_core->bindingsCache) m_core->bindingsCache->flush();
    if (m_core->metadataCache) m_core->metadataCache->flush();

    m_pool = new (m_core->gc) PoolObject(m_core, m_code, m_start, apiVersion);
    if (m_domain) m_core->domainMgr.bindPoolToDomain(m_pool, m_domain);
    m_version = m_pool->version;
    // Namespaces are versioned by whether the pool is builtin, so this comes first.
    m_pool->isBuiltin = m_natives->declaresNatives();
    m_position = m_start + 4;

    parseIntPool();
    parseUintPool();
    parseDoublePool();
    parseStringPool();
    parseNamespacePool(apiVersion);
    parseNamespaceSetPool();
    parseMultinamePool();
    checkTypeNameChains();
    m_pool->verboseFlags = m_core->verboseFlags;
    m_pool->compiledRecord = m_natives->record();
    if (m_pool->compiledRecord) m_core->addPoolForRecord(m_pool->compiledRecord, m_pool);

    parseMethods();
    parseMetadata();
    const bool isBuiltinBlock = builtinTraitsEmpty(m_core);
    parseInstances();
    if (isBuiltinBlock) {
        Traits* voidType = fillBuiltinInstanceEntries(m_core, m_instances);
        Namespace* versionZero = m_core->publicNamespace;
        // "Has a prefix" in the sense of the name tables: any prefix but the null one of a
        // block's private namespaces. The public namespace's prefix is the empty string.
        if (versionZero && !versionZero->isPrivateToBlock())
            m_pool->addNamedTraits(voidType->name(), versionZero, voidType);
        parseClasses();
        fillBuiltinClassEntries(m_core, m_pool);
    } else {
        parseClasses();
    }
    parseScripts();
    parseMethodBodies();
    return m_pool;
}

// ---------------------------------------------------------------- readers

uint8_t AbcParser::readU8() {
    if (m_position >= m_end) corrupt();
    return *m_position++;
}

// Up to five bytes of seven bits each, low bits first; the fifth byte gives only four.
uint32_t AbcParser::readU32() {
    uint32_t value = 0;
    for (int shift = 0; shift <= 28; shift += 7) {
        const uint8_t byte = readU8();
        value |= shift == 28 ? uint32_t(byte & 0x0F) << 28 : uint32_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
    }
    return value;
}

uint32_t AbcParser::readU30() {
    const uint32_t value = readU32();
    if (value >= kU30Limit) corrupt();
    return value;
}

void AbcParser::checkCount(uint64_t count) {
    if (count > bytesLeft()) corrupt();
}

// A count of entries that each take at least one byte cannot exceed the bytes left, so
// a huge count is refused before anything is allocated for it.
uint32_t AbcParser::readCount() {
    const uint32_t count = readU30();
    checkCount(count);
    return count;
}

// Index 0, no string, only where `allowZero` says so.
uint32_t AbcParser::readStringIndex(bool allowZero) {
    const uint32_t index = readU30();
    if ((index == 0 && !allowZero) || index >= m_pool->stringCount)
        indexOutOfRange(index, m_pool->stringCount);
    return index;
}

// Index 0 stands for any namespace and reads as null.
Namespace* AbcParser::readNamespaceIndex() {
    const uint32_t index = readU30();
    if (index >= m_pool->namespaceCount) indexOutOfRange(index, m_pool->namespaceCount);
    return index ? m_pool->namespaceAt(index) : nullptr;
}

// A method index below the method count that names a method already read.
MethodInfo* AbcParser::readMethodIndex() {
    const uint32_t index = readU30();
    const uint32_t count = m_pool->methods.length();
    if (index >= count)
        fail(ErrorId::MethodInfoExceedsCount, m_core->uintToString(index), m_core->uintToString(count));
    MethodInfo* method = m_pool->methods.get(index);
    if (!method) fail(ErrorId::MethodInfoReferencedBeforeDefinition, m_core->uintToString(index));
    return method;
}

uint32_t AbcParser::readQualifiedName(Multiname& name) {
    const uint32_t index = readU30();
    m_pool->qualifiedNameAt(index, name, m_toplevel);
    return index;
}

// A type named by a namespace set is defined in the set's first namespace.
Namespace* AbcParser::typeNamespaceOf(const Multiname& name) {
    Namespace* ns = nullptr;
    if (NamespaceSet* set = name.getNamespaceSet())
        ns = set->count() >= 1 ? set->nsAt(0) : nullptr;
    else
        ns = name.getNamespace();
    if (!ns) fail(ErrorId::IllegalNamespaceValue);
    return ns;
}

// One method may initialize one type only.
void AbcParser::checkInitializerUnbound(MethodInfo* method) {
    if (Traits* declarer = method->declaringTraits())
        fail(ErrorId::FunctionAlreadyBound, method->getMethodName(), m_core->traitsToErrorString(declarer));
}

// ---------------------------------------------------------------- the parse dump

bool AbcParser::verbose() const {
    return m_core->verboseFlags & kVerboseParse;
}

PrintWriter& AbcParser::dumpEntry(const uint8_t* sectionStart, const uint8_t* entry, const char* list,
                                  uint32_t index, const char* kindName) {
    PrintWriter& out = m_core->console;
    out.writeCString("    ").writeUint(uint32_t(entry - sectionStart)).writeChar(':').writeCString(list);
    out.writeChar('[').writeUint(index).writeCString("]=").writeCString(kindName).writeChar(' ');
    return out;
}

void AbcParser::dumpName(uint32_t index) {
    PrintWriter& out = m_core->console;
    if (index == 0 || index >= m_pool->multinameCount()) {
        out.writeCString("*");
        return;
    }
    Multiname name;
    m_pool->decodeNameAt(m_pool->multinamePosition(index), name);
    name.print(out);
}

// ---------------------------------------------------------------- failures

// A block parsed with no toplevel is one the core itself starts with: a fault in it
// stops the process.
void AbcParser::raise(Toplevel* toplevel, int32_t errorId, String* a1, String* a2) {
    if (!toplevel) Zunder::immediateStop();
    toplevel->throwVerifyError(errorId, a1, a2);
}

void AbcParser::fail(int32_t errorId, String* a1, String* a2) {
    raise(m_toplevel, errorId, a1, a2);
}

void AbcParser::corrupt() {
    fail(ErrorId::CorruptAbc);
}

void AbcParser::indexOutOfRange(uint32_t index, uint32_t count) {
    fail(ErrorId::CpoolIndexOutOfRange, m_core->uintToString(index), m_core->uintToString(count));
}

void AbcParser::wrongType(uint32_t index) {
    fail(ErrorId::CpoolEntryWrongType, m_core->uintToString(index));
}

// ---------------------------------------------------------------- constant pools

void AbcParser::parseIntPool() {
    const uint8_t* section = m_position;
    const uint32_t count = readCount();
    m_pool->intCount = count;
    m_pool->intConstants.add(0);
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = m_position;
        m_pool->intConstants.add(int32_t(readU32()));
        if (verbose())
            dumpEntry(section, entry, "cpool_int", i, kindName(3))
                .writeInt(m_pool->intConstants.get(i))
                .writeChar('\n');
    }
}

void AbcParser::parseUintPool() {
    const uint8_t* section = m_position;
    const uint32_t count = readCount();
    m_pool->uintCount = count;
    m_pool->uintConstants.add(0);
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = m_position;
        m_pool->uintConstants.add(readU32());
        if (verbose())
            dumpEntry(section, entry, "cpool_uint", i, kindName(4))
                .writeUint(m_pool->uintConstants.get(i))
                .writeChar('\n');
    }
}

// Entry 0 is NaN; every other double is boxed once, as it is read.
void AbcParser::parseDoublePool() {
    const uint8_t* section = m_position;
    const uint32_t count = readCount();
    m_pool->doubleCount = count;
    m_pool->doubleConstants.add(static_cast<double*>(atomPtr(m_core->nanAtom)));
    for (uint32_t i = 1; i < count; ++i) {
        if (bytesLeft() < sizeof(double)) corrupt();
        auto* box = static_cast<double*>(m_core->gc->alloc(sizeof(double), 0));
        std::memcpy(box, m_position, sizeof(double));
        if (verbose())
            dumpEntry(section, m_position, "cpool_double", i, kindName(6)).writeDouble(*box).writeChar('\n');
        m_position += sizeof(double);
        m_pool->doubleConstants.add(box);
    }
}

// Strings are only located here: each is decoded on first use from its recorded place.
void AbcParser::parseStringPool() {
    const uint8_t* section = m_position;
    const uint32_t count = readCount();
    const uint8_t* sectionStart = m_position;
    // Checked whole before the table is made, so a failing entry leaves no strings.
    std::vector<const uint8_t*> positions;
    positions.reserve(count ? count - 1 : 0);
    for (uint32_t i = 1; i < count; ++i) {
        positions.push_back(m_position);
        const uint32_t length = readU30();
        if (m_position >= m_end || length >= bytesLeft()) {
            m_pool->clearStrings();
            corrupt();
        }
        if (verbose()) {
            dumpEntry(section, positions.back(), "cpool_string", i, kindName(1))
                .writeBytes(reinterpret_cast<const char*>(m_position), length)
                .writeChar('\n');
        }
        m_position += length;
    }
    m_pool->initStrings(std::max<uint32_t>(count, 1), sectionStart, m_position);
    for (uint32_t i = 1; i < count; ++i) m_pool->setRawString(i, positions[i - 1]);
}

// Private namespaces are unique to their block; every other namespace is interned, so
// equal ones of different blocks are one object. A public namespace of a script block
// takes the API version the block is loaded with; one of the builtin block keeps its
// URI's version marker, and a versioned URI without one gets the latest version.
void AbcParser::parseNamespacePool(ApiVersion apiVersion) {
    const uint8_t* section = m_position;
    const uint32_t count = readCount();
    m_pool->namespaceCount = count;
    m_pool->namespaces.add(nullptr);
    for (uint32_t i = 1; i < count; ++i) {
        if (i > 1 && verbose()) dumpNamespace(section, i - 1);
        m_entryStart = m_position;
        const uint8_t kindByte = readU8();
        const int kind = namespaceKindOf(kindByte);
        if (kind < 0) wrongType(i);
        const uint32_t uriIndex = readStringIndex(true);
        if (kind == Namespace::kPrivate) {
            String* uri = uriIndex ? m_pool->getString(uriIndex) : m_core->emptyString;
            m_pool->namespaces.add(
                Namespace::create(kNullStringAtom, uri, Namespace::kPrivate, m_core->rankOf(0)));
            continue;
        }
        if (uriIndex == 0) {
            m_pool->namespaces.add(
                m_core->internNamespace(m_core->newNamespace(kUndefinedAtom, uint32_t(kind))));
            continue;
        }
        String* uri = m_pool->getString(uriIndex);
        ApiVersion version = 0;
        const bool marked = m_core->stripVersionMarker(uri, version);
        if (kind == Namespace::kPublic) {
            if (!m_pool->isBuiltin)
                version = apiVersion;
            else if (!marked && m_core->isVersionedURI(uri))
                version = AvmCore::kLatestApiVersion;
        }
        const Atom prefix = uri->isEmpty() ? stringToAtom(m_core->emptyString) : kUndefinedAtom;
        m_pool->namespaces.add(m_core->internNamespace(
            Namespace::create(prefix, uri, Namespace::Kind(kind), m_core->rankOf(version))));
    }
    if (count > 1 && verbose()) dumpNamespace(section, count - 1);
}

void AbcParser::dumpNamespace(const uint8_t* section, uint32_t index) {
    dumpEntry(section, m_entryStart, "cpool_ns", index, kindName(*m_entryStart))
        .writeNamespace(m_pool->namespaceAt(index))
        .writeChar('\n');
}

void AbcParser::parseNamespaceSetPool() {
    const uint8_t* section = m_position;
    const uint32_t count = readCount();
    m_pool->namespaceSetCount = count;
    m_pool->namespaceSets.add(nullptr);
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = m_position;
        const uint32_t members = readCount();
        NamespaceSet* set = NamespaceSet::create(m_core->gc, members);
        for (uint32_t m = 0; m < members; ++m) {
            const uint32_t index = readU30();
            if (index == 0) fail(ErrorId::IllegalNamespaceValue);
            if (index >= m_pool->namespaceCount) indexOutOfRange(index, m_pool->namespaceCount);
            set->setNsAt(m, m_pool->namespaceAt(index));
        }
        m_pool->namespaceSets.add(set);
        if (verbose())
            dumpEntry(section, entry, "cpool_ns_set", i, kindName(21)).writeNamespaceSet(set).writeChar('\n');
    }
}

// Names are only checked and located here; each is decoded when first used.
void AbcParser::parseMultinamePool() {
    const uint8_t* section = m_position;
    const uint32_t count = readCount();
    m_pool->addMultinameOffset(m_start);
    auto checkName = [&] { readStringIndex(true); };
    auto checkSet = [&] {
        const uint32_t set = readU30();
        if (set == 0 || set >= m_pool->namespaceSetCount) indexOutOfRange(set, m_pool->namespaceSetCount);
    };
    for (uint32_t i = 1; i < count; ++i) {
        m_pool->addMultinameOffset(m_position);
        switch (readU8()) {
            case PoolObject::kQName:
            case PoolObject::kQNameAttribute:
                readNamespaceIndex();
                checkName();
                break;
            case PoolObject::kMultiname:
            case PoolObject::kMultinameAttribute:
                checkName();
                checkSet();
                break;
            case PoolObject::kRTQName:
            case PoolObject::kRTQNameAttribute:
                checkName();
                break;
            case PoolObject::kRTQNameL:
            case PoolObject::kRTQNameLAttribute:
                break;
            case PoolObject::kMultinameL:
            case PoolObject::kMultinameLAttribute:
                checkSet();
                break;
            case PoolObject::kTypeName: {
                const uint32_t base = readU30();
                if (base == 0 || base >= count) indexOutOfRange(base, count);
                if (readU30() != 1) corrupt();
                const uint32_t parameter = readU30();
                if (parameter >= count) indexOutOfRange(parameter, count);
                break;
            }
            default:
                wrongType(i);
        }
    }
    if (!verbose()) return;
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = m_pool->multinamePosition(i);
        dumpEntry(section, entry, "cpool_mn", i, kindName(*entry));
        dumpName(i);
        m_core->console.writeChar('\n');
    }
}

void AbcParser::checkTypeNameChains() {
    // Each TypeName's parameter chain must end, and within a depth that resolving the
    // type (one level at a time, each level a type of its own) can afford. An entry whose
    // depth is known gives the depth of every chain that reaches it, so each entry is
    // walked once and a block of many nested TypeNames costs linear time.
    constexpr uint32_t kUnvisited = 0;
    constexpr uint32_t kOnChain = std::numeric_limits<uint32_t>::max();
    const uint32_t count = m_pool->multinameCount();
    std::vector<uint32_t> depth(count, kUnvisited);
    std::vector<uint32_t> chain;
    for (uint32_t i = 1; i < count; ++i) {
        if (!isTypeNameAt(m_pool, i)) continue;
        uint32_t base = 0, parameter = 0;
        typeNameFields(m_pool, i, base, parameter);
        if (isTypeNameAt(m_pool, base)) corrupt();
        if (depth[i] != kUnvisited) continue;
        chain.assign(1, i);
        depth[i] = kOnChain;
        uint32_t below = 0;
        while (parameter != 0 && isTypeNameAt(m_pool, parameter)) {
            if (depth[parameter] == kOnChain) corrupt();
            if (depth[parameter] != kUnvisited) {
                below = depth[parameter];
                break;
            }
            depth[parameter] = kOnChain;
            chain.push_back(parameter);
            uint32_t ignored = 0;
            typeNameFields(m_pool, parameter, ignored, parameter);
        }
        for (auto entry = chain.rbegin(); entry != chain.rend(); ++entry) {
            if (++below > kMaxTypeNameDepth) corrupt();
            depth[*entry] = below;
        }
    }
}

// ---------------------------------------------------------------- methods and metadata

// A native method must have a row in the block's natives unless the core only
// verifies. A method the block's record compiled gets the compiled function as its
// direct entry, and the unboxed-native flag when the record marks it.
void AbcParser::parseMethods() {
    const uint8_t* section = m_position;
    const uint32_t count = readU30();
    checkCount(std::max<uint32_t>(count, 1));
    PrintWriter& out = m_core->console;
    if (verbose()) out.writeCString("method_count=").writeUint(count).writeChar('\n');
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* infoPosition = m_position;
        const uint32_t paramCount = readU30();
        const uint32_t returnType = readU30();
        if (verbose()) {
            out.writeCString("    ")
                .writeUint(uint32_t(infoPosition - section))
                .writeCString(":method[")
                .writeUint(i);
            out.writeCString("]\n        returnType=");
            dumpName(returnType);
            out.writeCString("\n        param_count=").writeUint(paramCount).writeChar('\n');
        }
        for (uint32_t p = 0; p < paramCount; ++p) {
            const uint32_t paramType = readU30();
            if (verbose()) {
                out.writeCString("            paramType[").writeUint(p).writeCString("]=");
                dumpName(paramType);
                out.writeChar('\n');
            }
        }
        const uint32_t nameIndex = readU30();
        const uint8_t flags = readU8();
        if (verbose()) {
            out.writeCString("        name_index=").writeUint(nameIndex);
            if (nameIndex > 0 && nameIndex < m_pool->stringCount)
                out.writeCString(" \"").writeString(m_pool->getString(nameIndex)).writeChar('"');
            out.writeCString("\n        flags=").writeUint(flags).writeChar('\n');
        }

        const NativeMethodEntry* native = nullptr;
        const void* compiled = nullptr;
        if (flags & MethodInfo::kNative) {
            native = m_natives->methodEntry(i);
            if (!native) {
                if (!m_core->verifyOnly) fail(ErrorId::NativeMethodInLoadedCode);
                m_pool->isBuiltin = true;
            }
        } else {
            compiled = m_natives->compiledCode(i);
        }
        if (flags & MethodInfo::kHasOptional) {
            const uint32_t optionalCount = readU30();
            if (optionalCount == 0 || optionalCount > paramCount) corrupt();
            for (uint32_t o = 0; o < optionalCount; ++o) {
                readU30();
                readU8();
            }
        }
        if (flags & MethodInfo::kHasParamNames)
            for (uint32_t p = 0; p < paramCount; ++p) readU30();

        auto* method = new (m_core->gc) MethodInfo(int32_t(i), m_pool, infoPosition, flags, native);
        if (compiled) {
            method->clearFlag(MethodInfo::kHasRunnableBody);
            method->setFlag(MethodInfo::kNative | MethodInfo::kCompiledAheadOfTime);
            method->setDirectEntry({const_cast<void*>(compiled), 0});
            if (m_natives->positiveValue(i)) method->setFlag(MethodInfo::kHasUnboxedNative);
        }
        m_pool->methods.add(method);
        if (m_core->debugger) m_pool->methodDebugInfos.add(nullptr);
        if (m_core->methodNames) m_pool->methodNameEntries.add(int32_t(nameIndex));
    }
}

// Only each entry's name index is kept, and where the entry starts; its key-value pairs
// are read again when someone asks.
void AbcParser::parseMetadata() {
    const uint32_t count = readCount();
    m_pool->metadataCount = count;
    PrintWriter& out = m_core->console;
    if (verbose()) out.writeCString("metadata_count=").writeUint(count).writeChar('\n');
    for (uint32_t i = 0; i < count; ++i) {
        m_pool->metadataNameOffsets.add(uint32_t(m_position - m_start));
        const uint32_t name = readStringIndex(false);
        m_metadataNames.add(name);
        const uint32_t itemCount = readU30();
        if (verbose()) out.writeCString("    ").writeString(m_pool->getString(name));
        for (uint32_t n = 0; n < itemCount; ++n) {
            const uint32_t key = readU30();
            const uint32_t value = readU30();
            if (!verbose()) continue;
            out.writeCString(n == 0 ? "(" : " ");
            if (key < m_pool->stringCount) out.writeString(m_pool->getString(key));
            out.writeChar(',');
            if (value < m_pool->stringCount) out.writeString(m_pool->getString(value));
        }
        if (verbose()) out.writeCString(itemCount ? ")\n" : "\n");
    }
}

// ---------------------------------------------------------------- instances, classes, scripts

// No class may extend a final class, Class, or (outside the builtin block) Function,
// nor an interface. A native class's row gives its instance size; any other class
// takes the size of its nearest base with a native part. The first class without a
// base is Object.
void AbcParser::parseInstances() {
    const uint8_t* section = m_position;
    m_classCount = readCount();
    PrintWriter& out = m_core->console;
    if (verbose()) out.writeCString("class_count=").writeUint(m_classCount).writeChar('\n');
    Traits* classType = m_core->builtinTraits[kBuiltinTypeClass - 1];
    Traits* functionType = m_core->builtinTraits[kBuiltinTypeFunction - 1];
    for (uint32_t i = 0; i < m_classCount; ++i) {
        const uint8_t* entry = m_position;
        Multiname name;
        readQualifiedName(name);
        Namespace* ns = typeNamespaceOf(name);
        const uint32_t baseIndex = readU30();
        Traits* base = baseIndex ? m_pool->typeFromName(baseIndex, m_toplevel, false) : nullptr;
        if (base && (base->isFinal() || (classType && base == classType) ||
                     (functionType && base == functionType && !m_pool->isBuiltin))) {
            if (m_core->verboseFlags & kVerboseParse) {
                name.print(m_core->console);
                m_core->console.writeCString(" can't extend final class ");
                base->print(m_core->console);
                m_core->console.writeCString("\n");
            }
            fail(ErrorId::CannotExtendFinalClass, m_core->multinameToErrorString(&name));
        }
        if (base && base->isInterface())
            fail(ErrorId::CannotExtend, m_core->multinameToErrorString(&name),
                 m_core->traitsToErrorString(base));
        const uint8_t flags = readU8();
        Namespace* protectedNamespace =
            (flags & kProtectedNamespaceInstance) ? readNamespaceIndex() : nullptr;
        const uint32_t interfaceCount = readU30();
        if (interfaceCount >= kInterfaceCountLimit) corrupt();
        const uint8_t* interfaceList = m_position;
        for (uint32_t n = 0; n < interfaceCount; ++n) {
            const uint32_t interfaceIndex = readU30();
            Traits* interface = m_pool->typeFromName(interfaceIndex, m_toplevel, false);
            if (!interface || !interface->isInterface())
                fail(ErrorId::CannotImplement, m_core->multinameToErrorString(&name),
                     m_core->traitsToErrorString(interface));
        }
        const uint8_t* initPosition = m_position;
        MethodInfo* init = readMethodIndex();
        if (verbose()) {
            out.writeCString("    ")
                .writeUint(uint32_t(entry - section))
                .writeCString(":instance[")
                .writeUint(i);
            out.writeCString("] ");
            name.print(out);
            if (base) {
                out.writeCString(" extends ");
                base->print(out);
            }
            out.writeCString(" interface_count=").writeUint(interfaceCount).writeCString(" iinit_index=");
            const uint8_t* p = initPosition;
            out.writeUint(PoolObject::readU30(p)).writeChar('\n');
            p = interfaceList;
            for (uint32_t n = 0; n < interfaceCount; ++n) {
                out.writeCString("        interface[").writeUint(n).writeCString("]=");
                dumpName(PoolObject::readU30(p));
                out.writeChar('\n');
            }
        }

        uint16_t size = kPlainInstanceSize, slotOffset = 0;
        const NativeClassEntry* row = m_natives->classEntry(i);
        if (row && row->instanceSize != 0) {
            size = row->instanceSize;
            slotOffset = row->instanceSlotOffset;
        } else {
            for (Traits* up = base; up; up = up->base())
                if (up->instanceSize() > kPlainInstanceSize) {
                    size = up->instanceSize();
                    break;
                }
        }
        const bool isInterface = flags & kInterfaceInstance;
        Traits* type = readTraits({size, slotOffset, base, ns, name.getName(), nullptr, entry, m_position,
                                   uint8_t(isInterface ? Traits::kInterfaceRole : Traits::kInstanceRole),
                                   protectedNamespace, bool(flags & kFinalInstance)});
        Traits*& objectType = m_core->builtinTraits[kBuiltinTypeObject - 1];
        if (!base && !objectType) {
            objectType = type;
            type->setBuiltinType(kBuiltinTypeObject);
        }
        type->setFlag(Traits::kDynamic, !(flags & kSealedInstance));
        checkInitializerUnbound(init);
        type->setInit(init);
        init->makeMethodOf(type);
        m_instances.add(type);
        m_pool->namedTraits->add(type->name(), type->ns(), type);
        type->checkBindings(m_toplevel);
    }
}

// A class type is named after its instances with a "$", sized by the native row when
// there is one, and always dynamic and final.
void AbcParser::parseClasses() {
    Traits* classType = m_core->builtinTraits[kBuiltinTypeClass - 1];
    const uint8_t* section = m_position;
    for (uint32_t i = 0; i < m_classCount; ++i) {
        const uint8_t* entry = m_position;
        MethodInfo* init = readMethodIndex();
        Traits* instance = m_instances.get(i);
        if (verbose()) {
            PrintWriter& out = m_core->console;
            out.writeCString("    ")
                .writeUint(uint32_t(entry - section))
                .writeCString(":class[")
                .writeUint(i);
            out.writeCString("] ")
                .writeNamespace(instance->ns())
                .writeCString("::")
                .writeString(instance->name());
            out.writeCString(" cinit_index=").writeInt(init->methodId()).writeChar('\n');
        }
        const NativeClassEntry* row = m_natives->classEntry(i);
        uint16_t size = kPlainClassSize, slotOffset = kPlainClassSize;
        if (row && row->classSize != 0) {
            size = row->classSize;
            slotOffset = row->classSlotOffset;
        }
        String* name =
            m_core->internString(m_core->concatStrings(instance->name(), m_core->charStrings['$']));
        Traits* type = readTraits({size, slotOffset, classType, instance->ns(), name, nullptr, entry,
                                   m_position, Traits::kClassRole, instance->protectedNamespace(), true});
        if (row) {
            type->setFlag(Traits::kNativeClassFlag, row->classFlag != 0);
            instance->setFlag(Traits::kNativeRestriction1, row->instanceFlag7 != 0);
            instance->setFlag(Traits::kNativeRestriction2, row->instanceFlag8 != 0);
            type->setCreateClassClosure(
                reinterpret_cast<Traits::CreateClassClosureProc>(const_cast<void*>(row->creator)));
        }
        checkInitializerUnbound(init);
        type->setInit(init);
        init->makeMethodOf(type);
        init->setFlag(MethodInfo::kClassOrScriptInitializer);
        type->setInstanceTraits(instance);
        type->setFlag(Traits::kDynamic, true);
        m_pool->classTraits.add(type);
        type->checkBindings(m_toplevel);
    }
}

// A script's type has the core's global name in the public namespace of the block's
// API version, Object as its base, and the script's definitions as its traits.
void AbcParser::parseScripts() {
    const uint8_t* section = m_position;
    const uint32_t count = readCount();
    if (verbose()) m_core->console.writeCString("script_count=").writeUint(count).writeChar('\n');
    if (count == 0) return;
    NamespaceSet* publics = m_core->publicNamespaces;
    const uint32_t version = uint32_t(std::clamp(m_pool->apiVersion.value, 0, AvmCore::kLatestApiVersion));
    Namespace* publicNamespace =
        publics && version < publics->count() ? publics->nsAt(version) : m_core->publicNamespace;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = m_position;
        MethodInfo* init = readMethodIndex();
        if (verbose()) {
            m_core->console.writeCString("    ")
                .writeUint(uint32_t(entry - section))
                .writeCString(":script[");
            m_core->console.writeUint(i)
                .writeCString("] init_index=")
                .writeInt(init->methodId())
                .writeChar('\n');
        }
        checkInitializerUnbound(init);
        Traits* type =
            readTraits({kPlainInstanceSize, kPlainInstanceSize, m_core->builtinTraits[kBuiltinTypeObject - 1],
                        publicNamespace, m_core->globalString, init, entry, m_position, Traits::kScriptRole,
                        nullptr, true});
        type->setFlag(Traits::kDynamic, true);
        type->setInit(init);
        init->makeMethodOf(type);
        init->setFlag(MethodInfo::kClassOrScriptInitializer);
        m_pool->scriptTraits.add(type);
        type->checkBindings(m_toplevel);
    }
}

// ---------------------------------------------------------------- method bodies

// The body of a method that runs bytecode is recorded where it starts; an interface
// method may have none, and no method two. Bodies of other methods are skipped. A body
// with traits, or a method that needs an activation, gets an activation type, named
// after the method when method names are kept.
void AbcParser::parseMethodBodies() {
    const uint8_t* section = m_position;
    const uint32_t count = readCount();
    NamespaceSet* publics = m_core->publicNamespaces;
    const uint32_t version = uint32_t(std::clamp(m_pool->apiVersion.value, 0, AvmCore::kLatestApiVersion));
    Namespace* publicNamespace =
        publics && version < publics->count() ? publics->nsAt(version) : m_core->publicNamespace;
    PrintWriter& out = m_core->console;
    if (verbose()) out.writeCString("bodies_count=").writeUint(count).writeChar('\n');
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = m_position;
        MethodInfo* method = readMethodIndex();
        const uint8_t* bodyPosition = m_position;
        uint32_t header[5];
        for (uint32_t& field : header) field = readU30();
        const uint32_t codeLength = header[4];
        if (m_position >= m_end || codeLength >= bytesLeft()) corrupt();
        m_position += codeLength;
        const uint32_t exceptionCount = readU30();
        if (verbose()) {
            static const char* const kFields[] = {
                "] max_stack=", " local_count=", " init_scope_depth=", " max_scope_depth=", " code_length="};
            out.writeCString("    ").writeUint(uint32_t(entry - section)).writeCString(":method[");
            out.writeInt(method->methodId());
            for (int field = 0; field < 5; ++field) out.writeCString(kFields[field]).writeUint(header[field]);
            out.writeCString(" exception_count=").writeUint(exceptionCount).writeChar('\n');
        }
        if (exceptionCount >= 1) method->setFlag(MethodInfo::kBodyMarked);
        for (uint32_t e = 0; e < exceptionCount; ++e) {
            uint32_t handler[4];
            for (uint32_t& field : handler) field = readU30();
            const uint32_t variableName = readU30();
            if (variableName != 0 && variableName >= m_pool->multinameCount())
                indexOutOfRange(variableName, m_pool->multinameCount());
            if (verbose()) {
                out.writeCString("            exception[")
                    .writeUint(e)
                    .writeCString("] from=")
                    .writeUint(handler[0]);
                out.writeCString(" to=").writeUint(handler[1]).writeCString(" target=").writeUint(handler[2]);
                out.writeCString(" type=");
                dumpName(handler[3]);
                out.writeCString(" name=");
                if (variableName)
                    dumpName(variableName);
                else
                    out.writeCString("(none)");
                out.writeChar('\n');
            }
        }
        if (method->hasFlag(MethodInfo::kHasRunnableBody)) {
            Traits* declarer = method->declaringTraits();
            if (declarer && declarer->isInterface())
                fail(ErrorId::IllegalInterfaceMethodBody, method->getMethodName());
            if (method->bodyPos()) fail(ErrorId::DuplicateMethodBody, method->getMethodName());
            method->setBodyPos(bodyPosition);
            if (m_core->debugger) {
                // header: max stack, local count, initial and max scope depth, code length.
                const int32_t scopeSpan = int32_t(header[3]) - int32_t(header[2]);
                m_pool->methodDebugInfos.set(
                    uint32_t(method->methodId()),
                    MethodDebugInfo::create(m_core, int32_t(header[1]), int32_t(codeLength), scopeSpan));
            }
        }
        const uint8_t* traitsPosition = m_position;
        const uint32_t traitCount = readCount();
        if (traitCount >= 1 || method->hasFlag(MethodInfo::kNeedActivation)) {
            String* name = m_core->methodNames ? method->getMethodName() : nullptr;
            Traits* activation = readTraits({kPlainInstanceSize, kPlainInstanceSize, nullptr,
                                             name ? publicNamespace : nullptr, name, nullptr, traitsPosition,
                                             traitsPosition, Traits::kActivationRole, nullptr, true});
            method->setActivationTraits(activation);
            activation->checkBindings(m_toplevel);
        }
    }
}

// ---------------------------------------------------------------- traits

// One trait as readTraits reads it: the head (name and kind byte), then what the body
// and the metadata say of it.
struct AbcParser::TraitRead {
    Multiname name;
    uint32_t nameIndex = 0;
    uint8_t kind = 0;
    uint8_t attributes = 0;
    uint32_t classIndex = 0;
    MethodInfo* method = nullptr;
    bool needsDxns = false;
    int64_t execPolicy = -1;
    const uint8_t* metadataPosition = nullptr;
};

// Reads a type's traits and makes the type. Names are not bound here: the type binds
// them from the block when it is first used. What the parse records is each method's
// role (getter, setter, final, override, dxns) and owner, the definitions a script
// provides, and where a class's metadata is.
Traits* AbcParser::readTraits(const TraitsRequest& request) {
    m_position = request.traitsPosition;
    const uint32_t count = readCount();
    if (verbose()) m_core->console.writeCString("        trait_count=").writeUint(count).writeChar('\n');
    Traits* type = createRequestedType(request);

    // The methods bound at the end; the list head is on the stack, where it is scanned.
    Zunder::GCList<MethodInfo> methods(m_core->gc, 0);
    for (uint32_t t = 0; t < count; ++t) {
        TraitRead trait;
        readTraitHead(trait);
        readTraitBody(trait);
        readTraitMetadata(trait);
        if (request.definingScript) addScriptDefinition(trait, request.definingScript);
        if (trait.kind == kClassTrait && trait.metadataPosition) attachClassMetadata(trait, request);
        if (trait.method) {
            flagTraitMethod(trait, request.isFinal);
            methods.add(trait.method);
        }
    }
    if (request.isFinal) type->setFlag(Traits::kFinal, true);
    for (uint32_t m = 0; m < methods.length(); ++m)
        if (!methods.get(m)->makeMethodOf(type)) corrupt();
    return type;
}

Traits* AbcParser::createRequestedType(const TraitsRequest& request) {
    if (request.base && request.role == Traits::kInterfaceRole)
        fail(ErrorId::CannotExtend, request.name, m_core->traitsToErrorString(request.base));
    Traits* type = Traits::create(m_pool, request.base, request.instanceSize, request.slotOffset,
                                  request.definitionPosition, Traits::Role(request.role));
    if (request.name) type->setName(request.ns, request.name);
    type->setProtectedNamespace(request.protectedNamespace);
    return type;
}

void AbcParser::readTraitHead(TraitRead& trait) {
    trait.nameIndex = readQualifiedName(trait.name);
    const uint8_t kindByte = readU8();
    trait.kind = kindByte & kTraitKindMask;
    trait.attributes = kindByte & kTraitAttributeMask;
}

void AbcParser::readTraitBody(TraitRead& trait) {
    switch (trait.kind) {
        case kSlotTrait:
        case kConstTrait:
            readSlotTrait(trait);
            break;
        case kMethodTrait:
        case kGetterTrait:
        case kSetterTrait:
            readMethodTrait(trait);
            break;
        case kClassTrait:
            readClassTrait(trait);
            break;
        default:
            fail(ErrorId::UnsupportedTraitsKind, m_core->uintToString(trait.kind));
    }
}

void AbcParser::readSlotTrait(const TraitRead& trait) {
    const uint32_t slotId = readU30();
    const uint32_t slotType = readU30();
    const uint32_t valueIndex = readU30();
    if (valueIndex != 0) readU8();
    if (!verbose()) return;
    PrintWriter& out = m_core->console;
    out.writeCString("            ").writeCString(traitKindName(trait.kind)).writeCString(" name=");
    trait.name.print(out);
    out.writeCString(" slot_id=").writeUint(slotId).writeCString(" value_index=").writeUint(valueIndex);
    out.writeCString(" type=");
    dumpName(slotType);
    out.writeChar('\n');
}

// The dispatch id is read and ignored: a type numbers its methods itself.
void AbcParser::readMethodTrait(TraitRead& trait) {
    const uint32_t dispatchId = readU30();
    const uint8_t* methodIndexPosition = m_position;
    trait.method = readMethodIndex();
    if (!verbose()) return;
    PrintWriter& out = m_core->console;
    out.writeCString("            ").writeCString(traitKindName(trait.kind)).writeCString(" name=");
    trait.name.print(out);
    out.writeCString(" disp_id=").writeUint(dispatchId).writeCString(" (ignored) method_index=");
    const uint8_t* p = methodIndexPosition;
    out.writeUint(PoolObject::readU30(p)).writeCString(" attr=");
    out.writeCString((trait.attributes & kFinalAttribute) ? "final" : "virtual");
    if (trait.attributes & kOverrideAttribute) out.writeCString("|override");
    out.writeChar('\n');
}

// A class trait may name only a class the block has already defined.
void AbcParser::readClassTrait(TraitRead& trait) {
    const uint32_t slotId = readU30();
    trait.classIndex = readU30();
    if (trait.classIndex >= m_classCount)
        fail(ErrorId::ClassInfoExceedsCount, m_core->uintToString(trait.classIndex),
             m_core->uintToString(m_classCount));
    if (trait.classIndex >= m_pool->classTraits.length() || !m_pool->classTraits.get(trait.classIndex))
        fail(ErrorId::ClassInfoReferencedBeforeDefinition, m_core->uintToString(trait.classIndex));
    if (!verbose()) return;
    PrintWriter& out = m_core->console;
    out.writeCString("            ").writeCString(traitKindName(trait.kind)).writeCString(" name=");
    trait.name.print(out);
    out.writeCString(" slot_id=").writeUint(slotId).writeCString(" type=");
    m_pool->classTraits.get(trait.classIndex)->print(out);
    out.writeChar('\n');
}

// Of the metadata entries only two names mean something to the parse: the one that
// makes a method need the default XML namespace and the one that carries its
// execution policy.
void AbcParser::readTraitMetadata(TraitRead& trait) {
    if (!(trait.attributes & kMetadataAttribute)) return;
    trait.metadataPosition = m_position;
    for (uint32_t n = readU30(); n > 0; --n) {
        const uint32_t index = readU30();
        if (index >= m_pool->metadataCount) corrupt();
        String* metadataName = m_pool->getString(m_metadataNames.get(index));
        if (verbose())
            m_core->console.writeCString("            [").writeString(metadataName).writeCString("]\n");
        if (metadataName == m_core->needsDxnsString) trait.needsDxns = true;
        if (metadataName == m_core->execPolicyString) trait.execPolicy = index;
    }
}

// A script's trait is one of its definitions, found by name in the namespace it is
// defined in; a class trait defines the class's instance type as well.
void AbcParser::addScriptDefinition(const TraitRead& trait, MethodInfo* script) {
    NamespaceSet* set = trait.name.getNamespaceSet();
    if (!set) set = NamespaceSet::createSingle(m_core->gc, trait.name.getNamespace());
    Namespace* definitionNamespace = m_core->getDefinitionNamespace(set);
    m_pool->addNamedScript(trait.name.getName(), definitionNamespace, script);
    if (trait.kind == kClassTrait) {
        Traits* instance = m_pool->classTraits.get(trait.classIndex)->instanceTraits();
        m_pool->addNamedTraits(trait.name.getName(), definitionNamespace, instance);
    }
}

// The metadata of a class a script defines belongs to its instances; that of a class
// slot elsewhere to the class.
void AbcParser::attachClassMetadata(const TraitRead& trait, const TraitsRequest& request) {
    Traits* classType = m_pool->classTraits.get(trait.classIndex);
    Traits* target = request.definingScript ? classType->instanceTraits() : classType;
    target->setMetadataPosition(trait.metadataPosition);
}

void AbcParser::flagTraitMethod(const TraitRead& trait, bool typeIsFinal) {
    MethodInfo* method = trait.method;
    if (trait.kind == kGetterTrait) method->setFlag(MethodInfo::kIsGetter);
    if (trait.kind == kSetterTrait) method->setFlag(MethodInfo::kIsSetter);
    if ((trait.attributes & kFinalAttribute) || typeIsFinal) method->setFlag(MethodInfo::kFinal);
    if (trait.attributes & kOverrideAttribute) method->setFlag(MethodInfo::kOverride);
    if (trait.needsDxns) method->setFlag(MethodInfo::kNeedsDxns);
    if (m_core->methodNames)
        m_pool->methodNameEntries.set(uint32_t(method->methodId()), -int32_t(trait.nameIndex));
    if (trait.execPolicy >= 0) readExecPolicy(method, uint32_t(trait.execPolicy));
}

// Reads the OSR threshold from a method's execution-policy metadata. The value is
// checked even when the core does not use it.
void AbcParser::readExecPolicy(MethodInfo* method, uint32_t metadataIndex) {
    const uint8_t* p = m_start + m_pool->metadataNameOffsets.get(metadataIndex);
    PoolObject::readU30(p);
    for (uint32_t n = PoolObject::readU30(p); n > 0; --n) {
        const uint32_t key = PoolObject::readU30(p);
        const uint32_t value = PoolObject::readU30(p);
        if (key == 0 || key >= m_pool->stringCount || value == 0 || value >= m_pool->stringCount) corrupt();
        if (m_pool->getString(key) != m_core->osrString) continue;
        const uint32_t threshold = parseOsrValue(m_pool->getString(value));
        if (!m_core->osrEnabled || method->isNative()) continue;
        method->setOsrThreshold(threshold);
        if (threshold != 0)
            method->setFlag(MethodInfo::kHasOsrThreshold);
        else
            method->clearFlag(MethodInfo::kHasOsrThreshold);
        if (m_core->verboseFlags & kVerboseExecPolicy) {
            m_core->console.writeCString("execpolicy OSR=").writeUint(threshold).writeCString(" (");
            m_core->console.writeInt(method->methodId())
                .writeCString(") ")
                .writeMethod(method)
                .writeCString("\n");
        }
    }
}

// A decimal number without a leading zero, below 2^32 - 1. The last text and its value
// are kept for the next method.
uint32_t AbcParser::parseOsrValue(String* text) {
    if (text == m_lastOsrText) return m_lastOsrValue;
    const int32_t length = text->length();
    if (length < 1 || length > 10 || (length > 1 && text->charAt(0) == '0')) corrupt();
    uint64_t value = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t unit = text->charAt(i);
        if (unit < '0' || unit > '9') corrupt();
        value = value * 10 + uint64_t(unit - '0');
    }
    if (value >= 0xFFFFFFFFull) corrupt();
    m_lastOsrText = text;
    m_lastOsrValue = uint32_t(value);
    return m_lastOsrValue;
}

}  // namespace Quenvar
