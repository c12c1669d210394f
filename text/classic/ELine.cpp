#include "text/classic/ELine.h"

#include <algorithm>
#include <cstring>

#include "text/classic/RichEdit.h"

namespace textclassic {

namespace {

int32_t countPairs(const EChar* cells, int32_t count) {
    int32_t pairs = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        if (isHighSurrogate(cells[i].code) && isLowSurrogate(cells[i + 1].code)) {
            ++pairs;
            ++i;
        }
    }
    return pairs;
}

}  // namespace

void ELine::reallocate(int32_t cells) {
    auto grown = std::make_unique<EChar[]>(size_t(cells));
    std::copy_n(chars.get(), std::min(length, cells), grown.get());
    chars = std::move(grown);
    capacity = cells;
}

void ELine::insertChars(int32_t position, const EChar* cells, int32_t count, bool overwrite) {
    if (count < 1) return;
    position = std::clamp(position, 0, length);
    const int32_t oldLength = length;
    int32_t newLength = length + count;
    int32_t shift = count;  // how far the tail after the replaced cells moves right
    int32_t replaced = 0;   // old cells the new ones replace
    const bool overwriting = overwrite && position < length && !isLineBreak(chars[size_t(position)].code);
    if (overwriting) {
        const int32_t newPairs = countPairs(cells, count);
        int32_t points = count - newPairs;
        int32_t at = position;
        while (points > 0 && at < length) {
            const bool pair = at + 1 < length && isHighSurrogate(chars[size_t(at)].code) &&
                              isLowSurrogate(chars[size_t(at + 1)].code);
            at += pair ? 2 : 1;
            --points;
        }
        replaced = at - position;
        shift = count - replaced;
        newLength = std::max(position + count, length + shift);
    }
    if (newLength > capacity) reallocate(newLength + kSpareCells);
    EChar* base = chars.get();
    const int32_t tail = position + replaced;
    std::memmove(base + tail + shift, base + tail, size_t(oldLength - tail) * sizeof(EChar));
    std::copy_n(cells, count, base + position);
    length = newLength;
    owner->textLength += newLength - oldLength;
    invalidateLayout();
}

void ELine::deleteChars(int32_t position, int32_t count) {
    if (position < 0 || count < 1 || position >= length) return;
    count = std::min(count, length - position);
    const int32_t kept = length - count;
    if (kept + kSpareCells < length / 2) {
        auto smaller = std::make_unique<EChar[]>(size_t(kept + kSpareCells));
        std::copy_n(chars.get(), position, smaller.get());
        std::copy_n(chars.get() + position + count, kept - position, smaller.get() + position);
        chars = std::move(smaller);
        capacity = kept + kSpareCells;
    } else {
        std::memmove(chars.get() + position, chars.get() + position + count,
                     size_t(length - position - count) * sizeof(EChar));
    }
    length = kept;
    owner->textLength -= count;
    invalidateLayout();
}

void ELine::invalidateLayout() {
    metricsValid = 0;
    layout.reset();
}

}  // namespace textclassic
