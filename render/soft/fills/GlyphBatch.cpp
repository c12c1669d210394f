// Glyph batches: collecting the glyphs of a text fill, preparing the glyphs that cross
// a row, and compositing their coverage into the spans of the fill.

#include "render/soft/fills/GlyphBatch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/soft/raster/BlockAllocator.h"

namespace render {

namespace {

constexpr size_t kGlyphBatchFirstGlyphs = 32;
constexpr int32_t kGlyphBatchFirstRows = 8;
constexpr int32_t kGlyphBatchLastX = 32766;
constexpr int32_t kGlyphBatchInsertionSortRows = 48;

// Points every contrast curve passes through (coverage across, classes 1 .. 7 down);
// between them the curves run straight.
constexpr std::array<uint8_t, 17> kContrastInputs = {0,   1,   2,   4,   8,   16,  32,  64, 96,
                                                     120, 128, 160, 192, 224, 240, 254, 255};
constexpr uint8_t kContrastPoints[7][17] = {
    {0, 1, 1, 2, 4, 9, 18, 38, 59, 76, 82, 108, 138, 176, 202, 243, 255},
    {0, 1, 1, 3, 5, 10, 20, 42, 65, 84, 90, 117, 149, 187, 212, 247, 255},
    {0, 1, 2, 4, 7, 15, 29, 59, 89, 112, 120, 151, 183, 217, 236, 253, 255},
    {0, 2, 3, 6, 11, 21, 39, 73, 105, 129, 136, 167, 197, 227, 241, 254, 255},
    {0, 3, 5, 8, 15, 26, 47, 82, 114, 137, 145, 174, 202, 229, 243, 254, 255},
    {0, 4, 7, 12, 20, 33, 55, 92, 124, 146, 154, 181, 207, 232, 244, 254, 255},
    {0, 7, 11, 17, 26, 42, 65, 103, 134, 156, 162, 188, 212, 234, 245, 254, 255},
};

struct GlyphBatchTables {
    uint8_t contrast[7][256];
    uint8_t gammaIn[256];
    uint8_t gammaOut[256];

