#pragma once

// Just enough JSON for scene and bundle descriptions: objects keep their keys
// in file order, numbers are doubles, and a syntax error names its line and
// column.

#include <stdexcept>
#include <string>
#include <vector>

namespace swfwriter {

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;                            // Array
    std::vector<std::pair<std::string, JsonValue>> members;  // Object, in file order

    // Defined where JsonValue is complete: a member pair of an incomplete value cannot be
    // destroyed or copied inside the class itself.
    JsonValue();
    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;
    ~JsonValue();

    bool isObject() const { return kind == Kind::Object; }
    bool isArray() const { return kind == Kind::Array; }
    bool isString() const { return kind == Kind::String; }
    bool isNumber() const { return kind == Kind::Number; }
    // Null when the object has no such member.
    const JsonValue* find(const std::string& key) const;
};

JsonValue parseJson(const std::string& text);

}  // namespace swfwriter
