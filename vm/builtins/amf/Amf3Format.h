#pragma once
// The markers of AMF3 and the limits its coders keep. Every value is one marker byte and
// its payload; complex values start with a U29 whose bit 0 says whether an inline value
// follows (1) or a reference into the coder's tables (0).
//
// Nesting: a value inside a value inside a value ... is written and read recursively;
// past kMaxNestingDepth levels both coders stop with Error 1023, so that neither a deep
// graph nor a few hostile bytes can exhaust the native stack.

#include <cstdint>

namespace Quenvar::amf3 {

enum Marker : uint8_t {
    kUndefined = 0,
    kNull = 1,
    kFalse = 2,
    kTrue = 3,
    kInteger = 4,
    kDouble = 5,
    kString = 6,
    kXmlDocument = 7,
    kDate = 8,
    kArray = 9,
    kObject = 10,
    kXml = 11,
    kByteArray = 12,
    kIntVector = 13,
    kUIntVector = 14,
    kDoubleVector = 15,
    kObjectVector = 16,
    kDictionary = 17,
    // Read as vectors, never written; inline forms are invalid.
    kReservedVector18 = 18,
    kReservedVector19 = 19,
    kFirstInvalidMarker = 20,
};

constexpr uint32_t kU29Limit = uint32_t(1) << 29;
// Integers that marker 4 carries: -2^28 .. 2^28 - 1.
constexpr int64_t kSmallestInteger = -(int64_t(1) << 28);
constexpr int64_t kLargestInteger = (int64_t(1) << 28) - 1;

// Inline traits: bits 0-1 are 11, bit 2 externalizable, bit 3 dynamic, the count above.
constexpr uint32_t kInlineTraitsBits = 0x3;
constexpr uint32_t kExternalizableBit = 0x4;
constexpr uint32_t kDynamicBit = 0x8;
constexpr uint32_t kTraitsCountShift = 4;

constexpr uint32_t kMaxNestingDepth = 1024;

// Builtin classes the coders test against or make, by builtin class id.
constexpr int kDictionaryClassId = 43;
constexpr int kIExternalizableClassId = 46;

}  // namespace Quenvar::amf3