    GlyphBatchTables() {
        for (int k = 0; k < 7; ++k) {
            for (int v = 0; v < 256; ++v) {
                size_t i = 1;
                while (kContrastInputs[i] < v) ++i;
                const int x0 = kContrastInputs[i - 1], x1 = kContrastInputs[i];
                const int y0 = kContrastPoints[k][i - 1], y1 = kContrastPoints[k][i];
                contrast[k][v] = uint8_t(y0 + ((y1 - y0) * (v - x0) + (x1 - x0) / 2) / (x1 - x0));
            }
        }
        for (int v = 0; v < 256; ++v) {
            gammaIn[v] = uint8_t(std::lround(255.0 * std::pow(v / 255.0, 1.8)));
            gammaOut[v] = uint8_t(std::lround(255.0 * std::pow(v / 255.0, 1.0 / 1.8)));
        }
    }
};

const GlyphBatchTables& glyphBatchTables() {
    static const GlyphBatchTables tables;
    return tables;
}

// The text colour premultiplied, as lanes.
RGBI premultipliedText(uint32_t argb) {
    RGBI t = RGBI::fromWord(argb);
    if (t.alpha < 255) {
        const uint32_t factor = t.alpha + 1u;
        t.red = uint16_t((t.red * factor) >> 8);
        t.green = uint16_t((t.green * factor) >> 8);
        t.blue = uint16_t((t.blue * factor) >> 8);
    }
    return t;
}

// d + ((t − d × A / 256) × coverage) / 256, lanes and coverage at most 65535 (d × A is
// taken unsigned: the same quotient, without a sign to correct).
inline uint16_t blendLane(int32_t d, int32_t t, int32_t alpha, int32_t coverage) {
    const int32_t scaled = int32_t((uint32_t(d) * uint32_t(alpha)) >> 8);
    const int32_t value = d + ((t - scaled) * coverage) / 256;
    return uint16_t(std::clamp(value, 0, 255));
}

// The gamma-space blend of an opaque destination lane toward u.
uint16_t gammaLane(int32_t d, int32_t u, int32_t coverage) {
    const GlyphBatchTables& tables = glyphBatchTables();
    const int32_t dIn = tables.gammaIn[std::clamp(d, 0, 255)];
    const int32_t uIn = tables.gammaIn[std::clamp(u, 0, 255)];
    return tables.gammaOut[std::clamp(dIn + ((uIn - dIn) * coverage) / 256, 0, 255)];
}

void compositeCoverage(RGBI& d, const RGBI& t, const uint8_t coverage[3], const GlyphBatchRecord& glyph,
                       bool opaqueTarget, bool subpixel) {
    const int32_t a = t.alpha;
    if (glyph.coverageMode == 0) {
        d.red = blendLane(d.red, t.red, a, coverage[0]);
        d.green = blendLane(d.green, t.green, a, coverage[1]);
        d.blue = blendLane(d.blue, t.blue, a, coverage[2]);
        if (!subpixel) d.alpha = blendLane(d.alpha, a, a, coverage[0]);
        return;
    }
    if (!opaqueTarget || d.alpha < 255) {
        const uint32_t k = std::clamp<uint32_t>(glyph.luminanceClass, 1, 7);
        uint8_t curved[3];
        for (int i = 0; i < 3; ++i) curved[i] = glyphContrastCurve(k, coverage[i]);
        d.red = blendLane(d.red, t.red, a, curved[0]);
        d.green = blendLane(d.green, t.green, a, curved[1]);
        d.blue = blendLane(d.blue, t.blue, a, curved[2]);
        if (!subpixel) d.alpha = blendLane(d.alpha, a, a, curved[0]);
        return;
    }
    // Over an opaque pixel: the text colour composited over it, then blended in gamma space.
    RGBI u = t;
    if (a < 255) {
        u.red = uint16_t(std::min(255, t.red + d.red * (255 - a) / 255));
        u.green = uint16_t(std::min(255, t.green + d.green * (255 - a) / 255));
        u.blue = uint16_t(std::min(255, t.blue + d.blue * (255 - a) / 255));
    }
    d.red = gammaLane(d.red, u.red, coverage[0]);
    d.green = gammaLane(d.green, u.green, coverage[1]);
    d.blue = gammaLane(d.blue, u.blue, coverage[2]);
}

}  // namespace

bool GlyphStyle::sameAs(const GlyphStyle& other) const {
    return fontSize == other.fontSize && colourType == other.colourType &&
           insideCutoff == other.insideCutoff && outsideCutoff == other.outsideCutoff &&
           factor == other.factor && finalInsideCutoff == other.finalInsideCutoff &&
           finalOutsideCutoff == other.finalOutsideCutoff;
}

uint8_t colourLuminanceClass(uint32_t argb) {
    const uint32_t r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    const uint32_t v = 3 * r + 6 * g + b;
    static constexpr uint32_t kBounds[6] = {255, 765, 1275, 1530, 1785, 2040};
    for (uint8_t k = 0; k < 6; ++k)
        if (v < kBounds[k]) return uint8_t(k + 1);
    return 7;
}

uint8_t glyphContrastCurve(uint32_t luminanceClass, uint32_t coverage) {
    const uint32_t k = std::clamp<uint32_t>(luminanceClass, 1, 7) - 1;
    return glyphBatchTables().contrast[k][std::min<uint32_t>(coverage, 255)];
}

uint8_t glyphGammaIn(uint32_t value) {
    return glyphBatchTables().gammaIn[std::min<uint32_t>(value, 255)];
}

uint8_t glyphGammaOut(uint32_t value) {
    return glyphBatchTables().gammaOut[std::min<uint32_t>(value, 255)];
}

GlyphBatch::GlyphBatch() {
    m_glyphs.reserve(kGlyphBatchFirstGlyphs);
    m_sortOrder.reserve(kGlyphBatchFirstGlyphs);
    m_styles.reserve(2);
}

GlyphBatch::GlyphBatch(ThreadCopyTag, const GlyphBatch& shared, BlockAllocator& arena)
    : imageSource(shared.imageSource), m_shared(&shared), m_arena(&arena) {
    m_placed = true;
}

GlyphBatch::~GlyphBatch() {
    if (m_shared) return;
    delete m_plainBlends;
    releaseImages();
    delete[] m_rows;
    delete[] m_active;
    dropGpuImages();
}

void GlyphBatch::addGlyph(const GlyphBatchRecord& record, const GlyphStyle& style) {
    if (m_placed) {
        releaseImages();
        m_placed = false;
    }
    size_t index = 0;
    while (index < m_styles.size() && !m_styles[index].sameAs(style)) ++index;
    if (index == m_styles.size()) {
        if (index > 0xFFFF) return;
        m_styles.push_back(style);
    }
    appendGlyph(record, uint16_t(index));
}

void GlyphBatch::appendGlyph(const GlyphBatchRecord& record, uint16_t styleIndex) {
    if (m_placed) {
        releaseImages();
        m_placed = false;
    }
    m_glyphs.push_back(record);
    m_glyphs.back().styleIndex = styleIndex;
}

void GlyphBatch::addOutlineGlyph(const GlyphOutlineRecord& record) {
    m_outlines.push_back(record);
}

void GlyphBatch::releaseImages() {
    if (m_shared) return;
    dropGpuImages();
    // The source is asked only for records that hold an image, as it may be gone once
    // none does (a batch emptied before its source goes away).
    const bool holdsImages = std::any_of(m_glyphs.begin(), m_glyphs.end(), [](const GlyphBatchRecord& glyph) {
        return glyph.image != nullptr;
    });
    if (imageSource && holdsImages) imageSource->releaseEachImage(m_glyphs.data(), m_glyphs.size());
    for (GlyphBatchRecord& glyph : m_glyphs) {
        glyph.image = nullptr;
        glyph.pixels = nullptr;
        glyph.rendered = 0;
    }
    m_glyphs.clear();
    m_sortOrder.clear();
    m_outlines.clear();
    m_placed = false;
    restartRows();
}

void GlyphBatch::place() {
    if (m_shared || m_placed) return;
    for (GlyphBatchRecord& glyph : m_glyphs) {
        if (!glyph.rendered && imageSource) imageSource->renderImage(*this, glyph);
        glyph.rendered = 1;
    }
    m_plainGreyOnly = std::all_of(m_glyphs.begin(), m_glyphs.end(),
                                  [](const GlyphBatchRecord& glyph) { return glyph.coverageMode == 0; });
    m_sortOrder.resize(m_glyphs.size());
    for (size_t i = 0; i < m_sortOrder.size(); ++i) m_sortOrder[i] = int32_t(i);
    std::stable_sort(m_sortOrder.begin(), m_sortOrder.end(), [&](int32_t a, int32_t b) {
        return m_glyphs[size_t(a)].topRow < m_glyphs[size_t(b)].topRow;
    });
    m_placed = true;
    restartRows();
}

void GlyphBatch::restartRows() {
    m_sortCursor = 0;
    m_currentRow = kNoRow;
    m_rowLow = m_rowHigh = kBandNotSet;
    m_rowCursor = 0;
    m_rowSpanX = 0;
    m_rowCount = 0;
    m_activeCount = 0;
    m_rowsKept = false;
}

bool GlyphBatch::reserveActive(int32_t count) {
    if (m_activeCapacity >= count) return true;
    const GlyphBatchRecord** active = nullptr;
    if (m_arena) {
        active = static_cast<const GlyphBatchRecord**>(
            m_arena->allocateBytes(sizeof(const GlyphBatchRecord*) * size_t(count)));
    } else {
        active = new (std::nothrow) const GlyphBatchRecord*[size_t(count)];
    }
    if (!active) return false;
    if (!m_arena) delete[] m_active;
    m_active = active;
    m_activeCapacity = count;
    return true;
}

bool GlyphBatch::growRows() {
    const int32_t capacity = m_rowCapacity ? m_rowCapacity * 2 : kGlyphBatchFirstRows;
    RowEntry* rows = nullptr;
    if (m_arena) {
        rows = static_cast<RowEntry*>(m_arena->allocateBytes(sizeof(RowEntry) * size_t(capacity)));
    } else {
        rows = new (std::nothrow) RowEntry[size_t(capacity)];
    }
    if (!rows) return false;
    if (m_rowCount) std::memcpy(rows, m_rows, sizeof(RowEntry) * size_t(m_rowCount));
    if (!m_arena) delete[] m_rows;
    m_rows = rows;
    m_rowCapacity = capacity;
    return true;
}

// The list holds the glyphs with an image that cross the row, by left x, ended by
// {32767, null}; it stays valid until a glyph starts or ends.
void GlyphBatch::prepareRow(int32_t row) {
    if (row == m_currentRow) return;
    m_rowCursor = 0;
    m_rowSpanX = 0;
    if (m_currentRow != kNoRow && row < m_currentRow) restartRows();
    m_currentRow = row;
    if (m_rowLow != kBandNotSet && row >= m_rowLow && row < m_rowHigh) return;
    const GlyphBatch& all = shared();
    const std::vector<int32_t>& order = all.m_sortOrder;
    const int32_t count = int32_t(order.size());
    // Rows only grow between restarts, so a glyph that has ended stays ended: the glyphs
    // crossing the last band that go on, then those started since, are the started
    // glyphs crossing this row in sort order. The list is made at a restart; without it
    // every started glyph is looked at.
    const int32_t started = m_sortCursor;
    const bool tracked = (started == 0 && reserveActive(count)) || m_activeCapacity >= count;
    while (m_sortCursor < count && all.m_glyphs[size_t(order[size_t(m_sortCursor)])].topRow <= row)
        ++m_sortCursor;
    if (tracked) {
        int32_t kept = 0;
        for (int32_t i = 0; i < m_activeCount; ++i)
            if (m_active[i]->bottomRow > row) m_active[kept++] = m_active[i];
        for (int32_t i = started; i < m_sortCursor; ++i) {
            const GlyphBatchRecord& glyph = all.m_glyphs[size_t(order[size_t(i)])];
            if (glyph.bottomRow > row) m_active[kept++] = &glyph;
        }
        m_activeCount = kept;
        if (m_rowsKept && mergeStartedGlyphs(row, started)) return;
    }
    m_rowsKept = false;
    m_rowCount = 0;
    int32_t high = m_sortCursor < count ? all.m_glyphs[size_t(order[size_t(m_sortCursor)])].topRow : kNoRow;
    const int32_t crossing = tracked ? m_activeCount : m_sortCursor;
    bool complete = true;
    for (int32_t i = 0; i < crossing; ++i) {
        const GlyphBatchRecord& glyph = tracked ? *m_active[i] : all.m_glyphs[size_t(order[size_t(i)])];
        if (glyph.bottomRow <= row) continue;
        high = std::min(high, glyph.bottomRow);
        if (!glyph.pixels || glyph.width == 0 || glyph.height == 0) continue;
        if (m_rowCount + 1 >= m_rowCapacity && !growRows()) {
            complete = false;
            break;
        }
        m_rows[m_rowCount++] = {glyph.x, &glyph};
    }
    if (m_rowCount + 1 >= m_rowCapacity && !growRows()) {
        m_rowCount = 0;
        m_rowLow = m_rowHigh = kBandNotSet;
        return;
    }
    // By left x, keeping the sort order among equal keys; a short list is sorted in place.
    if (m_rowCount <= kGlyphBatchInsertionSortRows) {
        for (int32_t i = 1; i < m_rowCount; ++i) {
            const RowEntry entry = m_rows[i];
            int32_t j = i;
            for (; j > 0 && m_rows[j - 1].key > entry.key; --j) m_rows[j] = m_rows[j - 1];
            m_rows[j] = entry;
        }
    } else {
        std::stable_sort(m_rows, m_rows + m_rowCount,
                         [](const RowEntry& a, const RowEntry& b) { return a.key < b.key; });
    }
    m_rows[m_rowCount] = {kNoRow, nullptr};
    m_rowLow = row;
    m_rowHigh = high;
    m_rowsKept = tracked && complete;
}

// The list of the last band, less the glyphs that have ended, merged with the glyphs
// started since (sorted by left x among themselves): the same list as sorting all of
// them, since every glyph of the last band comes before the started ones in sort order
// and so before them among equal keys. False, leaving the list to be made whole, when
// many glyphs started.
bool GlyphBatch::mergeStartedGlyphs(int32_t row, int32_t started) {
    constexpr int32_t kMostStarted = 64;
    const GlyphBatch& all = shared();
    const std::vector<int32_t>& order = all.m_sortOrder;
    RowEntry fresh[kMostStarted];
    int32_t added = 0;
    for (int32_t i = started; i < m_sortCursor; ++i) {
        const GlyphBatchRecord& glyph = all.m_glyphs[size_t(order[size_t(i)])];
        if (glyph.bottomRow <= row || !glyph.pixels || glyph.width == 0 || glyph.height == 0) continue;
        if (added == kMostStarted) return false;
        const RowEntry entry{glyph.x, &glyph};
        int32_t j = added++;
        for (; j > 0 && fresh[j - 1].key > entry.key; --j) fresh[j] = fresh[j - 1];
        fresh[j] = entry;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < m_rowCount; ++i)
        if (m_rows[i].glyph->bottomRow > row) m_rows[kept++] = m_rows[i];
    m_rowCount = kept;
    while (kept + added + 1 >= m_rowCapacity) {
        if (!growRows()) {
            m_rowCount = 0;
            m_rowLow = m_rowHigh = kBandNotSet;
            m_rowsKept = false;
            return true;
        }
    }
    for (int32_t write = kept + added - 1, i = kept - 1, j = added - 1; j >= 0; --write) {
        if (i >= 0 && m_rows[i].key > fresh[j].key)
            m_rows[write] = m_rows[i--];
        else
            m_rows[write] = fresh[j--];
    }
    m_rowCount = kept + added;
    m_rows[m_rowCount] = {kNoRow, nullptr};
    int32_t high = m_sortCursor < int32_t(order.size())
                       ? all.m_glyphs[size_t(order[size_t(m_sortCursor)])].topRow
                       : kNoRow;
    for (int32_t i = 0; i < m_activeCount; ++i) high = std::min(high, m_active[i]->bottomRow);
    m_rowLow = row;
    m_rowHigh = high;
    return true;
}

GlyphBatch::PlainBlendMemo* GlyphBatch::plainBlends() {
    if (!m_plainBlends) {
        if (m_arena) {
            if (void* memory = m_arena->allocateBytes(sizeof(PlainBlendMemo)))
                m_plainBlends = new (memory) PlainBlendMemo;
        } else {
            m_plainBlends = new (std::nothrow) PlainBlendMemo;
        }
    }
    return m_plainBlends;
}

// The premultiplied lanes of a text colour; the memo's blends are forgotten when they
// change.
RGBI GlyphBatch::plainText(PlainBlendMemo* memo, uint32_t colour) {
    if (!memo) return premultipliedText(colour);
    if (memo->colourKnown && memo->colour == colour) return memo->textLanes;
    const RGBI t = premultipliedText(colour);
    memo->colour = colour;
    memo->colourKnown = true;
    memo->textLanes = t;
    const uint64_t text = packedLanes(t);
    if (memo->text != text) {
        memo->text = text;
        std::memset(memo->known, 0, sizeof memo->known);
        memo->misses = UINT32_MAX;
        memo->hits = 0;
        memo->complete = false;
    }
    return t;
}

// The plain blend of one covered pixel, as compositeCoverage blends it. Blends over the
// remembered destination pixel come from the memo, which turns to another destination
// after a run of misses; after enough hits it makes every coverage's blend at once.
void GlyphBatch::blendPlainPixel(PlainBlendMemo* memo, RGBI& pixel, int32_t c, const RGBI& t) {
    const int32_t a = t.alpha;
    auto blend = [&](RGBI d, int32_t coverage) {
        d.red = blendLane(d.red, t.red, a, coverage);
        d.green = blendLane(d.green, t.green, a, coverage);
        d.blue = blendLane(d.blue, t.blue, a, coverage);
        d.alpha = blendLane(d.alpha, a, a, coverage);
        return d;
    };
    if (!memo) {
        pixel = blend(pixel, c);
        return;
    }
    const RGBI below = pixel;
    const uint64_t destination = packedLanes(below);
    if (destination != memo->destination) {
        pixel = blend(below, c);
        if (memo->misses < 32) {
            ++memo->misses;
            return;
        }
        memo->destination = destination;
        std::memset(memo->known, 0, sizeof memo->known);
        memo->misses = 0;
        memo->hits = 0;
        memo->complete = false;
        memo->blended[c] = pixel;
        memo->known[c >> 6] |= uint64_t(1) << (c & 63);
        return;
    }
    memo->misses = 0;
    const uint64_t bit = uint64_t(1) << (c & 63);
    if (memo->complete || (memo->known[c >> 6] & bit)) {
        pixel = memo->blended[c];
    } else {
        pixel = blend(below, c);
        memo->blended[c] = pixel;
        memo->known[c >> 6] |= bit;
    }
    constexpr uint32_t kHitsBeforeAllBlends = 64;
    if (memo->complete || ++memo->hits < kHitsBeforeAllBlends) return;
    for (int32_t v = 1; v < 256; ++v) {
        if (!(memo->known[v >> 6] & (uint64_t(1) << (v & 63)))) memo->blended[v] = blend(below, v);
        memo->blendedWords[v] = memo->blended[v].toWord();
    }
    memo->destinationWord = below.toWord();
    memo->wordsComplete = (below.blue | below.green | below.red | below.alpha) <= 255;
    memo->complete = true;
}

namespace {

// Calls `covered(i, coverage)` for the covered pixels among `count` coverage bytes, in
// order: sixteen bytes are looked at together, never reading past `imageEnd`.
template <typename Covered>
inline void forEachCovered(const uint8_t* coverage, const uint8_t* imageEnd, int32_t count,
                           Covered&& covered) {
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i < count; i += 16) {
        const int32_t n = std::min(count - i, 16);
        __m128i bytes;
        if (imageEnd - (coverage + i) >= 16) {
            bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + i));
        } else {
            alignas(16) uint8_t tail[16] = {};
            std::memcpy(tail, coverage + i, size_t(n));
            bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
        }
        uint32_t mask = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) &
                        ((uint32_t(1) << n) - 1);
        while (mask) {
            const int32_t at = i + __builtin_ctz(mask);
            mask &= mask - 1;
            covered(at, coverage[at]);
        }
    }
