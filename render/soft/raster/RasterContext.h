#pragma once
// The scan-line rasterizer's state for one target surface. Coordinates handed in are
// target pixels times the anti-aliasing scale (1, 2, 4, 8 or 16): sub-pixel units, and
// rows of sub-pixel height are sub-rows. A paint goes
//   beginPaint -> resetEdges -> addShape / insertEdges ... -> flush (paint, then reset),
// and turns every collected edge into pixels of the canvas in paint order: a colour's
// order key holds its shape's layer number in the upper 16 bits, so later shapes lie
// on top, and only the layer counter of one collection orders keys.
//
// A large paint is split into bands of whole pixel rows: each background worker renders
// its band on its own context copy, with its own active edges, runs and fill clones,
// sharing only read-only state (edge buckets, prepared fills) and writing only its own
// rows; the main context renders the last band and waits for the others before it
// rewinds anything. No lock is taken inside the row loop.
//
// The scan keeps these, in the units of FixedPoint.h, and asserts them where they are
// made or relied on (in its inner loops with SCAN_LOOP_ASSERT, ScanLoopChecks.h):
// - An edge waits in the row bucket of its first sub-row, or in the first bucket when it
//   starts above the clip; it is active on the sub-rows [y1, yEnd) only, and leaves the
//   active edges on the row it endsBy; its record is then free for the next edge that
//   renderRows activates.
// - Whenever a sub-row is scanned its active edges are sorted by x, so their crossings
//   come left to right; activeEdgeCount counts them by edge class. Activation inserts an
//   edge between one at or left of its x and one right of it, so only stepping breaks
//   the order: a scanned row leaves needsSort set only when its stepping did, with
//   m_sortFrom at the first edge out of order and m_sortTo at the last, and when they
//   are few, each of them in m_steppedBack.
// - The active colours run in descending order key, the top layer first.
// - Above scale 1 the spans of each sub-row partition the clip row [xmin, xmax) in
//   ascending x, and so do the runs of a pixel row, their common refinement: none empty,
//   none with more than aaScale sub-rows or a stack deeper than RSpanStack::kMaxStack;
//   so a pixel's coverage stays within fullCoverage(aaScale) and its lane sums within
//   16 bits.
// - Two neighbouring spans of a sub-row, and at scale 1 two neighbouring painted spans
//   of a row, show different colours: where the edges at one x change nothing that
//   shows, no span ends, in whatever order they are crossed.
// Winding counts need not be back at 0 at the end of a row: an outline its content left
// open, an edge dropped when no active edge can be allocated, or a colour not prepared
// for the paint leaves one set. So every row starts by clearing the colours it entered.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/geom/MATRIX.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"
#include "base/jobs/BackgroundJobTargets.h"
#include "render/soft/raster/ActiveEdgeSort.h"
#include "render/soft/raster/FixedPoint.h"
#include "render/soft/raster/PixelTarget.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RGBI.h"

namespace Zunder {
class Telemetry;
}  // namespace Zunder

namespace render {

class Canvas;
class GradRampHashTable;
class RColor;
class RasterGlobals;
class RasterThreadSlots;
class BlockAllocator;
struct LayerGroupStack;

// The visible colours of one span of a sub-row, top first, ending with the first colour
// whose blendMode is 0, with the flags every run it reaches takes from it. A stack of
// plain solids composites to the same pixel everywhere, so that pixel is kept once
// computed.
struct RSpanStack {
    static constexpr int kMaxStack = 24;

    uint32_t firstColour;  // index into the row's stack colours
    uint8_t count;
    uint8_t nonSolid;
    uint8_t complex;
    uint8_t layered;
    uint8_t hasSample;
    RGBI sample;
};

// A span of one sub-row: it ends at x1 and begins where the span before it ended, the
// first at the clip's left edge, so a sub-row's spans partition the clip row.
struct RSubRowSpan {
    int32_t x1;
    uint32_t stack;  // index into the row's stacks
};

// One horizontal interval of the pixel row being resolved at scale s: the common
// refinement of the sub-rows' spans, with the stack of each sub-row over it. The stack
// pointers follow the header in the same record.
struct RRun {
    static constexpr int kMaxStack = RSpanStack::kMaxStack;

