/*
 * Encodes telemetry values as AMF3 bytes and hands them to the writer's virtual `write`.
 * `TelemetryValue::write` picks the operation for its tag, and containers call it again for what
 * they hold, so nested data is encoded by recursion. The operations share the context's writer
 * table, through which a repeated string, object or traits can become an index, and a depth count
 * that tells a top-level value from a nested one. Table entries must be made in the order the
 * bytes go out, since an index is a position in that order.
 */
#include "devtools/telemetry/TelemetryWriter.h"

#include <cstring>

#include "devtools/telemetry/TelemetryReader.h"

namespace coreplayer {

namespace {

// The range of a signed 29-bit integer, -268435456 to 268435455.
constexpr int64_t kU29SignedMin = -(int64_t(1) << 28);
constexpr int64_t kU29SignedMax = (int64_t(1) << 28) - 1;

}  // namespace

// Seven bits per byte, high bits first, with 0x80 meaning that another byte follows: 300 becomes
// 82 2C. Bits 29 to 31 are dropped, so the value must be below 2^29.
void TelemetryWriter::writeU29(uint32_t value) {
    uint8_t bytes[4];
    size_t length;
    if (value < 0x80) {
        bytes[0] = uint8_t(value);
        length = 1;
    } else if (value < 0x4000) {
        bytes[0] = uint8_t((value >> 7) | 0x80);
        bytes[1] = uint8_t(value & 0x7F);
        length = 2;
    } else if (value < 0x200000) {
        bytes[0] = uint8_t((value >> 14) | 0x80);
        bytes[1] = uint8_t(((value >> 7) & 0x7F) | 0x80);
        bytes[2] = uint8_t(value & 0x7F);
        length = 3;
    } else {
        // A fourth byte has no continuation flag and carries eight bits, hence shifts of 22, 15
        // and 8 instead of multiples of 7.
        bytes[0] = uint8_t(((value >> 22) & 0x7F) | 0x80);
        bytes[1] = uint8_t(((value >> 15) & 0x7F) | 0x80);
        bytes[2] = uint8_t(((value >> 8) & 0x7F) | 0x80);
        bytes[3] = uint8_t(value & 0xFF);
        length = 4;
    }
    write(bytes, length);
}

void TelemetryWriter::writeDoubleBytes(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint8_t bytes[8];
    // Most significant byte first whatever the host's byte order: 1.0 goes out as 3F F0 and six
    // zero bytes.
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(bits >> (56 - 8 * i));
    write(bytes, 8);
}

// Pairs with `enterComplex`. Only the outermost call brings the depth to 0, so an array of ten
// strings counts as one value and calls `valueComplete` once, after its last byte.
void TelemetryWriter::leaveComplex() {
    if (m_depth > 0) --m_depth;
    if (m_depth == 0) {
        ++m_valuesWritten;
        valueComplete();
    }
}

void TelemetryWriter::writeBool(bool value) {
    writeByte(value ? 0x03 : 0x02);
    leaveScalar();
}

void TelemetryWriter::writeInt64(int64_t value) {
    if (value >= kU29SignedMin && value <= kU29SignedMax) {
        writeByte(0x04);
        // The mask keeps the low 29 bits of the two's complement form: -1 becomes 1FFFFFFF,
        // written as FF FF FF FF.
        writeU29(uint32_t(value) & 0x1FFFFFFF);
        leaveScalar();
    } else {
        // `writeDouble` writes its own marker and counts the value, so this branch does neither.
        writeDouble(double(value));
    }
}

void TelemetryWriter::writeInt(int32_t value) {
    writeInt64(value);
}

void TelemetryWriter::writeUint64(uint64_t value) {
    // The limit is 2^28 although U29 holds 29 bits: bit 28 is the sign of an AMF3 integer, so
    // 268435456 would read back as negative. It goes out as a double.
    if (value < (uint64_t(1) << 28)) {
        writeByte(0x04);
        writeU29(uint32_t(value));
        leaveScalar();
    } else {
        writeDouble(double(value));
    }
}

void TelemetryWriter::writeUint(uint32_t value) {
    writeUint64(value);
}

void TelemetryWriter::writeDouble(double value) {
    writeByte(0x05);
    writeDoubleBytes(value);
    leaveScalar();
}

void TelemetryWriter::writeDoubleBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, 8);
    writeDouble(value);
}

