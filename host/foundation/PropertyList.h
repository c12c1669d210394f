#pragma once
// A property-list value: what an Info.plist or a defaults dictionary holds. A value is
// exactly one of a string, a boolean, an integer, a real, an array of values or a
// dictionary of values; a dictionary keeps its keys in document order and a later
// duplicate key replaces the earlier value in place, so every key occurs once.
//
// The number and text conversions answer as the platform's string and number objects
// do, because the readers of Info.plist ask `boolValue` or `intValue` of whatever a
// key holds: a string "41" is the integer 41 and "YES" is true.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace host {

class PropertyListValue;

using PropertyListArray = std::vector<PropertyListValue>;

class PropertyListDictionary {
public:
    const PropertyListValue* find(const std::string& key) const;
    // Replaces the value of a key already present, else appends it.
    void set(const std::string& key, PropertyListValue value);
    const std::vector<std::pair<std::string, PropertyListValue>>& entries() const;
    bool empty() const;
    bool operator==(const PropertyListDictionary& other) const;

private:
    std::vector<std::pair<std::string, PropertyListValue>> m_entries;
    // Each key's place in `m_entries`, so a look-up or a set does not walk the entries.
    std::unordered_map<std::string, size_t> m_places;
};

class PropertyListValue {
public:
    enum class Kind : uint8_t { String, Boolean, Integer, Real, Array, Dictionary };

    PropertyListValue(std::string text) : m_value(std::move(text)) {}
    PropertyListValue(const char* text) : m_value(std::string(text)) {}
    PropertyListValue(bool flag) : m_value(flag) {}
    PropertyListValue(int64_t number) : m_value(number) {}
    PropertyListValue(int number) : m_value(int64_t{number}) {}
    PropertyListValue(double number) : m_value(number) {}
    PropertyListValue(PropertyListArray array) : m_value(std::move(array)) {}
    PropertyListValue(PropertyListDictionary dictionary) : m_value(std::move(dictionary)) {}

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isString() const { return kind() == Kind::String; }
    bool isNumber() const;  // a boolean, integer or real

    // Null when the value is of another kind.
    const std::string* string() const { return std::get_if<std::string>(&m_value); }
    const int64_t* integer() const { return std::get_if<int64_t>(&m_value); }
    const double* real() const { return std::get_if<double>(&m_value); }
    const PropertyListArray* array() const { return std::get_if<PropertyListArray>(&m_value); }
    const PropertyListDictionary* dictionary() const { return std::get_if<PropertyListDictionary>(&m_value); }

    // A string is true when, after leading blanks and a sign, it starts with Y, y, T,
    // t or a non-zero digit (zeros first skipped); a number when it is not zero.
    // Arrays and dictionaries are false.
    bool boolValue() const;
    // A string's leading decimal integer (0 when it has none), saturated to 32 bits;
    // a real truncated toward zero (NaN 0); a boolean 1 or 0; arrays and dictionaries 0.
    int32_t intValue() const;

    bool operator==(const PropertyListValue& other) const;

private:
    std::variant<std::string, bool, int64_t, double, PropertyListArray, PropertyListDictionary> m_value;
};

// Defined below the value type: a body that touches the entries instantiates their
// pair, which needs the value type complete.
inline const std::vector<std::pair<std::string, PropertyListValue>>& PropertyListDictionary::entries() const {
    return m_entries;
}
inline bool PropertyListDictionary::empty() const {
    return m_entries.empty();
}

// The value of an XML property list document (plist, dict, array, string, true,
// false, integer, real), or nothing when the file is missing, is not well formed or
// holds an element of another kind.
std::optional<PropertyListValue> readXmlPropertyListFile(const std::string& path);
std::optional<PropertyListValue> readXmlPropertyList(const std::string& text);

}  // namespace host