#endif
    for (; i < count; ++i)
        if (const int32_t c = coverage[i]) covered(i, c);
}

}  // namespace

// One row of a plain grey glyph over [x0, x1) of the run (RGBI lanes) or of a 32-bit
// row (words). Pixels without coverage are left alone; a covered pixel over the memo's
// destination takes the memo's blend once every blend is made. A word is the lanes of a
// finished pixel, so blending it as lanes and storing its word again is the same as
// blending the lanes and writing them.
template <typename Pixel>
void GlyphBatch::compositePlainGreyRow(const GlyphBatchRecord& glyph, int32_t row, int32_t x0, int32_t x1,
                                       Pixel* run, PlainBlendMemo* memo, const RGBI& t) {
    if (row < glyph.topRow || row >= glyph.bottomRow) return;
    const int32_t imageRow = glyph.bottomRow - 1 - row;
    if (imageRow < 0 || imageRow >= glyph.height) return;
    const int32_t from = std::max(x0, glyph.x), to = std::min(x1, glyph.x + int32_t(glyph.width));
    if (from >= to) return;
    const uint8_t* coverage = glyph.pixels + size_t(imageRow) * glyph.width + (from - glyph.x);
    const uint8_t* imageEnd = glyph.pixels + size_t(glyph.height) * glyph.width;
    Pixel* pixels = run + (from - x0);
    if constexpr (std::is_same_v<Pixel, RGBI>) {
        forEachCovered(coverage, imageEnd, to - from, [&](int32_t at, int32_t c) {
            RGBI& pixel = pixels[at];
            if (memo && memo->complete && packedLanes(pixel) == memo->destination) {
                memo->misses = 0;
                pixel = memo->blended[c];
                return;
            }
            blendPlainPixel(memo, pixel, c, t);
        });
    } else {
        // The memo's words, read again after every blend that may change them.
        bool allKnown = memo && memo->complete && memo->wordsComplete;
        uint32_t destination = allKnown ? memo->destinationWord : 0;
        uint8_t* words = pixels->bytes;
        forEachCovered(coverage, imageEnd, to - from, [&](int32_t at, int32_t c) {
            uint32_t word;
            std::memcpy(&word, words + 4 * at, sizeof word);
            if (allKnown && word == destination) {
                memo->misses = 0;
                word = memo->blendedWords[c];
            } else {
                RGBI pixel = RGBI::fromWord(word);
                blendPlainPixel(memo, pixel, c, t);
                word = pixel.toWord();
                allKnown = memo && memo->complete && memo->wordsComplete;
                destination = allKnown ? memo->destinationWord : 0;
            }
            std::memcpy(words + 4 * at, &word, sizeof word);
        });
    }
}

