#pragma once

// The records a block is built from. Every field that names a pool entry, a
// method, a class or a metadata entry holds the index the writer handed out;
// index 0 of a pool means "none" (or the any type) where the block allows it.

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/abc/AbcConstants.h"

namespace abcgen {

// A default value: index 0 means the declared type's own default and the kind
// byte is then not looked at. False, True and Null need no pool entry; they
// carry their kind value as index so that a slot, which writes the kind byte
// only for a non-zero index, keeps it.
struct DefaultValue {
    uint32_t index = 0;
    ValueKind kind = ValueKind::TypeDefault;

    static DefaultValue typeDefault() { return {}; }
    static DefaultValue falseValue() { return {0x0A, ValueKind::False}; }
    static DefaultValue trueValue() { return {0x0B, ValueKind::True}; }
    static DefaultValue null() { return {0x0C, ValueKind::Null}; }
};

struct MethodSignature {
    std::vector<uint32_t> paramTypes;     // multiname indices, 0 = any
    uint32_t returnType = 0;              // multiname index, 0 = any
    uint32_t name = 0;                    // string index
    uint8_t flags = 0;                    // MethodFlag bits; HasOptional and HasParamNames are derived
    std::vector<DefaultValue> optionals;  // defaults of the last optionals.size() params
    std::vector<uint32_t> paramNames;     // string indices, one per param, or empty
};

struct MetadataEntry {
    uint32_t name = 0;                                 // string index
    std::vector<std::pair<uint32_t, uint32_t>> items;  // (key, value) string indices
};

struct Trait {
    uint32_t name = 0;  // multiname index
    TraitKind kind = TraitKind::Slot;
    uint8_t attributes = 0;  // TraitAttribute::Final / Override; Metadata is derived
    // Slot and const: slot id, type and default.
    uint32_t slotId = 0;
    uint32_t type = 0;
    DefaultValue value;
    // Method, getter, setter: dispatch id and method; class: slot id (in slotId)
    // and class index; function: slot id and method.
    uint32_t dispatchId = 0;
    uint32_t index = 0;
    std::vector<uint32_t> metadata;  // metadata indices

    static Trait slot(uint32_t name, uint32_t type, DefaultValue value = {}, uint32_t slotId = 0) {
        Trait t;
        t.name = name;
        t.kind = TraitKind::Slot;
        t.type = type;
        t.value = value;
        t.slotId = slotId;
        return t;
    }
    static Trait constant(uint32_t name, uint32_t type, DefaultValue value = {}, uint32_t slotId = 0) {
        Trait t = slot(name, type, value, slotId);
        t.kind = TraitKind::Const;
        return t;
    }
    static Trait method(uint32_t name, uint32_t methodIndex, uint8_t attributes = 0) {
        return methodLike(TraitKind::Method, name, methodIndex, attributes);
    }
    static Trait getter(uint32_t name, uint32_t methodIndex, uint8_t attributes = 0) {
        return methodLike(TraitKind::Getter, name, methodIndex, attributes);
    }
    static Trait setter(uint32_t name, uint32_t methodIndex, uint8_t attributes = 0) {
        return methodLike(TraitKind::Setter, name, methodIndex, attributes);
    }
    static Trait classTrait(uint32_t name, uint32_t classIndex) {
        Trait t;
        t.name = name;
        t.kind = TraitKind::Class;
        t.index = classIndex;
        return t;
    }
    static Trait function(uint32_t name, uint32_t methodIndex) {
        Trait t;
        t.name = name;
        t.kind = TraitKind::Function;
        t.index = methodIndex;
        return t;
    }

private:
    static Trait methodLike(TraitKind kind, uint32_t name, uint32_t methodIndex, uint8_t attributes) {
        Trait t;
        t.name = name;
        t.kind = kind;
        t.index = methodIndex;
        t.attributes = attributes;
        return t;
    }
};

struct InstanceInfo {
    uint32_t name = 0;                 // multiname index
    uint32_t superName = 0;            // multiname index, 0 = no base
    uint8_t flags = 0;                 // InstanceFlag bits; ProtectedNamespace is derived
    uint32_t protectedNamespace = 0;   // namespace index, 0 = none
    std::vector<uint32_t> interfaces;  // multiname indices
    uint32_t initializer = 0;          // method index
    std::vector<Trait> traits;
};

struct ClassInfo {
    uint32_t initializer = 0;  // method index
    std::vector<Trait> traits;
};

struct ScriptInfo {
    uint32_t initializer = 0;  // method index
    std::vector<Trait> traits;
};

struct ExceptionEntry {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t target = 0;
    uint32_t type = 0;          // multiname index, 0 = any
    uint32_t variableName = 0;  // multiname index, 0 = none
};

struct MethodBody {
    uint32_t method = 0;
    uint32_t maxStack = 0;
    uint32_t localCount = 0;
    uint32_t initScopeDepth = 0;
    uint32_t maxScopeDepth = 0;
    std::vector<uint8_t> code;
    std::vector<ExceptionEntry> exceptions;
    std::vector<Trait> traits;
};

}  // namespace abcgen
