/*
 * Converts the byte order and object encoding between their stored numbers and the form scripts
 * use, and stores a new value only once it has been recognised, so a refused one leaves the old
 * setting in place.
 */
#include "vm/builtins/bytes/DataIOBase.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

String* DataIOBase::endianName() const {
    return toplevel()->core()->internStringLatin1(endian == kLittleEndian ? "littleEndian" : "bigEndian");
}

void DataIOBase::setEndianByName(String* type) {
    Toplevel* raiser = toplevel();
    if (!type) raiser->throwNullArgumentError("endian");
    AvmCore* core = raiser->core();
    // Interned strings with equal text are one String, so the pointer comparisons below compare
    // content. The match is exact: "LittleEndian" is refused.
    String* name = core->internString(type);
    if (name == core->internStringLatin1("bigEndian"))
        endian = kBigEndian;
    else if (name == core->internStringLatin1("littleEndian"))
        endian = kLittleEndian;
    else
        raiser->throwArgumentError(ErrorId::ParameterNotAccepted, "type");
}

void DataIOBase::setObjectEncodingByScript(uint32_t version) {
    if (version != kAmf0 && version != kAmf3)
        toplevel()->throwArgumentError(ErrorId::ParameterNotAccepted, "objectEncoding");
    objectEncoding = version;
}

}  // namespace Quenvar