void GlyphBatch::compositeGlyphRow(const GlyphBatchRecord& glyph, int32_t row, int32_t x0, int32_t x1,
                                   RGBI* run, bool opaqueTarget, bool subpixel) {
    if (row < glyph.topRow || row >= glyph.bottomRow) return;
    const int32_t imageRow = glyph.bottomRow - 1 - row;
    if (imageRow < 0 || imageRow >= glyph.height) return;
    const int32_t from = std::max(x0, glyph.x), to = std::min(x1, glyph.x + int32_t(glyph.width));
    if (!subpixel) {
        if (from >= to) return;
        const uint8_t* pixels = glyph.pixels + size_t(imageRow) * glyph.width;
        const RGBI t = premultipliedText(glyph.colour);
        for (int32_t x = from; x < to; ++x) {
            const uint8_t c = pixels[x - glyph.x];
            if (c == 0) continue;
            const uint8_t coverage[3] = {c, c, c};
            compositeCoverage(run[x - x0], t, coverage, glyph, opaqueTarget, false);
        }
        return;
    }
    const RGBI t = premultipliedText(glyph.colour);
    const uint8_t* words = glyph.pixels + size_t(imageRow) * glyph.width * 4;
    auto wordAt = [&](int32_t column) {
        uint32_t w = 0;
        if (column >= 0 && column < int32_t(glyph.width)) std::memcpy(&w, words + size_t(column) * 4, 4);
        return w;
    };
    const bool shifted = glyph.coverageMode != 0 && glyph.subpixelLayout != 0;
    const int32_t end = shifted ? std::min(x1, glyph.x + int32_t(glyph.width) + 1) : to;
    for (int32_t x = from; x < end; ++x) {
        const int32_t column = x - glyph.x;
        const uint32_t w = wordAt(column);
        if (!shifted && (w >> 24) != 0) {
            x += int32_t(w >> 24);  // n + 1 pixels without coverage
            continue;
        }
        auto lanes = [](uint32_t word, int lane) -> uint8_t {
            return word >> 24 ? 0 : uint8_t(word >> (16 - 8 * lane));
        };
        uint8_t coverage[3];
        if (!shifted) {
            coverage[0] = lanes(w, 0);
            coverage[1] = lanes(w, 1);
            coverage[2] = lanes(w, 2);
        } else {
            const uint32_t previous = wordAt(column - 1);
            if (glyph.subpixelLayout == 1) {
                coverage[0] = lanes(previous, 2);
                coverage[1] = lanes(w, 0);
                coverage[2] = lanes(w, 1);
            } else {
                coverage[0] = lanes(previous, 1);
                coverage[1] = lanes(previous, 2);
                coverage[2] = lanes(w, 0);
            }
        }
        if ((coverage[0] | coverage[1] | coverage[2]) == 0) continue;
        compositeCoverage(run[x - x0], t, coverage, glyph, opaqueTarget, true);
    }
}

