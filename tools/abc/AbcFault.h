#pragma once

// Switches that make the writer break exactly one rule of a block, so that the
// reader's error paths can be driven from a well-formed block. Each switch
// names the check it trips and touches only the bytes of that one field (a
// duplicated body and a padded optional list insert bytes, a truncation drops
// them). `at` selects the entry the switch applies to; its meaning is given
// with each switch. Entry numbers are pool indices (1 is the first entry) for
// pools, and 0-based positions for methods, metadata, classes, scripts and
// bodies; traits are numbered 0-based in the order they appear in the block.

#include <cstdint>

namespace abcgen {

// The sections whose head count a reader checks against the bytes left.
enum class AbcSection : uint8_t {
    IntPool,
    UIntPool,
    DoublePool,
    StringPool,
    NamespacePool,
    NamespaceSetPool,
    MultinamePool,
    Methods,
    Metadata,
    Classes,
    Scripts,
    MethodBodies,
};
inline constexpr int abcSectionCount = 12;

enum class AbcFault : uint8_t {
    None,
    // Version word major 45 (44 when the block already says 45): not an accepted word.
    UnacceptedVersion,
    // The block cut after `at` bytes: a read past the block.
    TruncatedAt,
    // Head count of section `at` (an AbcSection) one more than the bytes after it.
    CountExceedsBytesLeft,
    // Member count of namespace set `at` one more than the bytes after it.
    SetSizeExceedsBytesLeft,
    // Count of trait list `at` one more than the bytes after it. Lists are
    // numbered in block order, one per instance, class, script and body, empty or not.
    TraitCountExceedsBytesLeft,
    // Kind byte of namespace `at` is 0x01, which is no namespace kind.
    NamespaceKindUnknown,
    // URI string index of namespace `at` equals the string count.
    NamespaceUriPastStringPool,
    // First member of namespace set `at` is namespace 0.
    NamespaceSetMemberZero,
    // First member of namespace set `at` equals the namespace count.
    NamespaceSetMemberPastPool,
    // Kind byte of multiname `at` is 0x08, inside the multiname range but no multiname kind.
    MultinameKindUnknown,
    // Name index of multiname `at` (a kind with a name) equals the string count.
    MultinameNamePastStringPool,
    // Namespace index of QName `at` equals the namespace count.
    MultinameNamespacePastPool,
    // Namespace-set index of Multiname or MultinameL `at` equals the set count.
    MultinameSetPastPool,
    // Base of TypeName `at` is the TypeName itself, so the base is a TypeName.
    TypeNameBaseIsTypeName,
    // Base of TypeName `at` equals the multiname count.
    TypeNameBasePastPool,
    // Parameter count of TypeName `at` is 2.
    TypeNameParameterCount,
    // Parameter of TypeName `at` equals the multiname count.
    TypeNameParameterPastPool,
    // Parameter of TypeName `at` is the TypeName itself: a parameter cycle.
    TypeNameParameterCycle,
    // Name index of method `at` written as 2^30: an index of 2^30 or more.
    OversizedIndex,
    // Method `at` flagged native: refused in a block without a native row for it.
    NativeMethodWithoutRow,
    // Optional count of method `at` (which has defaults) written as 0.
    OptionalCountZero,
    // Optional count of method `at` one more than its params; the last default is repeated.
    OptionalCountAboveParams,
    // Kind byte of the first default of method `at` is 0x00, an illegal default.
    DefaultKindIllegal,
    // Index of the first default of method `at` equals the count of the pool its kind indexes.
    DefaultIndexPastPool,
    // Name index of metadata entry `at` equals the string count.
    MetadataNamePastStringPool,
    // Name of instance `at` equals the multiname count.
    InstanceNamePastMultinamePool,
    // Interface count of instance `at` written as 0x10000000.
    InterfaceCountOversized,
    // Class initializer of class `at` is its instance initializer: bound twice.
    InitializerBoundTwice,
    // Initializer of script `at` equals the method count.
    ScriptInitializerPastMethods,
    // Interface flag set on instance `at`, one of whose methods has a body.
    InterfaceWithMethodBody,
    // Kind of trait `at` is 7, an unsupported trait kind.
    TraitKindUnsupported,
    // Name of trait `at` is the pool's first runtime or attribute name.
    TraitNameNotQualified,
    // Value kind byte of slot or const trait `at` (which has a value) is 0x00.
    SlotDefaultKindIllegal,
    // First metadata index of trait `at` (which lists metadata) equals the metadata count.
    TraitMetadataPastCount,
    // Class index of class trait `at` equals the class count.
    ClassTraitPastClassCount,
    // The method of body `at` flagged native, so a native method carries a body.
    BodyForNativeMethod,
    // Body `at` written twice: a duplicate method body.
    DuplicateMethodBody,
    // Variable name of the first handler of body `at` equals the multiname count.
    ExceptionVariablePastPool,
};

struct AbcFaultSwitch {
    AbcFault fault = AbcFault::None;
    uint32_t at = 0;
};

}  // namespace abcgen