    RRun* next;
    int32_t x0, x1;
    int32_t subRows;
    uint8_t nonSolid;
    uint8_t differs;
    uint8_t complex;
    uint8_t layered;
    // Some sub-row recorded no colour at all, so the run does not cover its pixels.
    uint8_t hasGap;
    // `sum` holds the run's sample, the same at every pixel of a run of plain solids.
    uint8_t hasSum;
    RGBI sum;

    RSpanStack** stacks() { return reinterpret_cast<RSpanStack**>(this + 1); }
    bool endsWhereNextBegins() const { return !next || next->x0 == x1; }
    static size_t recordSize(int32_t aaScale) { return sizeof(RRun) + sizeof(RSpanStack*) * aaScale; }
};

class RasterContext : public PixelTarget, public Zunder::RowBandRenderJob {
public:
    static constexpr int32_t kEmptyCoordinate = 0x7ffffff;
    static constexpr int kMaxThreads = 15;
    static constexpr int kChunkPixels = 256;

    // `slots` gives the rendering threads and scan allocators; the thread contexts of a
    // paint share their main context's.
    RasterContext(RasterGlobals& globals, RasterThreadSlots& slots);
    ~RasterContext() override;
    RasterContext(const RasterContext&) = delete;
    RasterContext& operator=(const RasterContext&) = delete;

    // Binds a canvas and a clip (in pixels) for a new paint; a scale of 0 keeps the
    // current one.
    void beginPaint(Canvas* target, const Zunder::SRECT* clip, int32_t scale);
    void setDirtyRects(const Zunder::SRECT* rects, int count);
    bool intersectsDirtyRect(const Zunder::SRECT& rect) const;
    void resetEdges();
    void insertEdges(REdge* edges, bool resetCopies);
    bool addShape(REdge* edges, RColor* colours, uintptr_t clip, const LayerGroupStack* groups);
    void pushLayerId(LayerGroupStack& groups);
    void setBackground(uint32_t rgb, uint32_t flags, const Zunder::SRECT* eraseRects, int eraseCount);
    void addEraseRects(const Zunder::SRECT* rects, int count);
    void releaseBackgroundColours();
    void paint();
    void flush();
    bool tryLock();
    void unlock() { busy = 0; }
    void displayListChanged() {}

    void scalePoint(Zunder::SPOINT& point) const;
    void unscalePoint(Zunder::SPOINT& point) const;
    static void divideByScale(Zunder::SRECT& rect, int32_t scale);
    // The matrix followed by a scale of 1 / aaScale: float for content of SWF 8 and
    // later, else fixed (0x10000 / aaScale).
    void unscaleMatrix(const Zunder::MATRIX& in, Zunder::MATRIX& out) const;
    void unscaleMatrixInPlace(Zunder::MATRIX& matrix) const;
    static void scaleBy(Zunder::SRECT& rect, int32_t scale);

    // Called by the scan for every row it resolves or paints directly; public so that
    // the pixel writers can reach the row.
    void setRow(int32_t row);
    void paintStack(int32_t x0, int32_t x1, RColor* const* stack, int count);
    bool paintGlyphsOverPlain(int32_t x0, int32_t x1, RColor* const* stack, int count);
    int compositeGroups(RColor* const* stack, int count, int32_t x0, int32_t x1, RGBI* buffer, int level);

    bool isEdgeInBucket(const REdge* edge) const;
    void renderRowBand() override;
    bool isMainContext() const { return threadIndex < 0; }
    // A band's context: the context that shares its rows out, whose colours it copies.
    RasterContext* mainContext = nullptr;
    // The session that hears a span for every paint, or none.
    Zunder::Telemetry* telemetry = nullptr;
    // Held by the main context while it paints a colour of a layer group with the group's
    // mode set on it for the run, and by a band's thread while it copies a colour of the
    // main context, so the copy takes the colour as it rests.
    std::recursive_mutex colourCopyLock;
    BlockAllocator* temporaryArena() const { return tempAllocator; }

