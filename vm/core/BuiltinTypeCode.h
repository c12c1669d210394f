#pragma once
// Builtin-type codes: the byte a type carries to say which builtin type it is, 0 for a
// type that is none of them. Bit N of an `atomTypeBits` entry stands for code N.

#include <cstdint>

namespace Quenvar {

enum BuiltinTypeCode : uint32_t {
    kBuiltinTypeNone = 0,
    kBuiltinTypeBoolean = 2,
    kBuiltinTypeInt = 7,
    kBuiltinTypeNamespace = 10,
    kBuiltinTypeNull = 11,
    kBuiltinTypeNumber = 12,
    kBuiltinTypeObject = 13,
    kBuiltinTypeQName = 14,
    kBuiltinTypeString = 16,
    kBuiltinTypeUint = 17,
    kBuiltinTypeVoid = 23,
    kBuiltinTypeXMLList = 24,
    kBuiltinTypeXML = 25,
};

}  // namespace Quenvar
