#pragma once
// One line of a classic text field: its cells, the metrics layout computed for it and
// the runs layout cached for it. A line ends with its break cell (CR or LF, kept on the
// line it ends) or where wrapping cut it. Every change of the cells keeps the owning
// field's text length equal to the sum of its lines' lengths and drops the cached layout.

#include <cstdint>
#include <memory>

#include "text/classic/TextFormats.h"

namespace textclassic {

class RichEdit;

// The runs the line layout caches for a line; a line owns its cache and drops it when its
// cells change.
class LineLayoutCache {
public:
    virtual ~LineLayoutCache() = default;
};

struct ELine {
    // A line that grows gets this much room beyond what it needs; one that falls below
    // half its length (beyond this margin) gives memory back.
    static constexpr int32_t kSpareCells = 64;

    explicit ELine(RichEdit& field) : owner(&field) {}
    ELine(const ELine&) = delete;
    ELine& operator=(const ELine&) = delete;

    // In overwrite mode the new cells replace as many code points as they hold, unless the
    // position is at the end or on a line break.
    void insertChars(int32_t position, const EChar* cells, int32_t count, bool overwrite);
    void deleteChars(int32_t position, int32_t count);
    void invalidateLayout();
    bool endsWithBreak() const { return length > 0 && isLineBreak(chars[size_t(length - 1)].code); }
    // The length without a trailing CR or LF.
    int32_t textLengthWithoutBreak() const { return endsWithBreak() ? length - 1 : length; }

    RichEdit* owner;
    std::unique_ptr<EChar[]> chars;
    uint8_t metricsValid = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    int32_t height = 0;
    int32_t length = 0;
    int32_t capacity = 0;
    std::unique_ptr<LineLayoutCache> layout;

private:
    void reallocate(int32_t cells);
};

}  // namespace textclassic