    // State, in the order the scan uses it.
    RColor* activeColourHead = nullptr;
    RColor* activeColourTail = nullptr;
    uint8_t needsSort = 0;
    RActiveEdge* activeEdges = nullptr;
    REdge** rowBuckets = nullptr;
    int32_t bucketCapacity = 0;
    int32_t rowCount = 0;
    int32_t currentRow = 0;
    int32_t edgeTop = 2147483647, edgeBottom = 0, edgeLeft = 2147483647, edgeRight = 0;
    RRun* runList = nullptr;
    uint8_t floatEdges = 0;
    uint32_t qualityFlags = 0;
    // What bitmap fills may do: kSmoothBitmaps lets a fill that asks for smoothing smooth,
    // kAreaSampleBitmaps lets a smoothed fill drawn smaller than its bitmap average areas.
    static constexpr uint32_t kSmoothBitmaps = 1, kAreaSampleBitmaps = 4;
    uint32_t bitmapFlags = 0;
    uint8_t settingsValid = 1;
    uint32_t layerCounter = 0;
    uint8_t hasEdges = 0;
    uint8_t isEmpty = 1;
    uint8_t gpuUpload = 0;
    BlockAllocator* runAllocator = nullptr;
    BlockAllocator* activeEdgeAllocator = nullptr;
    BlockAllocator* tempAllocator = nullptr;
    Canvas* canvas = nullptr;
    void* canvasParam = nullptr;
    Zunder::SRECT clipRect{kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate};
    Zunder::SRECT targetRect{kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate};
    uint32_t dirtyRectCount = 0;
    Zunder::SRECT dirtyRects[3] = {};
    int32_t lastSpanX = 0;
    // The effective SWF version of the content, set by the owner before beginPaint.
    int32_t effectiveSwfVersion = 30;
    // The owner's shared gradient ramps; gradient fills cannot be prepared without them.
    GradRampHashTable* gradientRamps = nullptr;
    int32_t maxStackDepth = 24;
    uint8_t bottomUp = 0;
    void* canvasExtra = nullptr;
    uint64_t canvasKind = 0;
    uint32_t paintCount = 0;
    uint64_t clearFirst = 0;
    // Set while a frame nobody takes goes through its paint: what is collected is
    // dropped at each flush, and a blit into the paint writes nothing.
    uint8_t dropsPixels = 0;
    void* uploadParam = nullptr;
    RasterContext* threadContexts[kMaxThreads] = {};
    uint8_t busy = 0;
    RColor* backgroundColour = nullptr;
    REdge backgroundEdges[2];
    RColor* eraseColour = nullptr;
    REdge* eraseEdges = nullptr;
    uint32_t activeEdgeCount[3] = {};
    uint32_t fastPathShift = 0;
    int32_t bandTop = 0, bandStart = 0, bandEnd = 0;

private:
    void copyForThread(const RasterContext& main);
    void renderRows(int32_t first, int32_t start, int32_t end);
    void activateEdges(int32_t cutoff);
    void setUpActiveEdge(RActiveEdge& active, const REdge& edge, int32_t row);
    uint8_t classifyEdge(const REdge& edge, const RColor* colour1) const;
    void sortActiveEdges();
    void stepEdge(RActiveEdge& active, int32_t nextRow);
    void removeActiveEdge(RActiveEdge* active);
    // Unlinks and keeps for reuse, leaving the edge order and the sort bounds as they are.
    void retireActiveEdge(RActiveEdge* active);
    void scanRow();
    // Crosses and steps the active edges of the sub-row. A sum shift k above 0: its spans
    // go into its sums alone (m_spansOnlySummed) at scale 2^k, so the top active colour is
    // all that shows, and a crossing that changes the top adds the change to `sums` where
    // it falls.
    struct SumTarget;
    // Inlined into scanRow for the kept spans; the summed scans are called by their shift.
    template <int kSumShift, int kOrderWanted>
    [[gnu::always_inline]] inline void crossAndStepEdges();
    bool orderWantedNext() const;
    void scanAlignedRow(bool haveEdges, int32_t nextRow);
    template <int kSumShift>
    void crossEdge(RActiveEdge& active, int32_t x, const SumTarget& sums);
    template <int kSumShift>
    void enterColour(RColor* colour, int32_t x, const SumTarget& sums);
    template <int kSumShift>
    void leaveColour(RColor* colour, int32_t x, const SumTarget& sums);
    template <int kSumShift>
    void toggleColour(RColor* colour, int32_t x, const SumTarget& sums);
    void insertActiveColour(RColor* colour, int32_t x);
    // Unlinks `colour`, linked between `previous` and `following`.
    void unlinkActiveColour(RColor* colour, RColor* previous, RColor* following);
    template <bool kSummed>
    void linkActiveColour(RColor* colour, int32_t x);
    void clearActiveColours();
    bool opaqueColourBefore(const RColor* stop) const;
    RColor* firstOpaqueFrom(RColor* colour) const;
    void flushSpan(int32_t x);
    void flushKeptSpan(int32_t x);
    void flushStackSpan(int32_t from, int32_t x);
    bool showsOnlyPlainSolids() const;
    // [x0, x1) is a non-empty interval of the clip row.
    bool liesInClipRow(int32_t x0, int32_t x1) const {
        return clipRect.xmin <= x0 && x0 < x1 && x1 <= clipRect.xmax;
    }
    int gatherStack(RColor** stack, int capacity) const;
    void paintSpanAtScaleOne(int32_t x0, int32_t x1, RColor** stack, int count);
    // Paints the span held back at scale one, if any.
    void paintHeldSpan();
    // Whether the span shows exactly these colours. A span that would show what the span
    // before it shows extends that one instead, so the spans of a sub-row end only where
    // what shows changes, whatever order the edges at one x are crossed in: the order of
    // edges at equal x follows how the scan reached the row (sorted from the rows above,
    // or placed at once where a band of rows begins), and a span's start decides where its
    // fill begins stepping.
    bool spanShows(const RSubRowSpan& span, RColor* const* stack, int count) const;
    void recordSpan(int32_t x0, int32_t x1, RColor** stack, int count);
    void recordDeferredSpan(int32_t x0, int32_t x1, RColor* colour);
    void startRunList();
    uint32_t keepStack(int32_t x0, RColor* const* stack, int count);
    uint32_t keepNewStack(int32_t x0, RColor* const* stack, int count);
    bool sameColours(const RSpanStack& a, const RSpanStack& b) const;
    void buildRuns();
    template <int k>
    void resolveRow();
    static bool isPlainStack(RColor* const* stack, int count);
    template <int k>
    void resolvePlainRow();
    RColor* const* coloursOf(const RSpanStack& stack) const {
        return m_stackColours.data() + stack.firstColour;
    }
    RGBI sampleRun(RRun* run, int32_t pixel);
    RGBI sampleStack(RSpanStack& stack, int32_t pixel);
    void retireEdgesEndingBy(int32_t row);
    void releaseEraseEdges();
    void composeStack(int32_t x0, int32_t x1, RColor* const* stack, int count, RGBI* buffer);

