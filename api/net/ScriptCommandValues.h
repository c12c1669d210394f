#pragma once
// The values of a command message of a media server as the script VM's AMF0 reader makes
// them (a value switched to AMF3 is read by the AMF3 reader), for the connection core to
// route by and the script side to hand to scripts.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "net/rtmp/Amf0Codec.h"
#include "net/rtmp/CommandValues.h"
#include "storage/file/ScriptObjectHold.h"
#include "storage/sharedobject/ScriptErrorRegion.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// The values of a received command, kept in an array the collector sees until the
// command is handled.
class ScriptCommandValues final : public net::CommandValues {
public:
    // Up to `limit` values of the bytes, read until they end or a value fails to decode.
    static std::unique_ptr<ScriptCommandValues> decode(Toplevel* toplevel, const uint8_t* bytes,
                                                       size_t length, size_t limit) {
        auto values = std::make_unique<ScriptCommandValues>(toplevel);
        net::ByteSpanInput input(toplevel, bytes, length);
        net::Amf0Reader reader(toplevel, input);
        storage::runCatchingScriptErrors(toplevel->core(), [&] {
            while (input.available() > 0 && values->size() < limit) values->add(reader.readValue());
        });
        return values;
    }

    explicit ScriptCommandValues(Toplevel* toplevel)
        : m_toplevel(toplevel),
          m_values(static_cast<ArrayClass*>(toplevel->builtinClass(Toplevel::kArrayClass))->newArray()),
          m_hold(std::make_unique<storage::ScriptObjectHold>(m_values)) {}

    void add(Atom value) { m_values->push(&value, 1); }
    Atom at(size_t index) const {
        return index < size() ? m_values->getUintProperty(uint32_t(index)) : kUndefinedAtom;
    }

    size_t size() const override { return m_values->getLength(); }
    std::optional<std::string> text(size_t index) const override {
        const Atom value = at(index);
        if (!isStringAtom(value)) return std::nullopt;
        return utf8Copy(atomString(value));
    }
    std::optional<double> number(size_t index) const override {
        const Atom value = at(index);
        if (!isNumberAtom(value)) return std::nullopt;
        return m_toplevel->core()->toNumber(value);
    }
    std::optional<bool> boolean(size_t index) const override {
        const Atom value = at(index);
        if (!isBooleanAtom(value)) return std::nullopt;
        return value == kTrueAtom;
    }
    bool isUndefined(size_t index) const override { return isUndefinedAtom(at(index)); }
    bool isObject(size_t index) const override { return isObjectAtom(at(index)); }
    bool isNull(size_t index) const override { return index < size() && isNullAtom(at(index)); }
    bool hasMember(size_t index, const char* name) const override {
        ScriptObject* object = objectAt(index);
        return object && object->hasAtomProperty(nameOf(name));
    }
    std::optional<std::string> textMember(size_t index, const char* name) const override {
        if (!hasMember(index, name)) return std::nullopt;
        const Atom value = objectAt(index)->getAtomProperty(nameOf(name));
        if (!isStringAtom(value)) return std::nullopt;
        return utf8Copy(atomString(value));
    }
    std::optional<int32_t> integerMember(size_t index, const char* name) const override {
        if (!hasMember(index, name)) return std::nullopt;
        return m_toplevel->core()->toInt32(objectAt(index)->getAtomProperty(nameOf(name)));
    }

private:
    ScriptObject* objectAt(size_t index) const {
        const Atom value = at(index);
        return isObjectAtom(value) ? atomObject(value) : nullptr;
    }
    Atom nameOf(const char* name) const { return m_toplevel->core()->internStringLatin1(name)->toAtom(); }

    Toplevel* const m_toplevel;
    ArrayObject* const m_values;
    std::unique_ptr<storage::ScriptObjectHold> m_hold;
};

}  // namespace Quenvar
