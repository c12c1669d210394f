#pragma once
// The values telemetry sends to a profiler or receives from one. They mirror the AMF3
// data model and live outside the collected heap: nothing here refers to a script
// object.
//
// A `TelemetryValue` is a tag and a payload. Scalars are held inline, a string is owned
// by its value, and every complex kind (tags 7 to 17) is a `TelemetryRefObject` on which
// the value holds one value reference.
//
// Counting. An object outside a cycle group lives while its strong count is above 0.
// Reference tables retain with `retainForTable`, values with `retainForValue`; both
// raise the strong count, and a table retain also counts in `tableRefs`. Decoded data
// may refer back to an object whose decoding is still in progress; the objects of such
// a cycle join one `TelemetryCycleGroup` and live and die together:
//   - while the outermost value is still being decoded, the group's count is negative:
//     it is -1 minus the table references held on its members, and value references
//     taken between members are not counted;
//   - once the outermost value is complete the count is complemented, which makes it the
//     number of table references held on the members; from then on every value
//     reference adds one and every release removes one;
//   - at zero the group destroys every member (their releases of each other then do
//     nothing, the count being negative again) and itself.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

enum class TelemetryValueType : uint32_t {
    Undefined = 0,
    Null = 1,
    False = 2,
    True = 3,
    Integer = 4,
    Double = 5,
    String = 6,
    XmlDocument = 7,
    Date = 8,
    Array = 9,
    Object = 10,
    Xml = 11,
    ByteArray = 12,
    VectorInt = 13,
    VectorUint = 14,
    VectorDouble = 15,
    VectorObject = 16,
    Dictionary = 17,
    None = 255,
};

inline bool isComplexTelemetryType(TelemetryValueType type) {
    return type >= TelemetryValueType::XmlDocument && type <= TelemetryValueType::Dictionary;
}

class TelemetryCycleGroup;

class TelemetryRefObject {
public:
    TelemetryRefObject() = default;
    virtual ~TelemetryRefObject() = default;
    TelemetryRefObject(const TelemetryRefObject&) = delete;
    TelemetryRefObject& operator=(const TelemetryRefObject&) = delete;

    void retainForTable();
    void retainForValue();
    void release();
    // Releases the values the object holds (before a cycle group deletes its members).
    virtual void dropReferences() {}
    // The kind of value the object is (XML answers Xml for both of its markers).
    virtual TelemetryValueType kind() const = 0;

    uint32_t strongCount() const { return m_strongCount; }
    uint32_t tableRefs() const { return m_tableRefs; }
    TelemetryCycleGroup* group() const { return m_group; }

private:
    friend class TelemetryCycleGroup;
    uint32_t m_strongCount = 0;
    uint32_t m_tableRefs = 0;
    TelemetryCycleGroup* m_group = nullptr;
};

class TelemetryCycleGroup {
public:
    // A new group whose first member is `object`.
    explicit TelemetryCycleGroup(TelemetryRefObject* object);
    void join(TelemetryRefObject* object);
    // The outermost value is complete: the count becomes the table references held.
    void complete();
    bool isOpen() const { return m_count < 0; }

private:
    friend class TelemetryRefObject;
    void destroy();

    int64_t m_count = -1;
    std::vector<TelemetryRefObject*> m_members;
};

class TelemetryWriter;
class TelemetryReader;

class TelemetryValue {
public:
    TelemetryValue() = default;
    ~TelemetryValue() { clear(); }
    TelemetryValue(const TelemetryValue& other) { copyFrom(other); }
    TelemetryValue(TelemetryValue&& other) noexcept { takeFrom(other); }
    TelemetryValue& operator=(const TelemetryValue& other);
    TelemetryValue& operator=(TelemetryValue&& other) noexcept;

    static TelemetryValue undefined() { return ofType(TelemetryValueType::Undefined); }
    static TelemetryValue null() { return ofType(TelemetryValueType::Null); }
    static TelemetryValue boolean(bool value) {
        return ofType(value ? TelemetryValueType::True : TelemetryValueType::False);
    }
    static TelemetryValue integer(int32_t value);
    static TelemetryValue number(double value);
    // A null text is a String value without text (written as null).
    static TelemetryValue string(const char* text);
    // Takes a value reference on the object; a null object gives a Null value.
    static TelemetryValue object(TelemetryValueType type, TelemetryRefObject* object);

    TelemetryValueType type() const { return m_type; }
    bool isNone() const { return m_type == TelemetryValueType::None; }
    int32_t asInteger() const { return m_integer; }
    double asDouble() const { return m_double; }
    bool asBool() const { return m_type == TelemetryValueType::True; }
    // The text of a String value, or null.
    const char* text() const { return m_hasText ? m_text.c_str() : nullptr; }
    TelemetryRefObject* complex() const { return m_object; }
    template <class T>
    T* as() const {
        return static_cast<T*>(m_object);
    }

    void clear();

    // Decodes one value of any kind; false when the reader failed (the value is then
    // None). Encodes the value by its tag.
    bool read(TelemetryReader& reader);
    void write(TelemetryWriter& writer) const;

    uint32_t hash() const;
    // Key equality: Undefined equals Null, complex values compare by identity.
    bool equals(const TelemetryValue& other) const;

private:
    static TelemetryValue ofType(TelemetryValueType type) {
        TelemetryValue value;
        value.m_type = type;
        return value;
    }
    void copyFrom(const TelemetryValue& other);
    void takeFrom(TelemetryValue& other);

