/*
 * Builds AMF0 command payloads from small value trees and reads payloads back into such trees, so
 * that connection tests can play a server. Writing and reading use the same marker bytes, and both
 * recurse into objects. The class that implements the command value interface answers questions by
 * index from a decoded or handmade list, and the last function wraps an encoded list in a message.
 */
#pragma once
// Command values for the connection tests without a script runtime: AMF0 bytes made
// from a small value tree, and read back into one (strings, numbers, booleans, null,
// undefined and objects of such members, which is all the tests' servers send).

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/rtmp/CommandValues.h"
#include "net/rtmp/RtmpMessage.h"

namespace nettest {

// The kind decides which of the other fields counts: a boolean keeps 1 or 0 in the number field, a
// string uses the text and an object its members. The factories fill the fields by position, so
// the order of the declarations matters to them.
struct Value {
    enum Kind { kNumber, kBoolean, kString, kObject, kNull, kUndefined } kind = kUndefined;
    double number = 0;
    std::string text;
    // A list rather than a map: members are written in the order given, and a repeated name is
    // kept.
    std::vector<std::pair<std::string, Value>> members;

    static Value of(double number) { return {kNumber, number, {}, {}}; }
    // Without this overload a literal 0 would be ambiguous, since it converts equally well to a
    // double and to a null character pointer.
    static Value of(int number) { return of(double(number)); }
    static Value of(const char* text) { return {kString, 0, text, {}}; }
    static Value boolean(bool value) { return {kBoolean, value ? 1.0 : 0.0, {}, {}}; }
    static Value null() { return {kNull, 0, {}, {}}; }
    static Value undefined() { return {}; }
    static Value object(std::vector<std::pair<std::string, Value>> members) {
        return {kObject, 0, {}, std::move(members)};
    }
    // Finds the first member of that name, or null. The pointer leads into the member list and is
    // valid only as long as that list is not changed.
    const Value* member(const char* name) const {
        for (const auto& [key, value] : members)
            if (key == name) return &value;
        return nullptr;
    }
};

// Writes a length of two bytes, high byte first, and then the characters without a marker: "app"
// gives 00 03 61 70 70. The name must not exceed 65535 bytes, the most that the length can
// express.
inline void writeName(std::vector<uint8_t>& out, const std::string& name) {
    out.push_back(uint8_t(name.size() >> 8));
    out.push_back(uint8_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

// Appends a marker byte for the kind and then its content. Null and undefined consist of the
// marker alone.
inline void writeValue(std::vector<uint8_t>& out, const Value& value) {
    switch (value.kind) {
        case Value::kNumber: {
            out.push_back(0);
            // The bits of the double go out with the most significant byte first, whatever the
            // byte order of the machine: 1.0 gives 00 3F F0 and six zero bytes.
            const uint64_t bits = std::bit_cast<uint64_t>(value.number);
            for (int shift = 56; shift >= 0; shift -= 8) out.push_back(uint8_t(bits >> shift));
            return;
        }
        case Value::kBoolean:
            out.push_back(1);
            out.push_back(value.number != 0);
            return;
        case Value::kString:
            out.push_back(2);
            writeName(out, value.text);
            return;
        case Value::kObject:
            out.push_back(3);
            for (const auto& [name, member] : value.members) {
                writeName(out, name);
                writeValue(out, member);
            }
            // An empty name followed by 9 ends the object. An object with one member a = true is
            // therefore 03, 00 01 61, 01 01, 00 00 09.
            writeName(out, "");
            out.push_back(9);
            return;
        case Value::kNull:
            out.push_back(5);
            return;
        case Value::kUndefined:
            out.push_back(6);
            return;
    }
}

// The values simply follow one another without a count, so a reader goes on until the bytes run
// out.
inline std::vector<uint8_t> encode(const std::vector<Value>& values) {
    std::vector<uint8_t> out;
    for (const Value& value : values) writeValue(out, value);
    return out;
}

// Reads one value at `at`; none on bytes it does not know or that end early.
inline std::optional<Value> readValue(const uint8_t* bytes, size_t length, size_t& at) {
    // The position moves only over bytes checked this way first. After a failure it may stand in
    // the middle of a value, so the caller must not go on reading from there.
    const auto need = [&](size_t count) { return at + count <= length; };
    const auto readName = [&]() -> std::optional<std::string> {
        if (!need(2)) return std::nullopt;
        const size_t size = size_t(bytes[at]) << 8 | bytes[at + 1];
        at += 2;
        if (!need(size)) return std::nullopt;
        std::string name(reinterpret_cast<const char*>(bytes + at), size);
        at += size;
        return name;
    };
    if (!need(1)) return std::nullopt;
    switch (bytes[at++]) {
        case 0: {
            if (!need(8)) return std::nullopt;
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits = bits << 8 | bytes[at++];
            return Value::of(std::bit_cast<double>(bits));
        }
        case 1:
            if (!need(1)) return std::nullopt;
            return Value::boolean(bytes[at++] != 0);
        case 2: {
            std::optional<std::string> text = readName();
            if (!text) return std::nullopt;
            return Value::of(text->c_str());
        }
        case 3: {
            Value object = Value::object({});
            for (;;) {
                std::optional<std::string> name = readName();
                if (!name || !need(1)) return std::nullopt;
                // An empty name ends the object only if a 9 follows; with another byte after it,
                // it is an ordinary member whose name is empty. The check above guarantees that
                // this byte can be read.
                if (name->empty() && bytes[at] == 9) {
                    ++at;
                    return object;
                }
                // The nested read advances the same position, so the next name starts right behind
                // the member, however deep that member was.
                std::optional<Value> member = readValue(bytes, length, at);
                if (!member) return std::nullopt;
                object.members.emplace_back(*name, *member);
            }
        }
        case 5:
            return Value::null();
        case 6:
            return Value::undefined();
        default:
            return std::nullopt;
    }
}

// Reads values until the bytes end, the limit is reached or a value cannot be read. A damaged tail
// is not reported: the values before it are returned.
inline std::vector<Value> decode(const uint8_t* bytes, size_t length, size_t limit = SIZE_MAX) {
    std::vector<Value> values;
    size_t at = 0;
    while (at < length && values.size() < limit) {
        std::optional<Value> value = readValue(bytes, length, at);
        if (!value) break;
        values.push_back(*value);
    }
    return values;
}

// Answers from a fixed list. A typed question about a value of another kind, or about an index
// past the end, gives nothing rather than a converted value; integerMember is the exception.
class FixtureValues final : public net::CommandValues {
public:
    explicit FixtureValues(std::vector<Value> values) : values(std::move(values)) {}
    size_t size() const override { return values.size(); }
    std::optional<std::string> text(size_t index) const override {
        const Value* value = at(index);
        return value && value->kind == Value::kString ? std::optional(value->text) : std::nullopt;
    }
    std::optional<double> number(size_t index) const override {
        const Value* value = at(index);
        return value && value->kind == Value::kNumber ? std::optional(value->number) : std::nullopt;
    }
    std::optional<bool> boolean(size_t index) const override {
        const Value* value = at(index);
        return value && value->kind == Value::kBoolean ? std::optional(value->number != 0) : std::nullopt;
    }
    bool isUndefined(size_t index) const override {
        const Value* value = at(index);
        // An index past the end counts as undefined, like an argument that was not passed, but not
        // as null.
        return !value || value->kind == Value::kUndefined;
    }
    bool isObject(size_t index) const override {
        const Value* value = at(index);
        return value && value->kind == Value::kObject;
    }
    bool isNull(size_t index) const override {
        const Value* value = at(index);
        return value && value->kind == Value::kNull;
    }
    bool hasMember(size_t index, const char* name) const override { return memberOf(index, name); }
    std::optional<std::string> textMember(size_t index, const char* name) const override {
        const Value* member = memberOf(index, name);
        return member && member->kind == Value::kString ? std::optional(member->text) : std::nullopt;
    }
    std::optional<int32_t> integerMember(size_t index, const char* name) const override {
        const Value* member = memberOf(index, name);
        if (!member) return std::nullopt;
        // A missing member gives nothing, whereas one of another kind gives 0. Numbers lose their
        // fraction, so 2.9 gives 2, and true gives 1. The number must fit 32 bits.
        return member->kind == Value::kNumber || member->kind == Value::kBoolean ? int32_t(member->number)
                                                                                 : 0;
    }

    std::vector<Value> values;

private:
    const Value* at(size_t index) const { return index < values.size() ? &values[index] : nullptr; }
    // Gives null for a missing index, a value that is no object and an absent name alike, so the
    // callers need only one test.
    const Value* memberOf(size_t index, const char* name) const {
        const Value* value = at(index);
        return value && value->kind == Value::kObject ? value->member(name) : nullptr;
    }
};

// A command message of the server: type 20, stream 0.
inline net::RtmpMessage command(const std::vector<Value>& values, uint8_t type = 20) {
    std::vector<uint8_t> payload = encode(values);
    // A message of type 17 carries one zero byte ahead of its values; a reader of the payload has
    // to skip it before decoding.
    if (type == 17) payload.insert(payload.begin(), 0);
    return net::RtmpMessage::make(type, 0, 0, std::move(payload));
}

}  // namespace nettest