    // The context whose colours were prepared: this one, or the main context of a
    // rendering thread's copy.
    RasterContext* m_main = this;
    RasterGlobals* m_globals;
    RasterThreadSlots* m_slots;
    bool m_resourceLimitHit = false;
    // The pixel row being built above scale 1: each scanned sub-row's spans, and the
    // stacks they show with their colours. Kept from row to row so that they stop
    // allocating once grown.
    int32_t m_subRowsScanned = 0;
    // The active edges in list order as the last scanned row left them, each with the
    // largest x up to it, so that activation finds where an edge goes without walking the
    // list; kNoEdgeOrder once the list has changed since.
    struct EdgeInOrder {
        int32_t maxX;
        RActiveEdge* edge;
    };
    static constexpr size_t kNoEdgeOrder = ~size_t(0);
    std::vector<EdgeInOrder> m_edgeOrder;
    size_t m_edgesInOrder = kNoEdgeOrder;
    // The records of edges that left the active edges during this renderRows, for reuse
    // (linked through `next`); the allocator only takes them back when it is rewound.
    RActiveEdge* m_retiredEdges = nullptr;
    // Where the pending sort starts, the edges before it being in order; null for the
    // whole list. It ends at m_sortTo, the last edge left of one before it: every edge
    // after that lies at or right of all before it. Null for the list's end.
    RActiveEdge* m_sortFrom = nullptr;
    RActiveEdge* m_sortTo = nullptr;
    // The edges the last scan stepped left of one before it, in list order, when they are
    // few and no sort was pending: the sort then moves back only these. Edges wait for the
    // next row only when the scan left them its order, and with it activation places every
    // edge at or right of all before it, so these stay the only ones out of order; a
    // removal drops the record. kNoSteppedBack when the sort must walk the bounds above,
    // and above kSteppedBackRecord when they were too many to record (the last slot is
    // overwritten).
    static constexpr uint32_t kNoSteppedBack = ~uint32_t(0);
    uint32_t m_steppedBackCount = kNoSteppedBack;
    RActiveEdge* m_steppedBack[kSteppedBackRecord + 1];
    // The first opaque colour of the active colour list: with none, every change is
    // visible, and a change below it is hidden.
    RColor* m_firstOpaque = nullptr;
    size_t m_aboveCursor = 0;
    // The stacks kept for the row numbered m_rowGeneration, by their colours: a slot
    // holds the last stack kept there, named by its top colour.
    struct KeptStackSlot {
        RColor* top;
        uint32_t row;
        uint32_t index;
    };
    static constexpr size_t kKeptStackSlots = 256;
    uint32_t m_rowGeneration = 0;
    KeptStackSlot m_keptStacks[kKeptStackSlots] = {};
    // At scale one a span is painted once the next one shows other colours or the row
    // ends, so that, as above it, spans end only where what shows changes: the held span
    // [m_heldFrom, m_heldTo) shows the m_heldCount colours of m_scaleOneStacks[m_heldStack]
    // (none held while m_heldCount is negative), and the other stack takes the next span's.
    RColor* m_scaleOneStacks[2][256];
    int m_heldStack = 0;
    int m_heldCount = -1;
    int32_t m_heldFrom = 0, m_heldTo = 0;
    std::vector<RSubRowSpan> m_subRowSpans[kMaxAntialiasScale];
    std::vector<RSpanStack> m_spanStacks;
    std::vector<RColor*> m_stackColours;
    // In a plain row a span showing one opaque plain solid keeps no stack while the row
    // stays plain: its `stack` is kDeferredStack with the colour's index here, and the
    // stack is kept only if the row turns out not plain (keepDeferredStacks).
    static constexpr uint32_t kDeferredStack = 0x80000000u;
    std::vector<RColor*> m_deferredColours;
    void keepDeferredStacks();
    // Every stack of the row is plain (isPlainStack), the target 32-bit and the row's
    // samples summed without linear light: its spans are summed into m_pixelSums as they
    // are recorded.
    bool m_rowIsPlain = false;
    // Set at each paint: every colour its edges show is a plain opaque solid.
    bool m_onlyPlainSolids = false;
    // Every colour of the bucketed edges, noted by insertion once for each run of edges
    // that share it, and looked at only when the paint begins.
    std::vector<const RColor*> m_bucketedColours;
    // The row's spans go into its sums alone: it is plain, and the paint is of solids only.
    bool m_spansOnlySummed = false;
    // A plain row's pixel sums as differences: each pixel's samples sum to the entries
    // from the row's first pixel through its own, the four lanes packed 16 bits apart. A
    // change of the value at a sample goes to its pixel for the columns from it on and to
    // the next pixel for those left of it, so two entries past the last pixel are kept.
    // Packing is additive, so the sums are exact wherever the true lanes lie within 16
    // bits, as every pixel's do (see FixedPoint.h). Zero between rows.
    std::vector<uint64_t> m_pixelSums;
    // The sums of a summed sub-row as its scan reads them, kept out of the context so that
    // the crossings' writes to colours cannot make them read again.
    struct SumTarget {
        uint64_t* sums;
        uint64_t* touched;
        int32_t firstPixel;
        int32_t pixels;
    };
    // Adds `change` to the sub-row's value from x on.
    template <int kSumShift>
    static void addChangeToPixelSums(const SumTarget& target, int32_t x, uint64_t change);
    std::vector<uint64_t> m_pixelsTouched;           // a bit for each pixel a change was added at
    int32_t m_sumsFirstPixel = 0, m_sumsPixels = 0;  // the clip row's pixels the sums cover
    int32_t m_sumsShift = 0;
    uint64_t m_spanValueBefore = 0;  // what the sub-row's last recorded span showed, packed
    void addSpanToPixelSums(int32_t x0, uint64_t value);
    void dropPixelSums();

public:
    bool resourceLimitHit() const { return m_resourceLimitHit; }
};

}  // namespace render
