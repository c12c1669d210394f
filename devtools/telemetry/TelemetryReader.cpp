#include "devtools/telemetry/TelemetryReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "devtools/telemetry/TelemetryWriter.h"

namespace coreplayer {

namespace {

constexpr uint8_t kHighestMarker = 0x11;

template <class Integer>
Integer saturatingTruncate(double value) {
    if (std::isnan(value)) return 0;
    if (value <= double(std::numeric_limits<Integer>::min())) return std::numeric_limits<Integer>::min();
    if (value >= double(std::numeric_limits<Integer>::max())) return std::numeric_limits<Integer>::max();
    return Integer(value);
}

}  // namespace

uint8_t TelemetryReader::readByte() {
    if (m_error != TelemetryReadError::None) return 0;
    if (hasPeeked()) {
        const uint8_t marker = m_peeked;
        dropPeeked();
        return marker;
    }
    uint8_t byte = 0;
    if (read(&byte, 1) != 1) {
        fail(TelemetryReadError::Truncated);
        return 0;
    }
    return byte;
}

bool TelemetryReader::readExact(uint8_t* bytes, size_t length) {
    if (m_error != TelemetryReadError::None) return false;
    if (available() < length) {
        fail(TelemetryReadError::Truncated);
        return false;
    }
    if (length == 0) return true;
    if (hasPeeked()) {
        *bytes++ = m_peeked;
        dropPeeked();
        --length;
    }
    if (length > 0 && read(bytes, length) != length) {
        fail(TelemetryReadError::Truncated);
        return false;
    }
    return true;
}

uint8_t TelemetryReader::peekMarker() {
    if (m_error != TelemetryReadError::None) return 255;
    if (hasPeeked()) return m_peeked;
    uint8_t byte = 0;
    if (read(&byte, 1) != 1) {
        fail(TelemetryReadError::Truncated);
        return 255;
    }
    m_peeked = byte;
    return byte;
}

uint32_t TelemetryReader::readU29() {
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        const uint8_t byte = readByte();
        if (m_error != TelemetryReadError::None) return 0;
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) return value;
    }
    const uint8_t last = readByte();
    if (m_error != TelemetryReadError::None) return 0;
    return (value << 8) | last;
}