// The low bit of the U29 tells a literal (1, with the length above it) from a reference (0, with
// the index above it). If "abc" is the first string in the table, it is written as 07 61 62 63
// and, when repeated, as 00.
void TelemetryWriter::writeStringBody(const char* text, size_t length) {
    // 0x01 is a literal of length 0. It takes no table entry, so empty strings do not shift the
    // indexes of others.
    if (!text || length == 0) {
        writeByte(0x01);
        return;
    }
    const std::string key(text, length);
    const int32_t index = m_context->writerTable.findString(key);
    if (index >= 0) {
        writeU29(uint32_t(index) << 1);
        return;
    }
    m_context->writerTable.addString(key);
    writeU29(uint32_t(length << 1) | 1);
    write(reinterpret_cast<const uint8_t*>(text), length);
}

// Null is counted like a scalar and does not call `valueComplete`, while an empty text is a real
// string, 06 01, and does.
void TelemetryWriter::writeString(const char* text) {
    if (!text) {
        writeByte(0x01);
        leaveScalar();
        return;
    }
    enterComplex();
    writeByte(0x06);
    writeStringBody(text, std::strlen(text));
    leaveComplex();
}

void TelemetryWriter::writeString(const std::string& text) {
    enterComplex();
    writeByte(0x06);
    writeStringBody(text.data(), text.size());
    leaveComplex();
}

bool TelemetryWriter::writeReference(const TelemetryRefObject* object, bool transient) {
    TelemetryWriterRefTable& table = m_context->writerTable;
    if (!transient) {
        const int32_t index = table.findObject(object);
        if (index >= 0) {
            writeU29(uint32_t(index) << 1);
            return true;
        }
        // Registered before the caller writes the body, so an object that contains itself finds
        // its own index there and the recursion ends.
        table.addObject(object);
    } else {
        // The index is used up without an entry to find: after one transient object at index 0,
        // the next object is index 1, and the transient one is written in full each time.
        table.countObject();
    }
    return false;
}

void TelemetryWriter::writeDate(const TelemetryDate* date) {
    // Null leaves before `enterComplex`, as it does in the other operations here; `writeString`
    // does the counting, and the depth stays balanced.
    if (!date) return writeString(nullptr);
    enterComplex();
    writeByte(0x08);
    if (!writeReference(date, false)) {
        // Just the literal bit; a date has no length to put above it.
        writeU29(1);
        writeDoubleBytes(date->time);
    }
    leaveComplex();
}

void TelemetryWriter::writeXml(const TelemetryXml* xml) {
    if (!xml) return writeString(nullptr);
    enterComplex();
    writeByte(xml->isDocument ? 0x07 : 0x0B);
    if (!writeReference(xml, false)) {
        // The text is written directly and not through `writeStringBody`, so it never enters the
        // string table.
        writeU29(uint32_t(xml->text.size() << 1) | 1);
        write(reinterpret_cast<const uint8_t*>(xml->text.data()), xml->text.size());
    }
    leaveComplex();
}

void TelemetryWriter::writeByteArray(const TelemetryByteArray* bytes) {
    if (!bytes) return writeString(nullptr);
    enterComplex();
    writeByte(0x0C);
    // External bytes may change between two writes, so they are treated as transient and never
    // become a reference.
    if (!writeReference(bytes, bytes->isExternal())) {
        writeU29((bytes->length() << 1) | 1);
        write(bytes->data(), bytes->length());
    }
    leaveComplex();
}

