#include "devtools/telemetry/TelemetryValue.h"

#include <cstdio>
#include <cstring>

namespace coreplayer {

void TelemetryRefObject::retainForTable() {
    if (!m_group) {
        ++m_strongCount;
        ++m_tableRefs;
        return;
    }
    m_group->m_count += m_group->m_count < 0 ? -1 : 1;
}

void TelemetryRefObject::retainForValue() {
    ++m_strongCount;
    if (m_group && m_group->m_count >= 0) ++m_group->m_count;
}

void TelemetryRefObject::release() {
    if (!m_group) {
        if (m_strongCount > 0 && --m_strongCount == 0) delete this;
        return;
    }
    if (m_group->m_count >= 1 && --m_group->m_count == 0) m_group->destroy();
}

TelemetryCycleGroup::TelemetryCycleGroup(TelemetryRefObject* object) {
    join(object);
}

void TelemetryCycleGroup::join(TelemetryRefObject* object) {
    if (object->m_group) return;
    m_count -= object->m_tableRefs;
    object->m_group = this;
    m_members.push_back(object);
}

void TelemetryCycleGroup::complete() {
    if (m_count < 0) m_count = ~m_count;
    if (m_count == 0) destroy();
}

void TelemetryCycleGroup::destroy() {
    // The members first let go of what they hold (their releases of each other do
    // nothing while the count is negative); only then is any of them freed.
    m_count = -1;
    for (TelemetryRefObject* member : m_members) member->dropReferences();
    for (TelemetryRefObject* member : m_members) delete member;
    delete this;
}

TelemetryValue& TelemetryValue::operator=(const TelemetryValue& other) {
    if (this != &other) {
        TelemetryValue copy(other);
        clear();
        takeFrom(copy);
    }
    return *this;
}

TelemetryValue& TelemetryValue::operator=(TelemetryValue&& other) noexcept {
    if (this != &other) {
        clear();
        takeFrom(other);
    }
    return *this;
}

TelemetryValue TelemetryValue::integer(int32_t value) {
    TelemetryValue result = ofType(TelemetryValueType::Integer);
    result.m_integer = value;
    return result;
}

TelemetryValue TelemetryValue::number(double value) {
    TelemetryValue result = ofType(TelemetryValueType::Double);
    result.m_double = value;
    return result;
}

TelemetryValue TelemetryValue::string(const char* text) {
    TelemetryValue result = ofType(TelemetryValueType::String);
    if (text) {
        result.m_hasText = true;
        result.m_text = text;
    }
    return result;
}

TelemetryValue TelemetryValue::object(TelemetryValueType type, TelemetryRefObject* object) {
    if (!object) return null();
    TelemetryValue result = ofType(type);
    result.m_object = object;
    object->retainForValue();
    return result;
}

void TelemetryValue::clear() {
    TelemetryRefObject* object = m_object;
    m_object = nullptr;
    m_type = TelemetryValueType::None;
    m_hasText = false;
    m_text.clear();
    if (object) object->release();
}

void TelemetryValue::copyFrom(const TelemetryValue& other) {
    m_type = other.m_type;
    m_integer = other.m_integer;
    m_double = other.m_double;
    m_hasText = other.m_hasText;
    m_text = other.m_text;
    m_object = other.m_object;
    if (m_object) m_object->retainForValue();
}

void TelemetryValue::takeFrom(TelemetryValue& other) {
    m_type = other.m_type;
    m_integer = other.m_integer;
    m_double = other.m_double;
    m_hasText = other.m_hasText;
    m_text = std::move(other.m_text);
    m_object = other.m_object;
    other.m_object = nullptr;
    other.m_type = TelemetryValueType::None;
    other.m_hasText = false;
}

uint32_t telemetryStringHash(const char* text, size_t length) {
    uint32_t hash = 0;
    for (size_t i = 0; i < length; ++i) {
        hash = (hash << 4) | (hash >> 28);
        hash ^= uint32_t(int32_t(int8_t(text[i])));
    }
    return hash;
}

uint32_t telemetryAddressHash(const void* address) {
    uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(address));
    uint32_t hash = 0x811C9DC5u;
    for (int i = 0; i < 8; ++i) {
        hash ^= uint32_t(int32_t(int8_t(uint8_t(bits >> (8 * i)))));
        hash *= 16777619u;
    }
    return hash;
}

uint32_t TelemetryValue::hash() const {
    char printed[128];
    switch (m_type) {
        case TelemetryValueType::Undefined:
        case TelemetryValueType::Null:
        case TelemetryValueType::False:
            return telemetryStringHash("0", 1);
        case TelemetryValueType::True:
            return telemetryStringHash("1", 1);
        case TelemetryValueType::Integer: {
            int length = std::snprintf(printed, sizeof printed, "%d", m_integer);
            return telemetryStringHash(printed, size_t(length));
        }
        case TelemetryValueType::Double: {
            int length = std::snprintf(printed, sizeof printed, "%f", m_double);
            return telemetryStringHash(printed, std::min(size_t(length), sizeof printed - 1));
        }
        case TelemetryValueType::String:
            return telemetryStringHash(m_text.data(), m_text.size());
        case TelemetryValueType::None:
            return 0;
        default:
            return telemetryAddressHash(m_object);
    }
}

bool TelemetryValue::equals(const TelemetryValue& other) const {
    const bool undefinedOrNull =
        m_type == TelemetryValueType::Undefined || m_type == TelemetryValueType::Null;
    const bool otherUndefinedOrNull =
        other.m_type == TelemetryValueType::Undefined || other.m_type == TelemetryValueType::Null;
    if (m_type != other.m_type) return undefinedOrNull && otherUndefinedOrNull;
    switch (m_type) {
        case TelemetryValueType::Integer:
            return m_integer == other.m_integer;
        case TelemetryValueType::Double:
            return m_double == other.m_double;
        case TelemetryValueType::String:
            return m_hasText == other.m_hasText && m_text == other.m_text;
        default:
            return m_object == other.m_object;
    }
}

void TelemetryDictionary::dropReferences() {
    m_buckets.clear();
    m_count = 0;
}

const TelemetryValue* TelemetryDictionary::find(const TelemetryValue& key) const {
    if (m_buckets.empty()) return nullptr;
    for (const Entry& entry : m_buckets[key.hash() % m_buckets.size()])
        if (entry.key.equals(key)) return &entry.value;
    return nullptr;
}

const TelemetryValue* TelemetryDictionary::get(const TelemetryValue& key) const {
    return find(key);
}

void TelemetryDictionary::grow() {
    std::vector<std::vector<Entry>> old = std::move(m_buckets);
    m_buckets = std::vector<std::vector<Entry>>(old.empty() ? 2 : old.size() * 2);
    for (std::vector<Entry>& bucket : old)
        for (Entry& entry : bucket) {
            const uint32_t index = entry.key.hash() % m_buckets.size();
            m_buckets[index].push_back(std::move(entry));
        }
}

void TelemetryDictionary::set(const TelemetryValue& key, const TelemetryValue& value) {
    remove(key);
    if (m_count + 1 > m_buckets.size()) grow();
    m_buckets[key.hash() % m_buckets.size()].push_back(Entry{key, value});
    ++m_count;
}

void TelemetryDictionary::remove(const TelemetryValue& key) {
    if (m_buckets.empty()) return;
    std::vector<Entry>& bucket = m_buckets[key.hash() % m_buckets.size()];
    for (size_t i = 0; i < bucket.size(); ++i)
        if (bucket[i].key.equals(key)) {
            bucket.erase(bucket.begin() + long(i));
            --m_count;
            return;
        }
}

}  // namespace coreplayer
