// BitmapData's filter natives: applying a script filter's engine record to a bitmap, and
// the rectangle a filter's result covers.

#include <algorithm>
#include <climits>
#include <memory>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/BitmapDataObject.h"
#include "api/filters/FilterObjects.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BitmapFilter.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// The movie version the filters follow; the newest behaviour without a player.
int32_t effectiveSwfVersion(AvmCore* core) {
    // The cast tolerates a core that is not the player's; with no player core or no player the
    // version is 10.
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    return player ? player->getEffectiveSwfVersion() : 10;
}

}  // namespace

// Null arguments are reported before a disposed bitmap: source, rectangle, point and filter are
// checked in that order, then this bitmap's core, then the source's.
void BitmapDataObject::applyFilter(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect,
                                   ScriptObject* destPoint, ScriptObject* filter) {
    checkNotNull(sourceBitmapData, "sourceBitmapData");
    const SRECT from = rectArgument(sourceRect, "sourceRect");
    const SPOINT to = pointArgument(destPoint, "destPoint");
    checkNotNull(filter, "filterObject");
    render::BitmapDataCore& destination = validCore();
    render::BitmapDataCore& source = sourceBitmapData->validCore();
    // The record is copied, so the filter object may change while it is applied.
    std::unique_ptr<render::BitmapFilter> record =
        static_cast<BitmapFilterObject*>(filter)->copyEngineFilter();
    // A filter object that yields no record raises the same error as a filter the engine fails to
    // apply.
    if (!record) toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FilterOperationFailed);
    // The two failing cases have no break because their throws do not return.
    switch (destination.applyFilter(source, from, to, *record, effectiveSwfVersion(core()))) {
        case render::BitmapDataCore::FilterOutcome::kApplied:
            return;
        case render::BitmapDataCore::FilterOutcome::kBadArea:
            // Both bitmaps passed their checks above, yet an area the core rejects is still
            // reported to script as invalid bitmap data.
            toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
        case render::BitmapDataCore::FilterOutcome::kFailed:
            toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FilterOperationFailed);
    }
}

// The source rectangle clipped to the bitmap (or empty), grown as the filter grows it.
ScriptObject* BitmapDataObject::generateFilterRect(ScriptObject* sourceRect, ScriptObject* filter) {
    // Only the core is required, not its pixels, because nothing but the width and height is read
    // from it.
    if (!sharedCore()) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    const SRECT rect = rectArgument(sourceRect, "sourceRect");
    checkNotNull(filter, "filterObject");
    // The record is borrowed from the filter object, not copied as in applyFilter; it is only read
    // during this call.
    const render::BitmapFilter* record = static_cast<BitmapFilterObject*>(filter)->engineFilter();
    const SRECT inside = clippedToBitmap(rect);
    // Starting from the clipped rectangle means that a filter without a record returns that
    // rectangle ungrown.
    SRECT out = inside;
    if (record && !inside.isEmpty())
        record->generateFilterRect({0, sharedCore()->getWidth(), 0, sharedCore()->getHeight()}, inside, out,
                                   1, {});
    auto* playerToplevel = static_cast<coreplayer::PlayerToplevel*>(toplevel());
    // A source rectangle wholly outside the bitmap ends here as (0, 0, 0, 0), whatever its own
    // position was.
    if (out.isEmpty()) return atomObject(playerToplevel->createRectangle(0, 0, 0, 0));
    // The subtraction is done in 64 bits and capped. Edges -4 and 104 give 108; edges -2000000000
    // and 2000000000 differ by 4000000000, which would overflow 32 bits and becomes 2147483647.
    const auto extent = [](int32_t from, int32_t to) {
        return int32_t(std::min<int64_t>(int64_t(to) - from, INT32_MAX));
    };
    return atomObject(playerToplevel->createRectangle(out.xmin, out.ymin, extent(out.xmin, out.xmax),
                                                      extent(out.ymin, out.ymax)));
}

}  // namespace Quenvar