void TelemetryWriter::writeArray(const TelemetryArray* array) {
    if (!array) return writeString(nullptr);
    enterComplex();
    writeByte(0x09);
    if (!writeReference(array, false)) {
        // Announces the dense elements only. The named entries have no count and end at the empty
        // key below; an array with two dense elements and no names starts 09 05 01.
        writeU29(uint32_t(array->dense.size() << 1) | 1);
        for (const auto& [key, value] : array->named) {
            writeStringBody(key.data(), key.size());
            value.write(*this);
        }
        writeByte(0x01);
        for (const TelemetryValue& value : array->dense) value.write(*this);
    }
    leaveComplex();
}

void TelemetryWriter::writeObject(TelemetryObject* object) {
    if (!object) return writeString(nullptr);
    enterComplex();
    writeByte(0x0A);
    if (!writeReference(object, object->isTransient())) {
        const TelemetryTraits* traits = object->traits();
        TelemetryWriterRefTable& table = m_context->writerTable;
        const int32_t traitsIndex = table.findTraits(traits);
        if (traitsIndex >= 0) {
            // The low bits 01 mean an inline object with known traits: traits index 2 gives 9.
            writeU29((uint32_t(traitsIndex) << 2) | 1);
        } else {
            if (traits->isTransient())
                table.countTraits();
            else
                table.addTraits(traits);
            const uint32_t count = traits->memberCount();
            // The low bits 11 mean that the traits follow inline, and 8 marks a dynamic class: two
            // members on a dynamic class give 32 + 8 + 3 = 43.
            writeU29((count << 4) | (traits->isDynamic() ? 8 : 0) | 3);
            const char* className = traits->className();
            writeStringBody(className, className ? std::strlen(className) : 0);
            for (uint32_t i = 0; i < count; ++i) {
                const char* name = traits->memberName(i);
                writeStringBody(name, name ? std::strlen(name) : 0);
            }
        }
        // Values carry no names here, so they must come in the order of the traits' member names
        // and match their count.
        object->writeSealedMembers(*this);
        if (traits->isDynamic()) {
            // `nextDynamicName` moves the object's cursor and `writeCurrentDynamicValue` writes
            // the entry it stands on, so the two must alternate. The empty name after the loop
            // ends the list.
            while (const char* name = object->nextDynamicName()) {
                writeStringBody(name, std::strlen(name));
                object->writeCurrentDynamicValue(*this);
            }
            writeByte(0x01);
        }
    }
    leaveComplex();
}

template <class Vector>
void TelemetryWriter::writeScalarVector(const Vector* vector, uint8_t marker) {
    if (!vector) return writeString(nullptr);
    enterComplex();
    writeByte(marker);
    if (!writeReference(vector, false)) {
        writeU29((vector->length() << 1) | 1);
        writeByte(vector->fixed ? 1 : 0);
        for (auto element : vector->elements) {
            // The element size picks the form: eight bytes for doubles, four big-endian bytes for
            // both integer kinds. An int of -2 becomes FF FF FF FE, without a marker or the U29
            // range limit.
            if constexpr (sizeof(element) == 8) {
                writeDoubleBytes(double(element));
            } else {
                const uint32_t bits = uint32_t(element);
                const uint8_t bytes[4] = {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8),
                                          uint8_t(bits)};
                write(bytes, 4);
            }
        }
    }
    leaveComplex();
}

void TelemetryWriter::writeVectorInt(const TelemetryVectorInt* vector) {
    writeScalarVector(vector, 0x0D);
}
void TelemetryWriter::writeVectorUint(const TelemetryVectorUint* vector) {
    writeScalarVector(vector, 0x0E);
}
void TelemetryWriter::writeVectorDouble(const TelemetryVectorDouble* vector) {
    writeScalarVector(vector, 0x0F);
}

