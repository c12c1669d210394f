#pragma once
// Attribute flags of a legacy object's members. Five flags hide a member from code of
// older SWF versions and one from newer; the two lookups that honour them test them
// differently, each as below.

#include <cstdint>

namespace avm1 {

enum ScriptMemberFlag : uint16_t {
    kMemberDontEnum = 0x1,
    kMemberDontDelete = 0x2,
    kMemberReadOnly = 0x4,
    kMemberActivationLocal = 0x20,
    kMemberSwf6AndLater = 0x80,
    kMemberBelowSwf6 = 0x100,
    kMemberAddedProperty = 0x200,
    kMemberSwf7AndLater = 0x400,
    kMemberHasAccessor = 0x800,
    kMemberSwf8AndLater = 0x1000,
    kMemberSwf9AndLater = 0x2000,
    kMemberSwf10AndLater = 0x4000,
};

// The two flags the member's name word holds itself; any other needs the extra record.
constexpr uint16_t kNameWordFlags = kMemberDontEnum | kMemberDontDelete;
constexpr uint16_t kVersionVisibilityFlags = kMemberSwf6AndLater | kMemberBelowSwf6 | kMemberSwf7AndLater |
                                             kMemberSwf8AndLater | kMemberSwf9AndLater | kMemberSwf10AndLater;

// A member read: each flag hides the member from the versions it excludes.
constexpr bool isHiddenFromVersion(uint16_t flags, int version) {
    if (!(flags & kVersionVisibilityFlags)) return false;
    return ((flags & kMemberBelowSwf6) && version >= 6) || ((flags & kMemberSwf6AndLater) && version <= 5) ||
           ((flags & kMemberSwf7AndLater) && version <= 6) ||
           ((flags & kMemberSwf8AndLater) && version <= 7) ||
           ((flags & kMemberSwf9AndLater) && version <= 8) ||
           ((flags & kMemberSwf10AndLater) && version <= 9);
}

// The `__proto__` lookup: code of SWF 5 or less sees no flagged prototype, code of
// SWF 6 to 9 tests only the one flag of the next version, SWF 10 and later see all.
constexpr bool isPrototypeHiddenFromVersion(uint16_t flags, int version) {
    constexpr uint16_t kTested = kMemberSwf6AndLater | kMemberSwf7AndLater | kMemberSwf8AndLater |
                                 kMemberSwf9AndLater | kMemberSwf10AndLater;
    if (!(flags & kTested)) return false;
    switch (version) {
        case 6:
            return flags & kMemberSwf7AndLater;
        case 7:
            return flags & kMemberSwf8AndLater;
        case 8:
            return flags & kMemberSwf9AndLater;
        case 9:
            return flags & kMemberSwf10AndLater;
        default:
            return version <= 5;
    }
}

}  // namespace avm1
