/*
 * Binds a canvas and clip to the rasterizer, keeps the per-row buckets of collected edges, and
 * renders those edges into pixels on one thread or in bands on several. beginPaint has to come
 * before resetEdges, because it computes the row count that sizes the buckets. flush then paints
 * what was collected and resets for the next collection. paint fixes everything the bands share
 * (reader, writer, bounds, flags) before it copies the context to each worker, and renderRows
 * walks the sub-rows of one band. Rectangles mark emptiness with kEmptyCoordinate, which the
 * scaling helpers must leave untouched.
 */
#include "render/soft/raster/RasterContext.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/jobs/BackgroundThread.h"
#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/SystemAlloc.h"
#include "base/platform/PlatformProcessor.h"
#include "base/telemetry/TelemetrySpan.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/BlockAllocator.h"
#include "render/soft/raster/FixedPoint.h"
#include "render/soft/raster/PixelOutput.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"

namespace render {

using Zunder::SRECT;

namespace {

// Emptiness is the marker in xmin, not a lack of area: a rectangle with xmin equal to xmax counts
// as non-empty here.
bool isEmptyRect(const SRECT& rect) {
    return rect.xmin == RasterContext::kEmptyCoordinate;
}

void setEmptyRect(SRECT& rect) {
    rect.xmin = rect.xmax = rect.ymin = rect.ymax = RasterContext::kEmptyCoordinate;
}

// Rectangles that merely touch are not marked empty: x ranges 0..100 and 100..200 give xmin = xmax
// = 100, a rectangle without width. An empty input on either side makes the result empty.
void intersectRect(SRECT& rect, const SRECT& clip) {
    if (isEmptyRect(rect) || isEmptyRect(clip)) {
        setEmptyRect(rect);
        return;
    }
    SRECT out{std::max(rect.xmin, clip.xmin), std::min(rect.xmax, clip.xmax), std::max(rect.ymin, clip.ymin),
              std::min(rect.ymax, clip.ymax)};
    if (out.xmin > out.xmax || out.ymin > out.ymax) setEmptyRect(out);
    rect = out;
}

// The reader of a paint that does not compose onto the target: opaque white.
void readRunOpaqueWhite(PixelTarget&, int32_t xStart, int32_t xEnd, RGBI* run) {
    // Writes xEnd - xStart pixels, so the run must have room for that many; the target itself is
    // not read.
    for (int32_t x = xStart; x < xEnd; ++x) *run++ = RGBI{255, 255, 255, 255};
}

}  // namespace

RasterContext::RasterContext(RasterGlobals& rasterGlobals, RasterThreadSlots& slots)
    : m_globals(&rasterGlobals), m_slots(&slots) {
    globals = m_globals;
    const uint32_t processors = Zunder::platformProcessorCount();
    // The tables live in the shared globals, so contexts made later, including the band contexts
    // paint creates, find them built.
    if (!m_globals->tablesBuilt()) m_globals->buildTables(processors);
    // Every construction takes the processor count again, as tests change it.
    m_globals->renderThreadCount =
        std::min<uint32_t>(std::max<uint32_t>(processors, 1), RasterGlobals::kMaxRenderThreads);
    backgroundColour = new RColor();
    // The two edges stay linked as a pair and share one colour: under the even-odd rule one
    // crossing opens the background and the other closes it.
    backgroundEdges[0].fillRule = REdge::kEvenOdd;
    backgroundEdges[0].next = &backgroundEdges[1];
    backgroundEdges[0].colour1 = backgroundColour;
    backgroundEdges[1].fillRule = REdge::kEvenOdd;
    backgroundEdges[1].next = nullptr;
    backgroundEdges[1].colour1 = backgroundColour;
}

// Band contexts hold a borrowed pointer to this context's row buckets, so it is cleared before
// each is deleted and the array is freed once, by the main context. Their own background and erase
// colours go with them.
RasterContext::~RasterContext() {
    for (RasterContext*& thread : threadContexts) {
        if (!thread) continue;
        thread->rowBuckets = nullptr;
        delete thread;
        thread = nullptr;
    }
    if (isMainContext()) Zunder::systemFree(rowBuckets);
    releaseEraseEdges();
    delete eraseColour;
    delete backgroundColour;
}

void RasterContext::beginPaint(Canvas* target, const SRECT* clip, int32_t scale) {
    swfVersion = effectiveSwfVersion;
    // Version 7 gives a depth of 12 and version 8 gives 24. The larger value must not exceed
    // RRun::kMaxStack, which paint asserts.
    maxStackDepth = swfVersion > 7 ? 24 : 12;
    if (scale != 0) aaScale = scale;
    canvas = target;
    if (target) {
        canvasParam = target->bindParam();
        bottomUp = target->isBottomUp();
        height = target->height.get();
        canvasKind = target->bindInfo();
        pixelFormat = int32_t(target->kind.get());
        // A canvas with a GPU surface leaves pixelBase null, which makes paint return at once and
        // flush skip its clear.
        if (!target->getGPUSurface()) {
            pixelBase = target->getBaseAddress();
            rowBytes = target->getRowBytes();
            canvasExtra = target->getAuxPixels();
        } else {
            pixelBase = nullptr;
            rowBytes = 0;
            canvasExtra = nullptr;
        }
        writeRun = m_globals->writerFor(pixelFormat);
        readRun = m_globals->readerFor(pixelFormat);
        const int32_t width = target->width.get();
        // The upper bounds are exclusive: a canvas 100 pixels wide gives xmin 0 and xmax 100.
        targetRect = SRECT{std::min(0, width), std::max(0, width), std::min(0, height), std::max(0, height)};
    } else {
        canvasParam = nullptr;
        bottomUp = 0;
        height = 0;
        canvasKind = 0;
        pixelFormat = 0;
        writeRun = nullptr;
        readRun = nullptr;
        pixelBase = nullptr;
        rowBytes = 0;
        canvasExtra = nullptr;
        setEmptyRect(targetRect);
    }
    // The clip is in pixels, so it is intersected before the result is scaled. At scale 4 a target
    // of 0..100 becomes a clipRect of 0..400, and its bounds are multiples of the scale, which
    // paint relies on for whole pixel rows.
    if (clip) intersectRect(targetRect, *clip);
    clipRect = targetRect;
    scaleBy(clipRect, aaScale);
    // Until setDirtyRects narrows it, the whole clip counts as dirty.
    dirtyRectCount = 1;
    dirtyRects[0] = clipRect;
    // One bucket more than the half-open height: 0..400 gives 401 rows. resetEdges allocates by
    // this number and renderRows caps its bucket index with it.
    rowCount = isEmptyRect(clipRect) ? 0 : std::max(clipRect.ymax - clipRect.ymin + 1, 0);
}

// Takes pixels and stores sub-pixel units, so it must follow beginPaint, which sets the scale and
// overwrites the list. With a count of 0 or less nothing is dirty and intersectsDirtyRect returns
// false.
void RasterContext::setDirtyRects(const SRECT* rects, int count) {
    dirtyRectCount = uint32_t(std::clamp(count, 0, 3));
    for (uint32_t i = 0; i < dirtyRectCount; ++i) {
        dirtyRects[i] = rects[i];
        scaleBy(dirtyRects[i], aaScale);
    }
}

// Expects sub-pixel units like the stored rectangles. The comparisons are inclusive, so a
// rectangle ending at 100 meets a dirty one starting at 100.
bool RasterContext::intersectsDirtyRect(const SRECT& rect) const {
    if (isEmptyRect(rect)) return false;
    for (uint32_t i = 0; i < dirtyRectCount; ++i) {
        const SRECT& dirty = dirtyRects[i];
        if (isEmptyRect(dirty)) continue;
        if (rect.xmin <= dirty.xmax && dirty.xmin <= rect.xmax && rect.ymin <= dirty.ymax &&
            dirty.ymin <= rect.ymax)
            return true;
    }
    return false;
}

void RasterContext::resetEdges() {
    m_bucketedColours.clear();
    // The array grows but does not shrink, and the old contents need no copying because every
    // bucket is cleared below.
    if (bucketCapacity < rowCount) {
        auto* grown = static_cast<REdge**>(
            Zunder::systemAlloc(sizeof(REdge*) * size_t(rowCount), Zunder::kSystemAllocMayFail));
        if (grown) {
            Zunder::systemFree(rowBuckets);
            rowBuckets = grown;
            bucketCapacity = rowCount;
        } else {
            // The old array is too short for this clip, so it goes as well. paint returns on null
            // buckets, and the capacity of 0 makes the next reset try the allocation again.
            bucketCapacity = 0;
            Zunder::systemFree(rowBuckets);
            rowBuckets = nullptr;
            return;
        }
    }
    if (rowBuckets) std::memset(rowBuckets, 0, sizeof(REdge*) * size_t(bucketCapacity));
    activeEdges = nullptr;
    activeColourHead = activeColourTail = nullptr;
    // With nothing collected, top lies far below bottom, so paint computes an empty row range and
    // returns.
    edgeTop = 2147483647;
    edgeBottom = 0;
    edgeLeft = 2147483647;
    edgeRight = 0;
    hasEdges = 0;
    layerCounter = 0;
    isEmpty = 1;
    uploadParam = nullptr;
    activeEdgeCount[0] = activeEdgeCount[1] = activeEdgeCount[2] = 0;
    fastPathShift = 0;
}

void RasterContext::flush() {
    // The clear happens at the first flush alone, before paintCount rises, so later flushes keep
    // what was painted. An empty targetRect has ymin equal to ymax and clears no row.
    if (clearFirst && paintCount == 0 && pixelBase && !dropsPixels) {
        for (int32_t row = targetRect.ymin; row < targetRect.ymax; ++row) {
            setRow(row);
            const int bytes = pixelFormat == kPixelFormat15 ? 2 : 4;
            // Bounds are pixels, turned into bytes: xmin 10 and xmax 30 at 4 bytes clear 80 bytes
            // from byte 40 of the row.
            std::memset(rowPointer + size_t(targetRect.xmin) * bytes, 0,
                        size_t(targetRect.xmax - targetRect.xmin) * bytes);
        }
    }
    ++paintCount;
    if (hasEdges) {
        if (!isEmpty && !dropsPixels) paint();
        resetEdges();
        // From now on the target has content to compose onto, so the next paint reads it back
        // instead of assuming opaque white.
        readBackTarget = 1;
    }
}

// Does not wait: a nested caller gets false, and a caller that gets true must call unlock.
bool RasterContext::tryLock() {
    if (busy) return false;
    busy = 1;
    return true;
}

void RasterContext::scalePoint(Zunder::SPOINT& point) const {
    point.x *= aaScale;
    point.y *= aaScale;
}

// The shift rounds down rather than toward zero: at scale 4, 7 becomes 1 and -1 stays -1, where a
// division would give 0.
void RasterContext::unscalePoint(Zunder::SPOINT& point) const {
    const int32_t shift = subPixelShift(aaScale);
    point.x >>= shift;
    point.y >>= shift;
}

void RasterContext::divideByScale(SRECT& rect, int32_t scale) {
    // Shifting the empty marker would turn it into an ordinary coordinate that isEmptyRect no
    // longer recognises.
    if (isEmptyRect(rect)) return;
    const int32_t shift = subPixelShift(scale);
    rect.xmin >>= shift;
    rect.xmax >>= shift;
    rect.ymin >>= shift;
    rect.ymax >>= shift;
}

void RasterContext::scaleBy(SRECT& rect, int32_t scale) {
    if (isEmptyRect(rect)) return;
    rect.xmin *= scale;
    rect.xmax *= scale;
    rect.ymin *= scale;
    rect.ymax *= scale;
}

void RasterContext::unscaleMatrix(const Zunder::MATRIX& in, Zunder::MATRIX& out) const {
    if (aaScale == 1) {
        out = in;
        return;
    }
    Zunder::MATRIX scale;
    if (effectiveSwfVersion >= 8) {
        scale.setFloatScale(1.0f / float(aaScale), 1.0f / float(aaScale));
    } else {
        // Scales are powers of two, so the fixed quotient is exact: 0x10000 / 4 is 0x4000.
        scale.setFixedScale(Zunder::kFixedOne / aaScale, Zunder::kFixedOne / aaScale);
    }
    // The copy lets `in` and `out` be the same matrix.
    Zunder::MATRIX copy = in;
    Zunder::MATRIX::concat(copy, scale, out);
}

void RasterContext::unscaleMatrixInPlace(Zunder::MATRIX& matrix) const {
    const Zunder::MATRIX in = matrix;
    unscaleMatrix(in, matrix);
}

void RasterContext::setRow(int32_t row) {
    pixelRow = row;
    // `row` counts whole pixel rows from the top. In a bottom-up canvas of height 100, row 0 is
    // stored at index 99. The product is widened first so that a large surface cannot overflow 32
    // bits.
    rowPointer = pixelBase + ptrdiff_t(rowBytes) * (bottomUp ? height - 1 - row : row);
}

// Band contexts are reused from paint to paint, so a setting the scan depends on must be copied
// here or a band keeps the value of an earlier paint. The band limits and allocators are set by
// paint instead.
void RasterContext::copyForThread(const RasterContext& main) {
    m_main = const_cast<RasterContext*>(&main);
    aaScale = main.aaScale;
    qualityFlags = main.qualityFlags;
    bitmapFlags = main.bitmapFlags;
    settingsValid = main.settingsValid;
    linearLightAA = main.linearLightAA;
    ditherEnabled = main.ditherEnabled;
    xOffset = main.xOffset;
    explicitPixelEnd = main.explicitPixelEnd;
    layerCounter = main.layerCounter;
    m_onlyPlainSolids = main.m_onlyPlainSolids;
    m_spansOnlySummed = false;
    readBackTarget = main.readBackTarget;
    hasEdges = main.hasEdges;
    isEmpty = main.isEmpty;
    gpuUpload = main.gpuUpload;
    canvas = main.canvas;
    canvasParam = canvas ? canvas->bindParam() : nullptr;
    clipRect = main.clipRect;
    targetRect = main.targetRect;
    // Borrowed, not owned: the bands read the same buckets, and the destructor clears this
    // pointer.
    rowBuckets = main.rowBuckets;
    bucketCapacity = main.bucketCapacity;
    rowCount = main.rowCount;
    swfVersion = main.swfVersion;
    effectiveSwfVersion = main.effectiveSwfVersion;
    maxStackDepth = main.maxStackDepth;
    bottomUp = main.bottomUp;
    pixelBase = main.pixelBase;
    rowBytes = main.rowBytes;
    pixelFormat = main.pixelFormat;
    height = main.height;
    canvasKind = main.canvasKind;
    hasGroups = main.hasGroups;
    writeRun = main.writeRun;
    readRun = main.readRun;
    floatEdges = main.floatEdges;
    busy = main.busy;
    // Each band builds its own active lists from the shared buckets, so it starts with none.
    activeColourHead = activeColourTail = nullptr;
    activeEdges = nullptr;
    activeEdgeCount[0] = activeEdgeCount[1] = activeEdgeCount[2] = 0;
    fastPathShift = 0;
}

void RasterContext::renderRowBand() {
    renderRows(bandTop, bandStart, bandEnd);
}

// Splits the rows among the background workers when the area is large: each worker
// gets a band of whole pixel rows, the main context the last band, and nothing is
// rewound before every worker has finished.
void RasterContext::paint() {
    if (!pixelBase) return;
    Zunder::TelemetrySpan span(telemetry, ".rend.paintbits");
    RasterThreadSlots::SlotAllocators& slot = m_slots->allocatorsFor(0, aaScale);
    runAllocator = slot.runs.get();
    activeEdgeAllocator = slot.activeEdges.get();
    tempAllocator = slot.temporary.get();
    if (canvas) canvas->willPaint();
    readRun = readBackTarget ? m_globals->readerFor(pixelFormat) : readRunOpaqueWhite;
    if (!writeRun || !readRun) return;
    // This and the two flags below are settled before copyForThread runs, so all bands see the
    // same values.
    floatEdges = effectiveSwfVersion > 12;
    m_onlyPlainSolids = showsOnlyPlainSolids();
    m_spansOnlySummed = false;

    const int32_t s = aaScale;
    assert(isAntialiasScale(s) && "a run records at most kMaxAntialiasScale sub-rows");
    assert(maxStackDepth <= RRun::kMaxStack && "a run's stacks hold kMaxStack colours");
    // Rounds outward to whole pixel rows and columns; the double remainder keeps negative values
    // right. At scale 4, a top of -3 has remainder 1 and becomes -4, while a bottom of 10 becomes
    // 12 and one of 12 stays.
    const int32_t top = std::max(clipRect.ymin, edgeTop - (((edgeTop % s) + s) % s));
    const int32_t bottom = std::min(clipRect.ymax, edgeBottom + ((s - ((edgeBottom % s) + s) % s) % s));
    const int32_t left = std::max(clipRect.xmin, edgeLeft - (((edgeLeft % s) + s) % s));
    const int32_t right = std::min(clipRect.xmax, edgeRight + ((s - ((edgeRight % s) + s) % s) % s));
    if (bottom <= top || !rowBuckets) return;

    Zunder::BackgroundThread* workers[kMaxThreads] = {};
    int32_t workerCount = 0;
    const int64_t processors = m_globals->renderThreadCount;
    // Threads must pay for themselves: at least 8 sub-rows for each render thread and more than
    // 5000 pixels. An area of 100 by 50 pixels is exactly 5000 and stays on this thread.
    if (m_slots->threads() && (bottom - top) >= 8 * processors &&
        int64_t((bottom - top) / s) * int64_t(std::max(right - left, 0) / s) > 5000) {
        workerCount = m_slots->threads()->acquireThreads(kMaxThreads, workers, false);
    }
    // Dividing by s first and multiplying afterwards keeps each band a multiple of s, so no two
    // threads write one pixel row. With 412 sub-rows, scale 4 and 3 workers, a band is 412 / 16 =
    // 25 pixel rows, or 100 sub-rows, and the main context takes the remaining 112.
    int32_t band = workerCount ? ((bottom - top) / (s * (workerCount + 1))) * s : 0;
    for (int32_t t = 0; t < workerCount; ++t) {
        RasterContext*& thread = threadContexts[t];
        if (!thread) {
            thread = new RasterContext(*m_globals, *m_slots);
            // The index, 0 or more, is what makes isMainContext false, so this context will not
            // free the shared buckets.
            thread->threadIndex = t;
        }
        thread->mainContext = this;
        thread->copyForThread(*this);
        thread->bandTop = top;
        thread->bandStart = top + t * band;
        thread->bandEnd = thread->bandStart + band;
        // Slot 0 belongs to the main context, so worker t uses slot t + 1.
        RasterThreadSlots::SlotAllocators& threadSlot = m_slots->allocatorsFor(t + 1, aaScale);
        thread->runAllocator = threadSlot.runs.get();
        thread->activeEdgeAllocator = threadSlot.activeEdges.get();
        thread->tempAllocator = threadSlot.temporary.get();
        // The worker may begin immediately, so everything it reads from its context has to be set
        // above this call.
        workers[t]->startJob(Zunder::kBackgroundJobRenderRows,
                             static_cast<Zunder::RowBandRenderJob*>(thread));
    }
    renderRows(top, top + workerCount * band, bottom);
    for (int32_t t = 0; t < workerCount; ++t) workers[t]->waitForJob();
    for (int32_t t = 0; t < workerCount; ++t) {
        RasterContext& thread = *threadContexts[t];
        thread.runAllocator->rewind();
        thread.activeEdgeAllocator->rewind();
        thread.tempAllocator->rewind();
        // Read after the wait, when the worker no longer writes it; one band reaching the limit
        // marks the whole context.
        if (thread.m_resourceLimitHit) m_resourceLimitHit = true;
    }
    runAllocator->rewind();
    activeEdgeAllocator->rewind();
    tempAllocator->rewind();
}

// Renders the sub-rows [start, end): first activates, at row `start`, the edges that
// began in rows [first, start) and still reach it, so a band below the first sees the
// shapes that cross into it.
void RasterContext::renderRows(int32_t first, int32_t start, int32_t end) {
    // Records left from an earlier paint were handed back when its allocator was rewound, so none
    // may be reused. The sort state restarts as well: a pending sort without bounds covers the
    // whole list.
    m_retiredEdges = nullptr;
    needsSort = 1;
    m_edgesInOrder = kNoEdgeOrder;
    m_sortFrom = m_sortTo = nullptr;
    m_steppedBackCount = kNoSteppedBack;
    for (currentRow = first; currentRow < start; ++currentRow) activateEdges(start);
    currentRow = start;
    if (aaScale == 1) {
        for (; currentRow < end; ++currentRow) {
            activateEdges(currentRow);
            sortActiveEdges();
            scanRow();
        }
    } else {
        const int32_t s = aaScale;
        while (currentRow < end) {
            activateEdges(currentRow);
            // With no anti-aliased edge active, the sub-rows of a pixel row look alike until a new
            // edge starts, so whole pixel rows can be painted in one scan each.
            if (s <= 4 && activeEdgeCount[RActiveEdge::kAntialiasedEdge] == 0) {
                // Finds the next row where an edge begins, the index capped to the last bucket.
                // From row 8 at scale 4, an edge beginning at 19 rounds down to 16, so rows 8 to
                // 15 go directly; one beginning at 10 rounds to 8, and the row is scanned by
                // sub-rows.
                int32_t next = currentRow + 1;
                while (next < end && !rowBuckets[std::min(next - clipRect.ymin, rowCount - 1)]) ++next;
                next &= ~(s - 1);
                if (next > currentRow) {
                    sortActiveEdges();
                    fastPathShift = uint32_t(subPixelShift(s));
                    // Scans at scale 1 while currentRow still counts sub-rows; fastPathShift
                    // carries the difference. Both must be restored before the loop goes on, since
                    // it steps by the real scale.
                    aaScale = 1;
                    if (activeEdgeCount[RActiveEdge::kAlignedEdge] > 0) {
                        for (; currentRow < next; currentRow += s) scanAlignedRow(true, currentRow + s);
                    } else {
                        // No aligned edge is active either, so the rows need no scan, but edges
                        // ending in them must still leave the active list before the jump.
                        retireEdgesEndingBy(next);
                        currentRow = next;
                    }
                    aaScale = s;
                    fastPathShift = 0;
                    continue;
                }
            }
            const int32_t rowStart = currentRow;
            for (int32_t subRow = 0; subRow < s && currentRow < end; ++subRow) {
                // The first sub-row's bucket was already activated at the top of the loop; doing
                // it again would take its edges twice.
                if (subRow > 0) activateEdges(currentRow);
                sortActiveEdges();
                scanRow();
                ++currentRow;
            }
            const int32_t finished = currentRow;
            // The resolve step works on the pixel row's first sub-row, so currentRow goes back for
            // it and moves on again afterwards.
            currentRow = rowStart;
            const bool plain = m_rowIsPlain;
            // The template argument is the base-2 logarithm of the scale: 2 gives 1, 8 gives 3,
            // and the default case is 16.
            switch (s) {
                case 2:
                    plain ? resolvePlainRow<1>() : resolveRow<1>();
                    break;
                case 4:
                    plain ? resolvePlainRow<2>() : resolveRow<2>();
                    break;
                case 8:
                    plain ? resolvePlainRow<3>() : resolveRow<3>();
                    break;
                default:
                    plain ? resolvePlainRow<4>() : resolveRow<4>();
                    break;
            }
            currentRow = finished;
            // The runs live in runAllocator, so the list is dropped before the rewind. Rewinding
            // after each pixel row keeps the memory to one row's runs.
            runList = nullptr;
            m_subRowsScanned = 0;
            runAllocator->rewind();
        }
    }
    // paint rewinds the active edge allocator after this, so no pointer to its records may stay
    // behind.
    activeEdges = nullptr;
    m_retiredEdges = nullptr;
    m_edgesInOrder = kNoEdgeOrder;
    m_sortFrom = m_sortTo = nullptr;
    m_steppedBackCount = kNoSteppedBack;
    activeEdgeCount[0] = activeEdgeCount[1] = activeEdgeCount[2] = 0;
}

}  // namespace render
