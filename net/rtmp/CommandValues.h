#pragma once
// The values of one received command message as the connection's script side decoded
// them (with its own reader: the script VM's or the legacy runtime's), in order: the
// command name, the transaction id, the command object, then the arguments (the first
// of which is the info object of an answer or a status). The connection asks only what
// it routes by; the script side hands the values themselves to scripts.

#include <cstddef>
#include <optional>
#include <string>

namespace net {

class CommandValues {
public:
    virtual ~CommandValues() = default;

    virtual size_t size() const = 0;
    // The value at `index` when it is a string.
    virtual std::optional<std::string> text(size_t index) const = 0;
    // The value at `index` when it is a number.
    virtual std::optional<double> number(size_t index) const = 0;
    // The value at `index` when it is a boolean.
    virtual std::optional<bool> boolean(size_t index) const = 0;
    // Whether the value at `index` is undefined (also past the last value).
    virtual bool isUndefined(size_t index) const = 0;
    // Whether the value at `index` is an object (null is not).
    virtual bool isObject(size_t index) const = 0;
    virtual bool isNull(size_t index) const = 0;
    // A member of the object at `index`: whether it is there, its text when it is a
    // string, its integer value when it is there at all.
    virtual bool hasMember(size_t index, const char* name) const = 0;
    virtual std::optional<std::string> textMember(size_t index, const char* name) const = 0;
    virtual std::optional<int32_t> integerMember(size_t index, const char* name) const = 0;
};

}  // namespace net