void TelemetryWriter::writeVectorObject(const TelemetryVectorObject* vector) {
    if (!vector) return writeString(nullptr);
    enterComplex();
    writeByte(0x10);
    if (!writeReference(vector, false)) {
        writeU29(uint32_t(vector->elements.size() << 1) | 1);
        writeByte(vector->fixed ? 1 : 0);
        // The conditional yields a temporary string in either case; binding it to a const
        // reference keeps it alive to the end of the block.
        const std::string& typeName = vector->typeName.empty() ? std::string("*") : vector->typeName;
        writeStringBody(typeName.data(), typeName.size());
        for (const TelemetryValue& element : vector->elements) element.write(*this);
    }
    leaveComplex();
}

void TelemetryWriter::writeDictionary(const TelemetryDictionary* dictionary) {
    if (!dictionary) return writeString(nullptr);
    enterComplex();
    writeByte(0x11);
    if (!writeReference(dictionary, false)) {
        // The count is the only thing that delimits the pairs, so it must equal the number of
        // entries that `writeEntries` visits.
        writeU29((dictionary->count() << 1) | 1);
        writeByte(dictionary->weakKeys ? 1 : 0);
        dictionary->writeEntries(*this);
    }
    leaveComplex();
}

// Keys and values alternate, each a complete value with its marker.
void TelemetryDictionary::writeEntries(TelemetryWriter& writer) const {
    for (const std::vector<Entry>& bucket : m_buckets)
        for (const Entry& entry : bucket) {
            entry.key.write(writer);
            entry.value.write(writer);
        }
}

// The tag must match the class of the held object, because `as` casts without a check. A complex
// tag with a null object ends up as null through the operation it selects.
void TelemetryValue::write(TelemetryWriter& writer) const {
    switch (m_type) {
        case TelemetryValueType::Undefined:
        case TelemetryValueType::Null:
        case TelemetryValueType::None:
            return writer.writeString(nullptr);
        case TelemetryValueType::String:
            return writer.writeString(text());
        case TelemetryValueType::False:
        case TelemetryValueType::True:
            return writer.writeBool(asBool());
        case TelemetryValueType::Integer:
            return writer.writeInt(m_integer);
        case TelemetryValueType::Double:
            return writer.writeDouble(m_double);
        case TelemetryValueType::XmlDocument:
        case TelemetryValueType::Xml:
            // The marker comes from the object's `isDocument`, not from this tag.
            return writer.writeXml(as<TelemetryXml>());
        case TelemetryValueType::Date:
            return writer.writeDate(as<TelemetryDate>());
        case TelemetryValueType::Array:
            return writer.writeArray(as<TelemetryArray>());
        case TelemetryValueType::Object:
            return writer.writeObject(as<TelemetryObject>());
        case TelemetryValueType::ByteArray:
            return writer.writeByteArray(as<TelemetryByteArray>());
        case TelemetryValueType::VectorInt:
            return writer.writeVectorInt(as<TelemetryVectorInt>());
        case TelemetryValueType::VectorUint:
            return writer.writeVectorUint(as<TelemetryVectorUint>());
        case TelemetryValueType::VectorDouble:
            return writer.writeVectorDouble(as<TelemetryVectorDouble>());
        case TelemetryValueType::VectorObject:
            return writer.writeVectorObject(as<TelemetryVectorObject>());
        case TelemetryValueType::Dictionary:
            return writer.writeDictionary(as<TelemetryDictionary>());
    }
}

void TelemetryGenericObject::writeSealedMembers(TelemetryWriter& writer) const {
    for (const TelemetryValue& value : m_sealed) value.write(writer);
}

void TelemetryGenericObject::writeCurrentDynamicValue(TelemetryWriter& writer) const {
    // A cursor outside the dynamic entries writes nothing.
    if (m_cursor >= 0 && size_t(m_cursor) < m_dynamic.size())
        m_dynamic[size_t(m_cursor)].second.write(writer);
}

}  // namespace coreplayer
