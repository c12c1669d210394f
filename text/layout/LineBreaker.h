#pragma once
// The Unicode line-breaking algorithm over classes supplied by the caller. The caller
// answers the class of each position (`LineBreakClass`, which it may tailor: a group
// element, an inline object or a soft hyphen) and is told every break opportunity,
// before the position it names.

#include <cstdint>

namespace coreplayer {

enum LineBreakKind : uint32_t { kLineBreakOpportunity = 1, kLineBreakRequired = 2 };

struct LineBreakCallbacks {
    void* context = nullptr;
    uint32_t (*classAt)(void* context, int32_t position) = nullptr;
    void (*recordBreak)(void* context, int32_t position, uint32_t kind) = nullptr;
};

// Reports the breaks before the positions start + 1 to end; the end of the text is
// always a required break.
void findLineBreaks(int32_t start, int32_t end, const LineBreakCallbacks& callbacks);

}  // namespace coreplayer
