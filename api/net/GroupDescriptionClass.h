#pragma once
// The class object of GroupSpecifier: a plain class object whose prototype is a new
// empty Object, with the two natives the script half needs to encode passwords and
// unique tags.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class GroupDescriptionClass : public ClassClosure {
public:
    // The most random bytes one call gives.
    static constexpr uint32_t kMostRandomBytes = 32;

    explicit GroupDescriptionClass(VTable* classVTable);

    // ----- natives
    // The SHA-256 of all the array's bytes, whatever its position, in lower-case
    // hexadecimal. TypeError 2007 for a null array.
    String* calcSHA256Digest(ScriptObject* bytes);
    // `count` secure random bytes in lower-case hexadecimal: the empty string for 0, null
    // above kMostRandomBytes, and null when the system's secure source fails.
    String* GetCryptoRandomString(uint32_t count);
};

}  // namespace Quenvar