double TelemetryReader::readDoubleBytes() {
    uint8_t bytes[8];
    if (!readExact(bytes, 8)) return -1.0;
    uint64_t bits = 0;
    for (uint8_t byte : bytes) bits = (bits << 8) | byte;
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

bool TelemetryReader::readStringBody(std::string& text) {
    text.clear();
    const uint32_t header = readU29();
    if (m_error != TelemetryReadError::None) return false;
    if (!(header & 1)) {
        const std::string* found = m_context->readerTable.getString(header >> 1);
        if (!found) {
            fail(TelemetryReadError::Malformed);
            return false;
        }
        text = *found;
        return true;
    }
    const uint32_t length = header >> 1;
    if (length == 0) return true;
    if (available() < length) {
        fail(TelemetryReadError::Truncated);
        return false;
    }
    text.resize(length);
    if (!readExact(reinterpret_cast<uint8_t*>(text.data()), length)) return false;
    m_context->readerTable.addString(text);
    return true;
}

bool TelemetryReader::readBool(bool& value) {
    const uint8_t marker = readByte();
    if (m_error != TelemetryReadError::None) return false;
    if (marker != 0x02 && marker != 0x03) {
        fail(TelemetryReadError::Malformed);
        return false;
    }
    value = marker == 0x03;
    return true;
}

bool TelemetryReader::readInt(int32_t& value) {
    const uint8_t marker = readByte();
    if (m_error != TelemetryReadError::None) return false;
    if (marker == 0x04) {
        const uint32_t bits = readU29();
        value = (bits & 0x10000000) ? int32_t(bits | 0xE0000000u) : int32_t(bits);
    } else if (marker == 0x05) {
        value = saturatingTruncate<int32_t>(readDoubleBytes());
    } else {
        fail(TelemetryReadError::Malformed);
    }
    return m_error == TelemetryReadError::None;
}

bool TelemetryReader::readUint(uint32_t& value) {
    const uint8_t marker = readByte();
    if (m_error != TelemetryReadError::None) return false;
    if (marker == 0x04)
        value = readU29();
    else if (marker == 0x05)
        value = saturatingTruncate<uint32_t>(readDoubleBytes());
    else
        fail(TelemetryReadError::Malformed);
    return m_error == TelemetryReadError::None;
}

bool TelemetryReader::readDouble(double& value) {
    const uint8_t marker = readByte();
    if (m_error != TelemetryReadError::None) return false;
    if (marker != 0x05) {
        fail(TelemetryReadError::Malformed);
        return false;
    }
    value = readDoubleBytes();
    return m_error == TelemetryReadError::None;
}

bool TelemetryReader::readString(std::string& text, bool& isNull) {
    const uint8_t marker = readByte();
    if (m_error != TelemetryReadError::None) return false;
    isNull = marker == 0x00 || marker == 0x01;
    text.clear();
    if (isNull) return true;
    if (marker != 0x06) {
        fail(TelemetryReadError::Malformed);
        return false;
    }
    return readStringBody(text);
}

TelemetryArray* TelemetryReader::readArray() {
    const uint8_t marker = peekMarker();
    if (m_error != TelemetryReadError::None) return nullptr;
    if (marker == 0x00 || marker == 0x01) {
        readByte();
        return nullptr;
    }
    TelemetryArray* array;
    if (marker == 0x09) {
        readByte();
        array = static_cast<TelemetryArray*>(readComplexBody(marker));
        if (!array) return nullptr;
        array->retainForValue();
        return array;
    }
    TelemetryValue single;
    if (!single.read(*this)) return nullptr;
    array = new TelemetryArray;
    array->retainForValue();
    array->dense.push_back(std::move(single));
    return array;
}

bool TelemetryReader::skipValue() {
    TelemetryValue ignored;
    return ignored.read(*this);
}

bool TelemetryReader::push(TelemetryRefObject* object) {
    if (m_inProgress.size() >= kMaxNesting) {
        fail(TelemetryReadError::Malformed);
        return false;
    }
    m_inProgress.push_back(object);
    return true;
}

void TelemetryReader::pop() {
    m_inProgress.pop_back();
    if (m_inProgress.empty() && m_group) {
        TelemetryCycleGroup* group = m_group;
        m_group = nullptr;
        group->complete();
    }
}

TelemetryRefObject* TelemetryReader::resolveReference(uint32_t index) {
    TelemetryRefObject* object = m_context->readerTable.getObject(index);
    if (!object) {
        fail(TelemetryReadError::Malformed);
        return nullptr;
    }
    // A reference back into the value being decoded makes a cycle; so does one to a
    // member of the cycle found earlier in this value, since the members' counts leave
    // references between them out until the value is complete.
    const bool inProgress = std::find(m_inProgress.begin(), m_inProgress.end(), object) != m_inProgress.end();
    const bool inOpenCycle = m_group && object->group() == m_group;
    if (inProgress || inOpenCycle) {
        if (!m_group)
            m_group = new TelemetryCycleGroup(object);
        else
            m_group->join(object);
        for (TelemetryRefObject* open : m_inProgress) m_group->join(open);
    }
    return object;
}

TelemetryRefObject* TelemetryReader::readComplexBody(uint8_t marker) {
    const uint32_t header = readU29();
    if (m_error != TelemetryReadError::None) return nullptr;
    if (!(header & 1)) {
        // A reference must name an object of the marker's kind: its value is used as one.
        TelemetryRefObject* object = resolveReference(header >> 1);
        const TelemetryValueType expected =
            marker == 0x07 ? TelemetryValueType::Xml : TelemetryValueType(marker);
        if (object && object->kind() != expected) {
            fail(TelemetryReadError::Malformed);
            return nullptr;
        }
        return object;
    }
    TelemetryReaderRefTable& table = m_context->readerTable;
    const uint32_t length = header >> 1;
    switch (marker) {
        case 0x08: {
            const double time = readDoubleBytes();
            if (m_error != TelemetryReadError::None) return nullptr;
            auto* date = new TelemetryDate(time);
            table.addObject(date);
            return date;
        }
        case 0x07:
        case 0x0B: {
            std::string text(std::min<size_t>(length, available()), '\0');
            if (available() < length || !readExact(reinterpret_cast<uint8_t*>(text.data()), length)) {
                fail(TelemetryReadError::Truncated);
                return nullptr;
            }
            auto* xml = new TelemetryXml(std::move(text), marker == 0x07);
            table.addObject(xml);
            return xml;
        }
        case 0x0C: {
            if (available() < length) {
                fail(TelemetryReadError::Truncated);
                return nullptr;
            }
            std::vector<uint8_t> bytes(length);
            if (!readExact(bytes.data(), length)) return nullptr;
            auto* array = new TelemetryByteArray;
            array->append(bytes.data(), bytes.size());
            table.addObject(array);
            return array;
        }
        case 0x09: {
            auto* array = new TelemetryArray;
            table.addObject(array);
            return readArrayBody(array, length);
        }
        case 0x0A:
            return readObjectBody(header);
        case 0x0D:
        case 0x0E:
        case 0x0F:
        case 0x10:
            return readVectorBody(marker, length);
        case 0x11: {
            if (available() < uint64_t(length) * 2 + 1) {
                fail(TelemetryReadError::Truncated);
                return nullptr;
            }
            const bool weakKeys = readByte() != 0;
            auto* dictionary = new TelemetryDictionary(weakKeys);
            dictionary->declaredCount = length;
            table.addObject(dictionary);
            if (!push(dictionary)) return nullptr;
            dictionary->readEntries(*this);
            pop();
            return m_error == TelemetryReadError::None ? dictionary : nullptr;
        }
        default:
            fail(TelemetryReadError::Malformed);
            return nullptr;
    }
}

TelemetryRefObject* TelemetryReader::readArrayBody(TelemetryArray* array, uint32_t denseCount) {
    if (!push(array)) return nullptr;
    std::string key;
    while (readStringBody(key) && !key.empty()) {
        TelemetryValue value;
        if (!value.read(*this)) break;
        array->named.emplace_back(key, std::move(value));
    }
    for (uint32_t i = 0; i < denseCount && m_error == TelemetryReadError::None; ++i) {
        TelemetryValue value;
        if (!value.read(*this)) break;
        array->dense.push_back(std::move(value));
    }
    pop();
    return m_error == TelemetryReadError::None ? array : nullptr;
}

TelemetryRefObject* TelemetryReader::readObjectBody(uint32_t header) {
    TelemetryReaderRefTable& table = m_context->readerTable;
    TelemetryTraits* traits;
    if ((header & 3) == 1) {
        traits = table.getTraits(header >> 2);
        if (!traits) {
            fail(TelemetryReadError::Malformed);
            return nullptr;
        }
    } else {
        std::string className;
        if (!readStringBody(className)) return nullptr;
        const uint32_t count = header >> 4;
        const bool dynamic = (header & 8) != 0;
        std::unique_ptr<TelemetryTraits> made;
        if (TelemetryTraits* registered = m_context->classRegistry.find(className))
            made = std::make_unique<TelemetryFactoryTraits>(registered, count, dynamic);
        else
            made = std::make_unique<TelemetryStreamTraits>(std::move(className), count, dynamic);
        traits = made.get();
        table.addTraits(std::move(made));
        std::string name;
        for (uint32_t i = 0; i < count; ++i) {
            if (!readStringBody(name)) return nullptr;
            traits->addMemberName(name.c_str());
        }
    }
    TelemetryObject* object = traits->createInstance();
    if (!object) {
        fail(TelemetryReadError::CannotCreate);
        return nullptr;
    }
    table.addObject(object);
    if (!push(object)) return nullptr;
    for (uint32_t i = 0; i < traits->memberCount() && m_error == TelemetryReadError::None; ++i) {
        const char* name = traits->memberName(i);
        if (!name) {
            fail(TelemetryReadError::Malformed);
            break;
        }
        if (!object->readSealedMember(*this, name)) skipValue();
    }
    if (traits->isDynamic()) {
        std::string name;
        while (m_error == TelemetryReadError::None && readStringBody(name) && !name.empty())
            if (!object->readDynamicMember(*this, name.c_str())) skipValue();
    }
    pop();
    return m_error == TelemetryReadError::None ? object : nullptr;
}

TelemetryRefObject* TelemetryReader::readVectorBody(uint8_t marker, uint32_t length) {
    TelemetryReaderRefTable& table = m_context->readerTable;
    if (available() < 1) {
        fail(TelemetryReadError::Truncated);
        return nullptr;
    }
    const bool fixed = readByte() != 0;
    // Nothing is made for elements the data cannot hold.
    const uint64_t elementBytes = marker == 0x0F ? 8 : marker == 0x10 ? 1 : 4;
    if (available() < elementBytes * length) {
        fail(TelemetryReadError::Truncated);
        return nullptr;
    }
    uint8_t bytes[8];
    auto readBits = [&](size_t size) {
        uint64_t bits = 0;
        if (readExact(bytes, size))
            for (size_t i = 0; i < size; ++i) bits = (bits << 8) | bytes[i];
        return bits;
    };
    switch (marker) {
        case 0x0D: {
            auto* vector = new TelemetryVectorInt(length, fixed);
            table.addObject(vector);
            for (uint32_t i = 0; i < length; ++i) vector->elements[i] = int32_t(uint32_t(readBits(4)));
            return m_error == TelemetryReadError::None ? vector : nullptr;
        }
        case 0x0E: {
            auto* vector = new TelemetryVectorUint(length, fixed);
            table.addObject(vector);
            for (uint32_t i = 0; i < length; ++i) vector->elements[i] = uint32_t(readBits(4));
            return m_error == TelemetryReadError::None ? vector : nullptr;
        }
        case 0x0F: {
            auto* vector = new TelemetryVectorDouble(length, fixed);
            table.addObject(vector);
            for (uint32_t i = 0; i < length; ++i) {
                const uint64_t bits = readBits(8);
                std::memcpy(&vector->elements[i], &bits, 8);
            }
            return m_error == TelemetryReadError::None ? vector : nullptr;
        }
        default: {
            std::string typeName;
            if (!readStringBody(typeName)) return nullptr;
            auto* vector = new TelemetryVectorObject(length, fixed);
            vector->typeName = std::move(typeName);
            table.addObject(vector);
            if (!push(vector)) return nullptr;
            for (uint32_t i = 0; i < length && m_error == TelemetryReadError::None; ++i)
                vector->elements[i].read(*this);
            pop();
            return m_error == TelemetryReadError::None ? vector : nullptr;
        }
    }
}

void TelemetryDictionary::readEntries(TelemetryReader& reader) {
    for (uint32_t i = 0; i < declaredCount; ++i) {
        TelemetryValue key;
        TelemetryValue value;
        if (!key.read(reader) || !value.read(reader)) return;
        set(key, value);
    }
}

bool TelemetryValue::read(TelemetryReader& reader) {
    clear();
    const uint8_t marker = reader.peekMarker();
    if (reader.error() != TelemetryReadError::None) return false;
    if (marker > kHighestMarker) {
        reader.fail(TelemetryReadError::Malformed);
        return false;
    }
    switch (marker) {
        case 0x00:
        case 0x01:
        case 0x02:
        case 0x03: {
            std::string ignored;
            bool isNull = false;
            if (marker <= 0x01) {
                reader.readString(ignored, isNull);
                *this = marker == 0x00 ? undefined() : null();
            } else {
                bool value = false;
                if (!reader.readBool(value)) return false;
                *this = boolean(value);
            }
            return true;
        }
        case 0x04: {
            int32_t value = 0;
            if (!reader.readInt(value)) return false;
            *this = integer(value);
            return true;
        }
        case 0x05: {
            double value = 0;
            if (!reader.readDouble(value)) return false;
            *this = number(value);
            return true;
        }
        case 0x06: {
            std::string value;
            bool isNull = false;
            if (!reader.readString(value, isNull)) return false;
            m_type = TelemetryValueType::String;
            m_hasText = true;
            m_text = std::move(value);
            return true;
        }
        default: {
            reader.skipMarker();
            TelemetryRefObject* object = reader.readComplexBody(marker);
            if (!object) {
                if (reader.error() == TelemetryReadError::None) reader.fail(TelemetryReadError::Malformed);
                return false;
            }
            *this = TelemetryValue::object(TelemetryValueType(marker), object);
            return true;
        }
    }
}

bool TelemetryObject::readDynamicMember(TelemetryReader& reader, const char* /*name*/) {
    return reader.skipValue();
}

int32_t TelemetryGenericObject::memberIndex(const char* name) const {
    for (uint32_t i = 0; i < m_traits->memberCount(); ++i)
        if (std::strcmp(m_traits->memberName(i), name) == 0) return int32_t(i);
    return -1;
}

const TelemetryValue* TelemetryGenericObject::sealedValue(const char* name) const {
    const int32_t index = memberIndex(name);
    return index < 0 || size_t(index) >= m_sealed.size() ? nullptr : &m_sealed[size_t(index)];
}

bool TelemetryGenericObject::readSealedMember(TelemetryReader& reader, const char* name) {
    const int32_t index = memberIndex(name);
    if (index < 0 || size_t(index) >= m_sealed.size()) return false;
    m_sealed[size_t(index)].read(reader);
    return true;
}

bool TelemetryGenericObject::readDynamicMember(TelemetryReader& reader, const char* name) {
    m_dynamic.emplace_back(name, TelemetryValue());
    m_dynamic.back().second.read(reader);
    return true;
}

const char* TelemetryGenericObject::nextDynamicName() {
    if (size_t(m_cursor + 1) >= m_dynamic.size()) {
        m_cursor = -1;
        return nullptr;
    }
    ++m_cursor;
    return m_dynamic[size_t(m_cursor)].first.c_str();
}

TelemetryObject* TelemetryStreamTraits::createInstance() {
    return new TelemetryGenericObject(this);
}

uint32_t telemetryTranscode(TelemetryReader& reader, TelemetryWriter& writer, uint32_t count) {
    uint32_t copied = 0;
    for (; copied < count && reader.error() == TelemetryReadError::None; ++copied) {
        const uint8_t marker = reader.peekMarker();
        if (marker > kHighestMarker) break;
        TelemetryValue value;
        if (!value.read(reader)) break;
        value.write(writer);
    }
    return copied;
}

}  // namespace coreplayer
