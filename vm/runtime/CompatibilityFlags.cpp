#include "vm/runtime/CompatibilityFlags.h"

#include "base/memory/GC.h"

namespace Quenvar {

uint32_t CompatibilityFlags::bitsForVersion(int32_t contentVersion) {
    if (contentVersion < 2) return 0;
    if (contentVersion <= 3) return 0xEEDF;
    if (contentVersion == 4) return 0x1FFDF;
    if (contentVersion == 5) return 0x5FFDF;
    if (contentVersion <= 8) return 0x7FFFF;
    if (contentVersion <= 11) return 0xFFFFF;
    return 0x3FFFFF;
}

CompatibilityFlags* CompatibilityFlags::create(Zunder::GC* gc, int32_t contentVersion) {
    return new (gc, Zunder::kGCZero) CompatibilityFlags(bitsForVersion(contentVersion));
}

}  // namespace Quenvar