// The spans of a row come left to right: the glyphs before the cursor ended before an
// earlier span began (a shifted sub-pixel glyph reaches one pixel past its image).
int32_t GlyphBatch::firstRowEntryFor(int32_t x0) {
    if (x0 < m_rowSpanX) m_rowCursor = 0;
    m_rowSpanX = x0;
    while (m_rowCursor < m_rowCount &&
           m_rows[m_rowCursor].glyph->x + int32_t(m_rows[m_rowCursor].glyph->width) + 1 <= x0)
        ++m_rowCursor;
    return m_rowCursor;
}

// The memo and the text lanes are looked up again only when the colour changes from
// one glyph to the next.
template <typename Pixel>
void GlyphBatch::compositeListedRow(int32_t x0, int32_t x1, Pixel* run, bool opaqueTarget, bool subpixel) {
    if (x0 > kGlyphBatchLastX || x1 <= x0 || !m_rows) return;
    PlainBlendMemo* memo = nullptr;
    bool memoFound = false, textFound = false;
    uint32_t colour = 0;
    RGBI t;
    // Kept apart from the members, which the pixel stores could otherwise change.
    const RowEntry* rows = m_rows;
    const int32_t rowCount = m_rowCount, row = m_currentRow;
    for (int32_t i = firstRowEntryFor(x0); i < rowCount && rows[i].key < x1; ++i) {
        const GlyphBatchRecord& glyph = *rows[i].glyph;
        if (subpixel || glyph.coverageMode != 0) {
            if constexpr (std::is_same_v<Pixel, RGBI>)
                compositeGlyphRow(glyph, row, x0, x1, run, opaqueTarget, subpixel);
            continue;
        }
        if (!memoFound) {
            memo = plainBlends();
            memoFound = true;
        }
        if (!textFound || glyph.colour != colour) {
            t = plainText(memo, glyph.colour);
            colour = glyph.colour;
            textFound = true;
        }
        compositePlainGreyRow(glyph, row, x0, x1, run, memo, t);
    }
}

void GlyphBatch::compositeRow(int32_t x0, int32_t x1, RGBI* run, bool opaqueTarget) {
    compositeListedRow(x0, x1, run, opaqueTarget, false);
}

void GlyphBatch::compositeSubpixelRow(int32_t x0, int32_t x1, RGBI* run, bool opaqueTarget) {
    compositeListedRow(x0, x1, run, opaqueTarget, true);
}

void GlyphBatch::compositeRowWords(int32_t x0, int32_t x1, uint8_t* words) {
    if (!plainGreyOnly()) return;
    compositeListedRow(x0, x1, reinterpret_cast<PixelWord*>(words), true, false);
}

GlyphBatch* GlyphBatch::cloneForThread(BlockAllocator& arena) const {
    void* memory = arena.allocateBytes(sizeof(GlyphBatch));
    if (!memory) return nullptr;
    return new (memory) GlyphBatch(ThreadCopyTag{}, shared(), arena);
}

}  // namespace render
