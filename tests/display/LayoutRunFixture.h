/*
 * Keeps a glyph run in a vector that tests fill and inspect directly, while the lookups work on it
 * through the overridden virtual methods. Substitutions that change the run's length edit the
 * vector and then call place(), because the base class may hold a raw pointer into that storage.
 * Plain setters leave the elements where they are and need no such refresh.
 */
#pragma once
// A glyph run over a vector for the layout lookups' tests: each glyph with its component
// numbers, bidi level, positioning values and the flags the lookups read and set.

#include <cstdint>
#include <vector>

#include "text/layout/fonts/FontAllocator.h"
#include "text/layout/fonts/OpenTypeLayout.h"

namespace coreplayer::fonttest {

struct LayoutRunGlyph {
    uint32_t glyph = 0;
    uint32_t componentIndex = 0, componentCount = 1;
    uint32_t level = 0;
    GlyphPosition position;
    bool noMark = false;
    // Starts true and is only ever cleared, so a test can tell whether a lookup called
    // clearAttachmentPending().
    bool pending = true;
    bool attached = false;
};

class LayoutRunFixture : public LayoutGlyphRun {
public:
    explicit LayoutRunFixture(const std::vector<uint32_t>& glyphs) {
        for (uint32_t g : glyphs) {
            LayoutRunGlyph item;
            item.glyph = g;
            items.push_back(item);
        }
    }
    // After changing the size of this vector directly, call readInPlace() again if in-place
    // reading is on, since the elements may have moved.
    std::vector<LayoutRunGlyph> items;
    FontStatus cell = 0;
    // Lets the lookups read the glyph ids in place, as the shaping driver's run does.
    void readInPlace() {
        inPlace_ = true;
        place();
    }
    FontStatus* status() override { return &cell; }
    FontAllocator* allocator() override { return processFontAllocator(); }
    int32_t length() override { return int32_t(items.size()); }
    // at() throws std::out_of_range for a bad index, negative ones included.
    uint32_t glyph(int32_t i) override { return items.at(i).glyph; }
    void setGlyph(int32_t i, uint32_t g) override { items.at(i).glyph = g; }
    void replaceWithGlyphs(int32_t i, const uint32_t* glyphs, int32_t n) override {
        // The copy gives every replacement the old glyph's level, position, component numbers and
        // flags. With n of 0 the glyph is just deleted.
        LayoutRunGlyph model = items.at(i);
        items.erase(items.begin() + i);
        // Inserting backwards at the same index keeps the given order: for {7, 8}, 8 goes in first
        // and 7 lands before it.
        for (int32_t k = n - 1; k >= 0; --k) {
            model.glyph = glyphs[k];
            items.insert(items.begin() + i, model);
        }
        place();
    }
    void ligateRange(int32_t start, int32_t end, uint32_t g) override {
        items.at(start).glyph = g;
        // The end is exclusive: start 2 and end 5 keep element 2 and erase 3 and 4.
        items.erase(items.begin() + start + 1, items.begin() + end);
        place();
    }
    void ligateSet(const int32_t* indices, int32_t n, uint32_t g) override {
        items.at(indices[0]).glyph = g;
        // Indices must ascend. Erasing from the highest keeps the lower ones valid: {1, 3, 4}
        // erases 4, then 3, and keeps 1.
        for (int32_t k = n - 1; k > 0; --k) items.erase(items.begin() + indices[k]);
        place();
    }
    uint32_t componentIndex(int32_t i) override { return items.at(i).componentIndex; }
    uint32_t componentCount(int32_t i) override { return items.at(i).componentCount; }
    void setComponentIndex(int32_t i, uint32_t v) override { items.at(i).componentIndex = v; }
    void setComponentCount(int32_t i, uint32_t v) override { items.at(i).componentCount = v; }
    uint32_t bidiLevel(int32_t i) override { return items.at(i).level; }
    GlyphPosition position(int32_t i) override { return items.at(i).position; }
    void setPosition(int32_t i, const GlyphPosition& p) override { items.at(i).position = p; }
    bool noMark(int32_t i) override { return items.at(i).noMark; }
    void clearAttachmentPending(int32_t i) override { items.at(i).pending = false; }
    void markAttached(int32_t i) override { items.at(i).attached = true; }
    bool aborted() override { return false; }

    std::vector<uint32_t> glyphs() const {
        std::vector<uint32_t> out;
        for (const LayoutRunGlyph& g : items) out.push_back(g.glyph);
        return out;
    }

private:
    void place() {
        // An empty run has no first element to point at, so it yields null.
        glyphIds_ = inPlace_ && !items.empty() ? reinterpret_cast<const uint8_t*>(&items[0].glyph) : nullptr;
        // The ids sit inside larger records, so stepping to the next id takes the whole record's
        // size.
        glyphStride_ = sizeof(LayoutRunGlyph);
    }
    bool inPlace_ = false;
};

}  // namespace coreplayer::fonttest
