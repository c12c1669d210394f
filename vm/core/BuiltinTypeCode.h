#pragma once
// Builtin-type codes: the byte a type carries to say which builtin type it is, 0 for
// the any type. Bit N of an `atomTypeBits` entry stands for code N. Every type that is
// none of the builtin ones carries kBuiltinTypeOther.

#include <cstdint>

namespace Quenvar {

enum BuiltinTypeCode : uint32_t {
    kBuiltinTypeNone = 0,
    kBuiltinTypeArray = 1,
    kBuiltinTypeBoolean = 2,
    kBuiltinTypeClass = 3,
    kBuiltinTypeDate = 4,
    kBuiltinTypeError = 5,
    kBuiltinTypeFunction = 6,
    kBuiltinTypeInt = 7,
    kBuiltinTypeMath = 8,
    kBuiltinTypeMethodClosure = 9,
    kBuiltinTypeNamespace = 10,
    kBuiltinTypeNull = 11,
    kBuiltinTypeNumber = 12,
    kBuiltinTypeObject = 13,
    kBuiltinTypeQName = 14,
    kBuiltinTypeRegExp = 15,
    kBuiltinTypeString = 16,
    kBuiltinTypeUint = 17,
    kBuiltinTypeVector = 18,
    kBuiltinTypeVectorDouble = 19,
    kBuiltinTypeVectorInt = 20,
    kBuiltinTypeVectorObject = 21,
    kBuiltinTypeVectorUint = 22,
    kBuiltinTypeVoid = 23,
    kBuiltinTypeXMLList = 24,
    kBuiltinTypeXML = 25,
    kBuiltinTypeOther = 26,
};

}  // namespace Quenvar
