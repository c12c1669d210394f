#pragma once

// The kind bytes and flag bits of a bytecode block, with the values the block
// carries on the wire.

#include <cstdint>

namespace abcgen {

enum class NamespaceKind : uint8_t {
    Private = 0x05,
    Namespace = 0x08,
    Package = 0x16,
    PackageInternal = 0x17,
    Protected = 0x18,
    Explicit = 0x19,
    StaticProtected = 0x1A,
};

enum class MultinameKind : uint8_t {
    QName = 0x07,
    Multiname = 0x09,
    QNameAttribute = 0x0D,
    MultinameAttribute = 0x0E,
    RTQName = 0x0F,
    RTQNameAttribute = 0x10,
    RTQNameL = 0x11,
    RTQNameLAttribute = 0x12,
    MultinameL = 0x1B,
    MultinameLAttribute = 0x1C,
    TypeName = 0x1D,
};

// Kind byte of an optional parameter's or a slot's default value.
enum class ValueKind : uint8_t {
    TypeDefault = 0x00,  // only with value index 0, where the kind is not looked at
    Utf8 = 0x01,
    Int = 0x03,
    UInt = 0x04,
    PrivateNamespace = 0x05,
    Double = 0x06,
    Namespace = 0x08,
    False = 0x0A,
    True = 0x0B,
    Null = 0x0C,
    PackageNamespace = 0x16,
    PackageInternalNamespace = 0x17,
    ProtectedNamespace = 0x18,
    ExplicitNamespace = 0x19,
    StaticProtectedNamespace = 0x1A,
};

enum class TraitKind : uint8_t {
    Slot = 0,
    Method = 1,
    Getter = 2,
    Setter = 3,
    Class = 4,
    Function = 5,
    Const = 6,
};

namespace TraitAttribute {
inline constexpr uint8_t Final = 0x10;
inline constexpr uint8_t Override = 0x20;
inline constexpr uint8_t Metadata = 0x40;  // set by the writer when a trait lists metadata
}  // namespace TraitAttribute

namespace MethodFlag {
inline constexpr uint8_t NeedArguments = 0x01;
inline constexpr uint8_t NeedActivation = 0x02;
inline constexpr uint8_t NeedRest = 0x04;
inline constexpr uint8_t HasOptional = 0x08;  // set by the writer when defaults are given
inline constexpr uint8_t IgnoreRest = 0x10;
inline constexpr uint8_t Native = 0x20;
inline constexpr uint8_t SetDxns = 0x40;
inline constexpr uint8_t HasParamNames = 0x80;  // set by the writer when names are given
}  // namespace MethodFlag

namespace InstanceFlag {
inline constexpr uint8_t Sealed = 0x01;
inline constexpr uint8_t Final = 0x02;
inline constexpr uint8_t Interface = 0x04;
inline constexpr uint8_t ProtectedNamespace = 0x08;  // set by the writer when one is given
}  // namespace InstanceFlag

}  // namespace abcgen