    TelemetryValueType m_type = TelemetryValueType::None;
    int32_t m_integer = 0;
    double m_double = 0;
    bool m_hasText = false;
    std::string m_text;
    TelemetryRefObject* m_object = nullptr;
};

// The hash of a text: rotate left by 4, then XOR each byte as a signed 8-bit value.
uint32_t telemetryStringHash(const char* text, size_t length);
// FNV-1a over the eight bytes of an address, least significant first.
uint32_t telemetryAddressHash(const void* address);

class TelemetryDate : public TelemetryRefObject {
public:
    explicit TelemetryDate(double time) : time(time) {}
    TelemetryValueType kind() const override { return TelemetryValueType::Date; }
    double time;
};

class TelemetryXml : public TelemetryRefObject {
public:
    TelemetryXml(std::string text, bool isDocument) : text(std::move(text)), isDocument(isDocument) {}
    TelemetryValueType kind() const override { return TelemetryValueType::Xml; }
    std::string text;
    bool isDocument;
};

// Bytes owned by the array, or bytes of the caller's (external: never referred to by a
// later value, since they may change).
class TelemetryByteArray : public TelemetryRefObject {
public:
    TelemetryByteArray() = default;
    TelemetryValueType kind() const override { return TelemetryValueType::ByteArray; }
    TelemetryByteArray(const uint8_t* bytes, uint32_t length)
        : m_external(bytes), m_externalLength(length), m_isExternal(true) {}

    bool isExternal() const { return m_isExternal; }
    const uint8_t* data() const { return m_isExternal ? m_external : m_bytes.data(); }
    uint32_t length() const { return m_isExternal ? m_externalLength : uint32_t(m_bytes.size()); }
    void append(const uint8_t* bytes, size_t length) { m_bytes.insert(m_bytes.end(), bytes, bytes + length); }

private:
    std::vector<uint8_t> m_bytes;
    const uint8_t* m_external = nullptr;
    uint32_t m_externalLength = 0;
    bool m_isExternal = false;
};

// An array: named entries in the order they were added, then the dense elements.
class TelemetryArray : public TelemetryRefObject {
public:
    TelemetryValueType kind() const override { return TelemetryValueType::Array; }
    void dropReferences() override {
        dense.clear();
        named.clear();
    }
    std::vector<TelemetryValue> dense;
    std::vector<std::pair<std::string, TelemetryValue>> named;
};

// A vector of scalars. An index at or beyond the length reads 0 and a write there is
// dropped.
template <class Element, TelemetryValueType kType>
class TelemetryScalarVector : public TelemetryRefObject {
public:
    static constexpr TelemetryValueType kValueType = kType;
    TelemetryValueType kind() const override { return kType; }
    TelemetryScalarVector(uint32_t length, bool fixed) : elements(length), fixed(fixed) {}
    TelemetryScalarVector(const Element* source, uint32_t length, bool fixed)
        : elements(source, source + length), fixed(fixed) {}

    uint32_t length() const { return uint32_t(elements.size()); }
    Element get(uint32_t index) const { return index < elements.size() ? elements[index] : Element(0); }
    void set(uint32_t index, Element value) {
        if (index < elements.size()) elements[index] = value;
    }

    std::vector<Element> elements;
    bool fixed;
};
using TelemetryVectorInt = TelemetryScalarVector<int32_t, TelemetryValueType::VectorInt>;
using TelemetryVectorUint = TelemetryScalarVector<uint32_t, TelemetryValueType::VectorUint>;
using TelemetryVectorDouble = TelemetryScalarVector<double, TelemetryValueType::VectorDouble>;

class TelemetryVectorObject : public TelemetryRefObject {
public:
    TelemetryVectorObject(uint32_t length, bool fixed) : elements(length), fixed(fixed) {}
    TelemetryValueType kind() const override { return TelemetryValueType::VectorObject; }
    void dropReferences() override { elements.clear(); }
    std::vector<TelemetryValue> elements;
    // The element type's name; empty when the vector has none.
    std::string typeName;
    bool fixed;
};

// A map from value to value. Keys hash by `TelemetryValue::hash` into chained buckets
// (128 at first, doubled when the entries would outnumber them); entries are written in
// bucket order.
class TelemetryDictionary : public TelemetryRefObject {
public:
    explicit TelemetryDictionary(bool weakKeys = false) : weakKeys(weakKeys) {}
    TelemetryValueType kind() const override { return TelemetryValueType::Dictionary; }
    void dropReferences() override;

    uint32_t count() const { return m_count; }
    // Replaces an equal key.
    void set(const TelemetryValue& key, const TelemetryValue& value);
    void remove(const TelemetryValue& key);
    bool contains(const TelemetryValue& key) const { return find(key) != nullptr; }
    // The stored value, or null.
    const TelemetryValue* get(const TelemetryValue& key) const;

    // Decodes up to `declaredCount` pairs, stopping at the first that fails.
    void readEntries(TelemetryReader& reader);
    void writeEntries(TelemetryWriter& writer) const;

    uint32_t declaredCount = 0;
    bool weakKeys;

private:
    struct Entry {
        TelemetryValue key;
        TelemetryValue value;
    };
    const TelemetryValue* find(const TelemetryValue& key) const;
    void grow();

    std::vector<std::vector<Entry>> m_buckets = std::vector<std::vector<Entry>>(128);
    uint32_t m_count = 0;
};

}  // namespace coreplayer
