#pragma once

// A minimal reader of bytecode blocks for the tests. It is written on purpose
// without any code of the block writer (tools/abc), from the block layout
// alone, so that a test which reads back what the writer or the generator made
// checks the bytes against an independent view of the format.
//
// The reader decodes the whole block into plain records and checks structure
// only: every read stays inside the block, every variable-length integer is
// at most five bytes with nothing above bit 31, every count and index stays
// below 2^30, every count fits in the bytes left after it, every index names
// an existing entry, every kind byte (namespace, multiname, trait, value) is
// a known kind, TypeNames neither nest as a base nor loop through their
// parameters, and nothing follows the last method body. It does not resolve
// names or judge what a sound program would (final bases, duplicate bodies,
// native methods); the engine's own parser does that.
//
// Pools keep entry 0 reserved, as the block does: a pool written with count n
// (n >= 1) has n entries here, and a pool written with count 0 or 1 has only
// entry 0 (0, 0, NaN, "", namespace kind 0, multiname kind 0).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace abcread {

// A block that cannot be read; offset() is the position of the first byte of
// the field at fault (the count, index, kind byte or length that is wrong, or
// the field that runs past the end).
class ReadError : public std::runtime_error {
public:
    ReadError(size_t offset, const std::string& reason);
    size_t offset() const { return m_offset; }

private:
    size_t m_offset;
};

struct Namespace {
    uint8_t kind = 0;
    uint32_t uri = 0;  // string index, 0 = none
};

struct Multiname {
    uint8_t kind = 0;
    uint32_t name = 0;             // string index: QName, Multiname, RTQName kinds
    uint32_t ns = 0;               // namespace index: QName kinds
    uint32_t nsSet = 0;            // namespace-set index: Multiname, MultinameL kinds
    uint32_t base = 0;             // multiname index: TypeName
    std::vector<uint32_t> params;  // multiname indices: TypeName, 0 = any
};

struct DefaultValue {
    uint32_t index = 0;
    uint8_t kind = 0;
    bool operator==(const DefaultValue&) const = default;
};

struct Method {
    uint32_t paramCount = 0;
    uint32_t returnType = 0;           // multiname index, 0 = any
    std::vector<uint32_t> paramTypes;  // multiname indices, 0 = any
    uint32_t name = 0;                 // string index
    uint8_t flags = 0;
    std::vector<DefaultValue> optionals;  // present when flag 0x08
    std::vector<uint32_t> paramNames;     // string indices, present when flag 0x80
};

struct Metadata {
    uint32_t name = 0;                                 // string index
    std::vector<std::pair<uint32_t, uint32_t>> items;  // (key, value) string indices
};

struct Trait {
    uint32_t name = 0;       // multiname index
    uint8_t kind = 0;        // low 4 bits of the kind byte
    uint8_t attributes = 0;  // high 4 bits, in place (0x10 final, 0x20 override, 0x40 metadata)
    // Slot (0) and const (6); class (4) uses slotId too.
    uint32_t slotId = 0;
    uint32_t typeName = 0;  // multiname index
    uint32_t valueIndex = 0;
    uint8_t valueKind = 0;  // only present in the block when valueIndex != 0
    // Method (1), getter (2), setter (3).
    uint32_t dispatchId = 0;
    uint32_t method = 0;
    // Class (4).
    uint32_t classIndex = 0;
    std::vector<uint32_t> metadata;  // metadata indices, present when attribute 0x40
};

struct Instance {
    uint32_t name = 0;       // multiname index
    uint32_t superName = 0;  // multiname index, 0 = none
    uint8_t flags = 0;
    uint32_t protectedNs = 0;          // namespace index, present when flag 0x08
    std::vector<uint32_t> interfaces;  // multiname indices
    uint32_t iinit = 0;
    std::vector<Trait> traits;
};

struct Class {
    uint32_t cinit = 0;
    std::vector<Trait> traits;
};

struct Script {
    uint32_t init = 0;
    std::vector<Trait> traits;
};

struct ExceptionEntry {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t target = 0;
    uint32_t type = 0;     // multiname index, 0 = any
    uint32_t varName = 0;  // multiname index, 0 = none
};

struct Body {
    uint32_t method = 0;
    uint32_t maxStack = 0;
    uint32_t localCount = 0;
    uint32_t initScopeDepth = 0;
    uint32_t maxScopeDepth = 0;
    std::vector<uint8_t> code;
    std::vector<ExceptionEntry> exceptions;
    std::vector<Trait> traits;
};

struct Block {
    uint16_t minorVersion = 0;
    uint16_t majorVersion = 0;
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<double> doubles;
    std::vector<std::string> strings;  // UTF-8 bytes as stored
    std::vector<Namespace> namespaces;
    std::vector<std::vector<uint32_t>> namespaceSets;  // namespace indices
    std::vector<Multiname> multinames;
    std::vector<Method> methods;
    std::vector<Metadata> metadata;
    std::vector<Instance> instances;  // instances[i] and classes[i] form class i
    std::vector<Class> classes;
    std::vector<Script> scripts;
    std::vector<Body> bodies;
};

// Throws ReadError on the first fault.
Block readBlock(const uint8_t* data, size_t length);
inline Block readBlock(const std::vector<uint8_t>& bytes) {
    return readBlock(bytes.data(), bytes.size());
}

// The name for test messages: "uri::name" for a QName ("name" when the URI is
// empty), "{uri1,uri2}::name" for a name in a namespace set, "base.<param>"
// for a TypeName, "*" for index 0 or a missing name, "*::name" and "*::*" for
// names whose namespace or name comes at run time. Throws std::out_of_range
// for an index that names no entry.
std::string qualifiedName(const Block& block, uint32_t multinameIndex);

}  // namespace abcread
