#pragma once

// Builds one bytecode block in memory. The seven constant pools keep entry 0
// reserved: the first entry handed out is index 1, an empty pool is written
// with count 0, and a pool with n entries with count n + 1. Every constant,
// namespace (except private ones), namespace set and multiname is stored once;
// asking again for the same value returns the same index. A private namespace
// equals only itself, so each request makes a new entry and the caller keeps
// the index for every member and reference that must share it.
//
// The writer refuses what no sound block holds: a body for a native method or
// for a method of an interface, a second body for one method, an interface with
// a base, a type or trait named other than by a QName with both parts or a name
// in a namespace set, and defaults that outnumber the params.
//
// Records refer to each other by the indices the writer hands out. A pool
// entry may only name entries that already exist; methods, classes and
// metadata may be named before they are added, and every index is checked
// when the block is written. Faults (AbcFault.h) are applied only on output,
// so one writer yields the sound block and each faulty variant of it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tools/abc/AbcConstants.h"
#include "tools/abc/AbcEntries.h"
#include "tools/abc/AbcFault.h"

namespace abcgen {

class AbcWriter {
public:
    static constexpr uint16_t defaultMinorVersion = 16;
    static constexpr uint16_t defaultMajorVersion = 46;

    void setVersion(uint16_t minor, uint16_t major);

    // Constant pools.
    uint32_t intConstant(int32_t value);
    uint32_t uintConstant(uint32_t value);
    uint32_t doubleConstant(double value);  // same bit pattern, same entry
    uint32_t string(std::string_view utf8);

    uint32_t namespaceEntry(NamespaceKind kind, uint32_t uriIndex);
    uint32_t namespaceEntry(NamespaceKind kind, std::string_view uri);
    uint32_t privateNamespace(std::string_view uri);
    uint32_t namespaceSet(const std::vector<uint32_t>& namespaces);

    uint32_t qname(uint32_t namespaceIndex, uint32_t nameIndex, bool attribute = false);
    uint32_t qname(uint32_t namespaceIndex, std::string_view name, bool attribute = false);
    uint32_t multiname(uint32_t nameIndex, uint32_t namespaceSetIndex, bool attribute = false);
    uint32_t rtqname(uint32_t nameIndex, bool attribute = false);
    uint32_t rtqnameL(bool attribute = false);
    uint32_t multinameL(uint32_t namespaceSetIndex, bool attribute = false);
    // Vector.<T>: base is the Vector multiname, parameter 0 means the any type.
    uint32_t typeName(uint32_t baseIndex, uint32_t parameterIndex);

    // Defaults of the kind that suits the constant.
    DefaultValue intDefault(int32_t value) { return {intConstant(value), ValueKind::Int}; }
    DefaultValue uintDefault(uint32_t value) { return {uintConstant(value), ValueKind::UInt}; }
    DefaultValue doubleDefault(double value) { return {doubleConstant(value), ValueKind::Double}; }
    DefaultValue stringDefault(std::string_view utf8) { return {string(utf8), ValueKind::Utf8}; }
    DefaultValue namespaceDefault(uint32_t namespaceIndex);

    // Records; each returns its 0-based index.
    uint32_t addMethod(MethodSignature signature);
    uint32_t addMetadata(MetadataEntry entry);
    uint32_t addMetadata(std::string_view name,
                         const std::vector<std::pair<std::string_view, std::string_view>>& items);
    uint32_t addClass(InstanceInfo instance, ClassInfo classInfo);
    uint32_t addScript(ScriptInfo script);
    // A body for a native method, or a second body for one method, is refused.
    uint32_t addBody(MethodBody body);

    // Pool counts as written (entries + 1, or 0 for an empty pool).
    uint32_t intCount() const { return poolCount(m_ints.size()); }
    uint32_t uintCount() const { return poolCount(m_uints.size()); }
    uint32_t doubleCount() const { return poolCount(m_doubles.size()); }
    uint32_t stringCount() const { return poolCount(m_strings.size()); }
    uint32_t namespaceCount() const { return poolCount(m_namespaces.size()); }
    uint32_t namespaceSetCount() const { return poolCount(m_namespaceSets.size()); }
    uint32_t multinameCount() const { return poolCount(m_multinames.size()); }
    uint32_t methodCount() const { return static_cast<uint32_t>(m_methods.size()); }
    uint32_t metadataCount() const { return static_cast<uint32_t>(m_metadata.size()); }
    uint32_t classCount() const { return static_cast<uint32_t>(m_instances.size()); }
    uint32_t scriptCount() const { return static_cast<uint32_t>(m_scripts.size()); }
    uint32_t bodyCount() const { return static_cast<uint32_t>(m_bodies.size()); }

    // The block, with at most one rule broken. Throws std::invalid_argument
    // when a record names an entry that does not exist, or when the switch
    // names an entry it cannot apply to.
    std::vector<uint8_t> bytes(AbcFaultSwitch fault = {}) const;

    struct NamespaceRecord {
        NamespaceKind kind;
        uint32_t uri;
    };
    struct MultinameRecord {
        MultinameKind kind;
        uint32_t first =
            0;  // namespace (QName), name (Multiname, RTQName), set (MultinameL), base (TypeName)
        uint32_t second = 0;  // name (QName), set (Multiname), parameter (TypeName)
    };

private:
    class Emitter;

    static uint32_t poolCount(size_t entries) {
        return entries == 0 ? 0 : static_cast<uint32_t>(entries + 1);
    }
    uint32_t addMultiname(MultinameRecord record);
    void checkReferences() const;
    bool hasBodyForMethodOf(const InstanceInfo& instance) const;
    bool isQualifiedName(uint32_t index) const;

    uint16_t m_minorVersion = defaultMinorVersion;
    uint16_t m_majorVersion = defaultMajorVersion;

    std::vector<int32_t> m_ints;
    std::vector<uint32_t> m_uints;
    std::vector<double> m_doubles;
    std::vector<std::string> m_strings;
    std::vector<NamespaceRecord> m_namespaces;
    std::vector<std::vector<uint32_t>> m_namespaceSets;
    std::vector<MultinameRecord> m_multinames;

    std::map<int32_t, uint32_t> m_intIndex;
    std::map<uint32_t, uint32_t> m_uintIndex;
    std::map<uint64_t, uint32_t> m_doubleIndex;
    std::map<std::string, uint32_t, std::less<>> m_stringIndex;
    std::map<std::pair<uint8_t, uint32_t>, uint32_t> m_namespaceIndex;
    std::map<std::vector<uint32_t>, uint32_t> m_namespaceSetIndex;
    std::map<std::tuple<uint8_t, uint32_t, uint32_t>, uint32_t> m_multinameIndex;

    std::vector<MethodSignature> m_methods;
    std::vector<MetadataEntry> m_metadata;
    std::vector<InstanceInfo> m_instances;
    std::vector<ClassInfo> m_classes;
    std::vector<ScriptInfo> m_scripts;
    std::vector<MethodBody> m_bodies;
};

}  // namespace abcgen
