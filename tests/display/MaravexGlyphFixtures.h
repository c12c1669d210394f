#pragma once
// An implicit glyph built from an outline and freed with the test.

#include "base/memory/SystemAlloc.h"
#include "text/classic/maravex/Maravex.h"

namespace maravextest {

struct OwnedImplicitGlyph {
    textclassic::ImplicitGlyph* glyph;
    explicit OwnedImplicitGlyph(const textclassic::GlyphOutline& outline)
        : glyph(textclassic::Maravex::buildImplicitGlyph(nullptr, &outline)) {}
    ~OwnedImplicitGlyph() { Zunder::systemFree(glyph); }
    OwnedImplicitGlyph(const OwnedImplicitGlyph&) = delete;
    OwnedImplicitGlyph& operator=(const OwnedImplicitGlyph&) = delete;
};

}  // namespace maravextest
