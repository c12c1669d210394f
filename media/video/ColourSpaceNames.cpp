/*
 * Both lookups index one constant table by colour space code, and colourSpaceName goes through
 * colourSpaceHasName, so the range check lives in a single place.
 */
#include "media/video/ColourSpaceNames.h"

namespace coreplayer {

namespace {

// An entry's position is its code, so entries must not be moved or removed: the filler "Unknown"
// slots 7 to 15 keep "BT.601 full range" at 16, which is code 0 plus kFullRangeColourSpaces. The
// closing null is what makes code 21 nameless.
constexpr const char* kColourSpaceNames[kColourSpaceCodes] = {"BT.601",
                                                              "BT.709",
                                                              "SMP240M",
                                                              "USFCC",
                                                              "Custom",
                                                              "Unknown",
                                                              "RGB",
                                                              "Unknown",
                                                              "Unknown",
                                                              "Unknown",
                                                              "Unknown",
                                                              "Unknown",
                                                              "Unknown",
                                                              "Unknown",
                                                              "Unknown",
                                                              "Unknown",
                                                              "BT.601 full range",
                                                              "BT.709 full range",
                                                              "SMP240M full range",
                                                              "USFCC full range",
                                                              "Custom full range",
                                                              nullptr};

}  // namespace

// The range tests must come before the table is read. Codes 5 and 7 to 15 count as named, because
// their entry is the text "Unknown" and not null.
bool colourSpaceHasName(int32_t code) {
    return code >= 0 && code < kColourSpaceCodes && kColourSpaceNames[code];
}

const char* colourSpaceName(int32_t code) {
    return colourSpaceHasName(code) ? kColourSpaceNames[code] : "Unknown";
}

}  // namespace coreplayer
