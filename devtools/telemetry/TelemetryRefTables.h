#pragma once
// The reference tables of one telemetry stream. A writer table maps what was written to
// its index, so that a later occurrence is written as a reference; a reader table lists
// what was read by index. Indices are given in order of first registration; the count
// operations consume an index without storing anything, which keeps the writer's
// numbering equal to any reader's for objects that must never be referred to.
//
// Object references hold only within one top-level value: the streams clear the object
// tables after each one, while strings and traits stay for the life of the context.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "devtools/telemetry/TelemetryObject.h"

namespace coreplayer {

class TelemetryWriterRefTable {
public:
    void addString(const std::string& text) { m_strings.emplace(text, m_stringCount++); }
    void addTraits(const TelemetryTraits* traits) { m_traits.emplace(traits, m_traitsCount++); }
    void addObject(const TelemetryRefObject* object) { m_objects.emplace(object, m_objectCount++); }
    void countString() { ++m_stringCount; }
    void countTraits() { ++m_traitsCount; }
    void countObject() { ++m_objectCount; }
    // The index, or -1.
    int32_t findString(const std::string& text) const;
    int32_t findTraits(const TelemetryTraits* traits) const;
    int32_t findObject(const TelemetryRefObject* object) const;
    void clearStrings();
    void clearTraits();
    void clearObjects();
    void clearAll();
    size_t memorySize() const;

private:
    std::unordered_map<std::string, int32_t> m_strings;
    std::unordered_map<const TelemetryTraits*, int32_t> m_traits;
    std::unordered_map<const TelemetryRefObject*, int32_t> m_objects;
    int32_t m_stringCount = 0;
    int32_t m_traitsCount = 0;
    int32_t m_objectCount = 0;
};

class TelemetryReaderRefTable {
public:
    ~TelemetryReaderRefTable() { clearAll(); }

    void addString(std::string text) { m_strings.push_back(std::move(text)); }
    // Owns the traits.
    void addTraits(std::unique_ptr<TelemetryTraits> traits) { m_traits.push_back(std::move(traits)); }
    // Takes a table reference.
    void addObject(TelemetryRefObject* object);
    const std::string* getString(uint32_t index) const {
        return index < m_strings.size() ? &m_strings[index] : nullptr;
    }
    TelemetryTraits* getTraits(uint32_t index) const {
        return index < m_traits.size() ? m_traits[index].get() : nullptr;
    }
    TelemetryRefObject* getObject(uint32_t index) const {
        return index < m_objects.size() ? m_objects[index] : nullptr;
    }
    // Remembers the three lengths; `rollBack` drops what was added since.
    void mark();
    void rollBack();
    void clearObjects();
    void clearStrings() { m_strings.clear(); }
    void clearTraits() { m_traits.clear(); }
    void clearAll();
    size_t memorySize() const;
    size_t objectCount() const { return m_objects.size(); }
    size_t stringCount() const { return m_strings.size(); }

private:
    std::vector<std::string> m_strings;
    std::vector<std::unique_ptr<TelemetryTraits>> m_traits;
    std::vector<TelemetryRefObject*> m_objects;
    size_t m_markedStrings = 0;
    size_t m_markedTraits = 0;
    size_t m_markedObjects = 0;
};

// Class names whose objects a reader builds as a registered record type (the session's
// requests). The registry does not own the traits.
class TelemetryClassRegistry {
public:
    void add(TelemetryTraits* traits) { m_traits[traits->className()] = traits; }
    TelemetryTraits* find(const std::string& name) const {
        auto found = m_traits.find(name);
        return found == m_traits.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<std::string, TelemetryTraits*> m_traits;
};

// What the writer and the reader of one stream share.
struct TelemetryRefContext {
    TelemetryWriterRefTable writerTable;
    TelemetryReaderRefTable readerTable;
    TelemetryClassRegistry classRegistry;
};

}  // namespace coreplayer
