/*
 * Ties the builtin tables and counts into one LibraryBlock that every call returns by reference,
 * so callers never own it.
 */
#include "scriptlib/BuiltinBlock.h"

#include "BuiltinCode.h"

namespace Quenvar {

const LibraryBlock& builtinBlock() {
    namespace B = abcblock::Builtin;
    static const LibraryBlock block{&B::record,       B::versionedURIs, B::nativeMethods,
                                    B::nativeClasses, B::methodCount,   B::classCount};
    return block;
}

}  // namespace Quenvar
