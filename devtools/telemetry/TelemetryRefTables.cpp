#include "devtools/telemetry/TelemetryRefTables.h"

namespace coreplayer {

namespace {

template <class Map, class Key>
int32_t indexIn(const Map& map, const Key& key) {
    auto found = map.find(key);
    return found == map.end() ? -1 : found->second;
}

}  // namespace

int32_t TelemetryWriterRefTable::findString(const std::string& text) const {
    return indexIn(m_strings, text);
}
int32_t TelemetryWriterRefTable::findTraits(const TelemetryTraits* traits) const {
    return indexIn(m_traits, traits);
}
int32_t TelemetryWriterRefTable::findObject(const TelemetryRefObject* object) const {
    return indexIn(m_objects, object);
}

void TelemetryWriterRefTable::clearStrings() {
    m_strings.clear();
    m_stringCount = 0;
}

void TelemetryWriterRefTable::clearTraits() {
    m_traits.clear();
    m_traitsCount = 0;
}

void TelemetryWriterRefTable::clearObjects() {
    m_objects.clear();
    m_objectCount = 0;
}

void TelemetryWriterRefTable::clearAll() {
    clearStrings();
    clearObjects();
    clearTraits();
}

size_t TelemetryWriterRefTable::memorySize() const {
    return 168 + 8 * (m_strings.bucket_count() + m_traits.bucket_count() + m_objects.bucket_count());
}

void TelemetryReaderRefTable::addObject(TelemetryRefObject* object) {
    object->retainForTable();
    m_objects.push_back(object);
}

void TelemetryReaderRefTable::mark() {
    m_markedStrings = m_strings.size();
    m_markedTraits = m_traits.size();
    m_markedObjects = m_objects.size();
}

void TelemetryReaderRefTable::rollBack() {
    // Objects first: a decoded object may still point at traits of this table.
    while (m_objects.size() > m_markedObjects) {
        TelemetryRefObject* object = m_objects.back();
        m_objects.pop_back();
        object->release();
    }
    if (m_strings.size() > m_markedStrings) m_strings.resize(m_markedStrings);
    if (m_traits.size() > m_markedTraits) m_traits.resize(m_markedTraits);
}

void TelemetryReaderRefTable::clearObjects() {
    std::vector<TelemetryRefObject*> objects = std::move(m_objects);
    m_objects.clear();
    for (TelemetryRefObject* object : objects) object->release();
    m_markedObjects = 0;
}

void TelemetryReaderRefTable::clearAll() {
    clearObjects();
    clearStrings();
    clearTraits();
    m_markedStrings = m_markedTraits = 0;
}

size_t TelemetryReaderRefTable::memorySize() const {
    return 168 + m_strings.capacity() * sizeof(std::string) + m_traits.capacity() * sizeof(void*) +
           m_objects.capacity() * sizeof(void*);
}

}  // namespace coreplayer
