/*
 * Holds the work the filters share: sizing and moving rectangles, copying canvases and splitting a
 * drawing into row bands. runFilterBands locks both canvases and calls runRowBands, which gives
 * bands to background threads and runs the last one on the calling thread. Every band has ended
 * before runRowBands returns, so the locks, the job records and the row function need to live only
 * for the call.
 */
#include <algorithm>
#include <climits>
#include <functional>

#include "base/jobs/BackgroundJobTargets.h"
#include "base/jobs/BackgroundThread.h"
#include "base/jobs/BackgroundThreadManager.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BitmapFilter.h"

namespace render {

using Zunder::SRECT;

namespace {

constexpr float kQualityFactors[11] = {0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f, 4.2f, 4.4f, 4.6f};

struct RowBand final : Zunder::FilterBandPassJob {
    // Borrowed from the caller of runRowBands; it outlives the job because every started job is
    // waited for.
    const std::function<bool(int32_t, int32_t)>* rows = nullptr;
    int32_t first = 0, last = 0;
    bool result = true;

    void runFilterBand() override { result = (*rows)(first, last); }
};

}  // namespace

float filterQualityFactor(int32_t quality) {
    if (quality >= 0 && quality <= 10) return kQualityFactors[quality];
    // Integer division: quality 11 gives 5 and 15 gives 7. Negative values come here too.
    return float(quality / 2);
}

std::unique_ptr<Canvas> copyOfCanvas(const FilterEnvironment& environment, Canvas& canvas) {
    const int32_t w = canvas.width.get(), h = canvas.height.get();
    // Callers must handle null, which means there is no surface source, the size is refused or the
    // creation failed.
    if (!environment.surfaces || !environment.surfaces->isBitmapSizeAllowed(w, h)) return nullptr;
    std::unique_ptr<Canvas> copy = environment.surfaces->createCanvas(w, h, canvas.kind.get());
    if (copy) copyPixelsCore(canvas, *copy, {0, w, 0, h}, {0, 0}, nullptr, true, environment.workers);
    return copy;
}

void growFilterRect(const SRECT& in, SRECT& out, int64_t dx, int64_t dy) {
    // An empty rectangle stays empty; growing it would give it an area.
    if (in.isEmpty()) {
        out.setEmpty();
        return;
    }
    // Sides that pass the int32 range are held one short of its limits.
    auto side = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX - 1)); };
    out = {side(in.xmin - dx), side(in.xmax + dx), side(in.ymin - dy), side(in.ymax + dy)};
}

bool moveFilterRect(const SRECT& rect, int64_t dx, int64_t dy, SRECT& out) {
    const int64_t sides[4] = {rect.xmin + dx, rect.xmax + dx, rect.ymin + dy, rect.ymax + dy};
    // All four sides are tested before out is written. Holding one side at the limit would change
    // the size, so the move is refused instead and out keeps its value.
    for (int64_t side : sides)
        if (side < INT32_MIN || side > INT32_MAX) return false;
    out = {int32_t(sides[0]), int32_t(sides[1]), int32_t(sides[2]), int32_t(sides[3])};
    return true;
}

bool isFilterKind(const Canvas* canvas) {
    if (!canvas) return false;
    const uint32_t kind = canvas->kind.get();
    return kind == Canvas::kOpaque32 || kind == Canvas::kAlpha32;
}

bool runRowBands(const PixelBandWorkers& workers, int32_t height, int64_t width, bool useWorkers,
                 bool anySize, const std::function<bool(int32_t first, int32_t last)>& rows) {
    Zunder::BackgroundThread* taken[PixelBandWorkers::kMaxWorkers];
    int32_t count = 0;
    const int32_t wanted = std::clamp(workers.maxWorkers, 0, PixelBandWorkers::kMaxWorkers);
    if (useWorkers && workers.threads && wanted > 0 &&
        (anySize || width * height > kMaxSingleThreadFilterPixels))
        count = workers.threads->acquireThreads(wanted, taken, false);
    // The division rounds down and the last band takes the rest: 10 rows over 3 threads plus the
    // caller make bands of 2, 2, 2 and 4. With fewer rows than bands the threads get empty ones
    // and the caller draws everything.
    const int32_t band = height / (count + 1);
    RowBand jobs[PixelBandWorkers::kMaxWorkers + 1];
    for (int32_t i = 0; i <= count; ++i) {
        RowBand& job = jobs[i];
        job.rows = &rows;
        job.first = i * band;
        job.last = i == count ? height : (i + 1) * band;
        if (i < count)
            taken[i]->startJob(Zunder::kBackgroundJobFilterBand,
                               static_cast<Zunder::FilterBandPassJob*>(&job));
    }
    jobs[count].runFilterBand();
    bool result = jobs[count].result;
    for (int32_t i = 0; i < count; ++i) {
        // The wait comes before the result is read, and for every thread even after a failure,
        // since the jobs live in this stack frame.
        taken[i]->waitForJob();
        result = result && jobs[i].result;
    }
    return result;
}

bool runFilterBands(const BitmapFilter& filter, const PixelBandWorkers& workers, Canvas* source,
                    const SRECT& sourceRect, Canvas* destination, const SRECT& destinationArea,
                    const SRECT& sourceBounds, const FilterScale& scale, bool useWorkers, bool anySize) {
    if (!source || !destination) return false;
    // A source band wholly in the margins around the source still reads the source
    // (its samples outside count as transparent or clamp): lock it all then.
    if (!source->lock(&sourceRect, 0) && !source->lock(nullptr, 0)) return false;
    if (!destination->lock(&destinationArea, 0)) {
        source->unlock(Canvas::kUnchanged);
        return false;
    }
    const int64_t width = int64_t(destinationArea.xmax) - destinationArea.xmin;
    const bool result = runRowBands(
        workers, destinationArea.ymax - destinationArea.ymin, width, useWorkers, anySize,
        [&](int32_t first, int32_t last) {
            // Both bands take the same row offsets, so row n of the source rectangle goes with row
            // n of the destination area.
            const SRECT sourceBand{sourceRect.xmin, sourceRect.xmax, sourceRect.ymin + first,
                                   sourceRect.ymin + last};
            const SRECT destinationBand{destinationArea.xmin, destinationArea.xmax,
                                        destinationArea.ymin + first, destinationArea.ymin + last};
            return filter.applyFilterBand(source, sourceBand, destination, destinationBand, sourceBounds,
                                          scale);
        });
    destination->unlock(0);
    source->unlock(Canvas::kUnchanged);
    return result;
}

}  // namespace render
