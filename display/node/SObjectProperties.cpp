#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "base/geom/CoordinateUnits.h"
#include "base/geom/FixedArithmetic.h"
#include "base/math/FixedPointMath.h"
#include "display/draw/CachedSurface.h"
#include "display/list/DisplayList.h"
#include "display/node/BlendModeNames.h"
#include "display/node/SObject.h"
#include "display/node/VideoDisplayRecord.h"
#include "display/swf/SCharacter.h"
#include "media/video/VideoFrameSource.h"
#include "player/core/CorePlayer.h"
#include "render/bitmaps/SBitmapCore.h"
#include "text/classic/RichEdit.h"
#include "text/classic/TextRenderSettings.h"

namespace coreplayer {

using Zunder::MATRIX;
using Zunder::SRECT;

namespace {

// Number to integer the way the transform setters need it: toward zero, NaN as 0, and
// saturated instead of undefined for values outside 32 bits.
int32_t truncateToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

const char* const kBlendModeNames[kNamedBlendModeCount] = {
    "opaque", "normal",   "layer",  "multiply", "screen", "lighten", "darken",   "difference",
    "add",    "subtract", "invert", "alpha",    "erase",  "overlay", "hardlight"};

}  // namespace

const char* blendModeName(int32_t mode) {
    return mode >= 0 && mode < kNamedBlendModeCount ? kBlendModeNames[mode] : nullptr;
}

const SObjectAuxiliaryData& SObject::freshAuxiliaryData() {
    static const SObjectAuxiliaryData fresh;
    return fresh;
}

void VideoFrameSourceRelease::operator()(VideoFrameSource* source) const {
    if (source) source->release();
}

SObjectAuxiliaryData::SObjectAuxiliaryData() {
    scale9Grid.setEmpty();
}

SObjectAuxiliaryData::~SObjectAuxiliaryData() {
    if (cachedSurface) cachedSurface->release();
}

SObjectAuxiliaryData* SObject::ensureOwnAuxiliaryData() {
    if (auxData & 1) auxData = reinterpret_cast<uintptr_t>(new (std::nothrow) SObjectAuxiliaryData());
    return reinterpret_cast<SObjectAuxiliaryData*>(auxData);
}

GraphicsCommandList* SObject::ensureGraphics() {
    if (GraphicsCommandList* list = graphics()) return list;
    SObjectAuxiliaryData* own = ensureOwnAuxiliaryData();
    if (!own) return nullptr;
    own->graphics = std::make_unique<GraphicsCommandList>();
    return own->graphics.get();
}

namespace {

// The plain setters: compare with the record in use, and only a different value makes
// the record the object's own.
template <typename Value>
void storeIfDifferent(SObject& object, Value SObjectAuxiliaryData::*field, const Value& value) {
    if (object.aux().*field == value) return;
    if (SObjectAuxiliaryData* own = object.ensureOwnAuxiliaryData()) own->*field = value;
}

}  // namespace

// The side record is plain memory traced through this object, so the store takes this
// object's barrier.
void SObject::setMaskPartner(SObject* partner) {
    if (aux().maskPartner == partner) return;
    if (SObjectAuxiliaryData* own = ensureOwnAuxiliaryData())
        Zunder::GC::writeBarrier(Zunder::GC::gcOf(this), this, &own->maskPartner, partner);
}

void SObject::setTabIndex(int32_t index) {
    storeIfDifferent(*this, &SObjectAuxiliaryData::tabIndex, index);
}

void SObject::setScale9Grid(const SRECT& grid) {
    if (SRECT::nearlyEquals(aux().scale9Grid, grid, 0) || (aux().scale9Grid.isEmpty() && grid.isEmpty()))
        return;
    if (SObjectAuxiliaryData* own = ensureOwnAuxiliaryData()) own->scale9Grid = grid;
}

void SObject::setClipDepth(uint16_t value) {
    storeIfDifferent(*this, &SObjectAuxiliaryData::clipDepth, value);
}

void SObject::setBlendMode(uint8_t mode) {
    storeIfDifferent(*this, &SObjectAuxiliaryData::blendMode, mode);
}

void SObject::setRatio(uint16_t value) {
    storeIfDifferent(*this, &SObjectAuxiliaryData::ratio, value);
}

int32_t SObject::getFocusRect() const {
    const uint32_t bits = aux().displayBits;
    return (bits & SObjectAuxiliaryData::kFocusRectUnsetBit) ? -1 : int32_t(bits & 1);
}

void SObject::setFocusRect(int32_t value) {
    if (getFocusRect() == value) return;
    if (SObjectAuxiliaryData* own = ensureOwnAuxiliaryData())
        own->displayBits = (own->displayBits & ~SObjectAuxiliaryData::kFocusRectBits) | (uint32_t(value) & 3);
}

void SObject::setMovieClipFlag(bool value) {
    if (SObjectAuxiliaryData* own = ensureOwnAuxiliaryData()) {
        if (value)
            own->displayBits |= SObjectAuxiliaryData::kMovieClipFlag;
        else
            own->displayBits &= ~SObjectAuxiliaryData::kMovieClipFlag;
    }
}

namespace {

bool hasSurfaceBit(const SObject& object, SObjectAuxiliaryData::SurfaceBit bit) {
    return (object.aux().surfaceBits & bit) != 0;
}

// Sets or clears `bit`, `store` writing the request's value when it is set; nothing
// happens when the bit and, for `sameValue`, the value are as asked. A change marks the
// node dirty and its surface state changed.
template <typename Store>
void changeSurfaceRequest(SObject& object, SObjectAuxiliaryData::SurfaceBit bit, bool set, bool sameValue,
                          Store store) {
    if (hasSurfaceBit(object, bit) == set && (!set || sameValue)) return;
    SObjectAuxiliaryData* own = object.ensureOwnAuxiliaryData();
    if (!own) return;
    own->surfaceBits = set ? (own->surfaceBits | bit) : (own->surfaceBits & ~uint32_t(bit));
    if (set) store(*own);
    object.flags |= SObject::kSurfaceStateChanged;
    object.setDirty(SObject::kDirty);
}

}  // namespace

void SObject::setCacheAsBitmap(bool value) {
    changeSurfaceRequest(*this, SObjectAuxiliaryData::kCacheAsBitmap, value, true,
                         [](SObjectAuxiliaryData&) {});
}

// Only the low 24 bits of the colour are kept.
void SObject::setOpaqueBackground(bool set, uint32_t rgb) {
    rgb &= 0xFFFFFF;
    changeSurfaceRequest(*this, SObjectAuxiliaryData::kOpaqueBackground, set, aux().opaqueBackground == rgb,
                         [rgb](SObjectAuxiliaryData& own) { own.opaqueBackground = rgb; });
}

// A new origin of a scroll rectangle that keeps its size only moves the content: the
// object is marked dirty, and a cached surface of a container scrolls its pixels.
void SObject::setScrollRect(bool set, const SObjectAuxiliaryData::ScrollRect& rect) {
    const SObjectAuxiliaryData::ScrollRect& current = aux().scrollRect;
    if (set && hasSurfaceBit(*this, SObjectAuxiliaryData::kScrollRect) && !(current == rect) &&
        current.width == rect.width && current.height == rect.height) {
        if (SObjectAuxiliaryData* own = ensureOwnAuxiliaryData()) {
            own->scrollRect = rect;
            setDirty(SObject::kDirty);
        }
        return;
    }
    changeSurfaceRequest(*this, SObjectAuxiliaryData::kScrollRect, set, aux().scrollRect == rect,
                         [&rect](SObjectAuxiliaryData& own) { own.scrollRect = rect; });
}

CachedSurface* SObject::ensureCachedSurface() {
    SObjectAuxiliaryData* own = ensureOwnAuxiliaryData();
    if (!own) return nullptr;
    if (!own->cachedSurface) {
        auto* surface = new (std::nothrow) CachedSurface(getDisplayList(), player);
        if (!surface) return nullptr;
        surface->retain();
        own->cachedSurface = surface;
    }
    return own->cachedSurface;
}

const render::FilterList* SObject::filterList() const {
    const CachedSurface* surface = aux().cachedSurface;
    return surface && surface->filters.count ? &surface->filters : nullptr;
}

// The list's filters move to the object unless they equal the ones it has; the old area
// of the filtered drawing is dirtied with the new one at the next calc.
void SObject::setFilters(render::FilterList& list) {
    const CachedSurface* current = aux().cachedSurface;
    if (!current && list.count == 0) return;
    if (current && render::FilterList::equals(current->filters, list)) return;
    CachedSurface* surface = ensureCachedSurface();
    if (!surface) return;
    surface->filters.clear();
    while (render::BitmapFilter* filter = list.head) {
        list.head = filter->nextFilter;
        filter->nextFilter = filter->previousFilter = nullptr;
        surface->filters.append(filter);
    }
    list.tail = nullptr;
    list.count = 0;
    SObjectAuxiliaryData& own = *ensureOwnAuxiliaryData();
    if (surface->filters.count)
        own.surfaceBits |= SObjectAuxiliaryData::kFilters;
    else
        own.surfaceBits &= ~uint32_t(SObjectAuxiliaryData::kFilters);
    flags |= kSurfaceStateChanged;
    setDirty(kDirty);
}

void SObject::takeSurfaceRequestsOf(const SObject& other) {
    const SObjectAuxiliaryData& theirs = other.aux();
    setCacheAsBitmap(theirs.surfaceBits & SObjectAuxiliaryData::kCacheAsBitmap);
    setOpaqueBackground(theirs.surfaceBits & SObjectAuxiliaryData::kOpaqueBackground,
                        theirs.opaqueBackground);
    render::FilterList copy;
    if (const render::FilterList* filters = other.filterList()) render::FilterList::copy(copy, *filters);
    setFilters(copy);
}

bool SObject::needsSurface() const {
    return (aux().surfaceBits & SurfaceState::kBitmapReasons) != 0 || has3DSurface();
}

bool SObject::hasSurfaceGeometry() const {
    return (aux().surfaceBits &
            (SObjectAuxiliaryData::kScrollRect | SObjectAuxiliaryData::kOpaqueBackground)) != 0;
}

void SObject::scrollContent(MATRIX& deviceMatrix, int32_t aaScale) const {
    const SObjectAuxiliaryData& own = aux();
    if (!(own.surfaceBits & SObjectAuxiliaryData::kScrollRect)) return;
    Zunder::SPOINT offset;
    deviceMatrix.deltaTransformPoint(Zunder::SPOINT{own.scrollRect.x, own.scrollRect.y}, offset);
    const int64_t unit = aaScale > 1 ? aaScale : 1;
    auto shifted = [unit](int32_t at, int32_t by) {
        return int32_t(std::clamp<int64_t>(int64_t(at) - (int64_t(by) & -unit), INT32_MIN, INT32_MAX));
    };
    deviceMatrix.tx = shifted(deviceMatrix.tx, offset.x);
    deviceMatrix.ty = shifted(deviceMatrix.ty, offset.y);
}

void SObject::setCacheAsBitmapMatrix(const MATRIX* matrix) {
    if (!matrix && !aux().cacheAsBitmapMatrix) return;
    SObjectAuxiliaryData* own = ensureOwnAuxiliaryData();
    if (!own) return;
    if (matrix) {
        MATRIX copy = *matrix;
        if (!copy.isFloat()) copy.convertToFloat();
        const std::optional<MATRIX>& kept = own->cacheAsBitmapMatrix;
        const bool sameLinear = kept && kept->_fp.a == copy._fp.a && kept->_fp.b == copy._fp.b &&
                                kept->_fp.c == copy._fp.c && kept->_fp.d == copy._fp.d;
        own->cacheAsBitmapMatrix = copy;
        if (sameLinear) return;
    } else {
        own->cacheAsBitmapMatrix.reset();
    }
    if (own->surfaceBits == 0) return;
    flags |= kSurfaceStateChanged;
    setDirty(kDirty);
}

// The flags word and the eight 16-bit values are compared; the caller marks the object.
void SObject::setColorTransform(const Zunder::ColorTransform& transform) {
    const Zunder::ColorTransform& current = aux().colorTransform;
    if (current.flags == transform.flags &&
        std::memcmp(current.words, transform.words, sizeof current.words) == 0)
        return;
    if (SObjectAuxiliaryData* own = ensureOwnAuxiliaryData()) {
        own->colorTransform.flags = transform.flags;
        std::memcpy(own->colorTransform.words, transform.words, sizeof transform.words);
    }
}

// This object becomes masked by `mask`: an earlier mask of this object and an earlier
// object masked by `mask` both lose their links, and every side of the change is marked.
bool SObject::setMask(SObject* mask) {
    if (mask == this) return false;
    constexpr uint32_t kMaskChange = kMaskChanged | kDirty;
    if (SObject* oldMask = aux().maskPartner) {
        oldMask->setMaskPartner(nullptr);
        oldMask->flags &= ~uint32_t(kIsMask);
        oldMask->setDirty(kMaskChange);
    }
    setMaskPartner(nullptr);
    flags &= ~uint32_t(kIsMask);
    setClipDepth(0);
    if (mask) {
        if (SObject* previous = mask->aux().maskPartner) {
            previous->setMaskPartner(nullptr);
            previous->flags &= ~uint32_t(kIsMask);
            previous->setDirty(kMaskChange);
        }
        mask->setMaskPartner(this);
        mask->flags |= kIsMask;
        mask->setClipDepth(0);
        mask->setDirty(kMaskChange);
    }
    setMaskPartner(mask);
    flags &= ~uint32_t(kIsMask);
    setClipDepth(0);
    setDirty(kMaskChange);
    return true;
}

// From SWF 9 on the cached rotation and scales follow a matrix set by script; the plain
// scale cases skip the angles, and a mirrored matrix gives a negative y scale.
void SObject::setMatrix(const MATRIX& newMatrix) {
    matrix = newMatrix;
    setDirty(kDirty);
    if (getSwfVersion() < 9) return;
    if (!matrix.isFloat()) matrix.convertToFloat();
    rotation = 0;
    xAxisAngle = yAxisAngle = 0;
    scaleX = scaleY = 100.0;
    const float a = matrix._fp.a, b = matrix._fp.b, c = matrix._fp.c, d = matrix._fp.d;
    if (b == 0 && c == 0 && d == 1.0f) {
        scaleX = double(a * 100.0f);
        return;
    }
    if (a == 1.0f && b == 0 && c == 0) {
        scaleY = double(d * 100.0f);
        return;
    }
    double da = a, db = b, dc = c, dd = d;
    scaleX = std::sqrt(da * da + db * db) * 100;
    scaleY = std::sqrt(dc * dc + dd * dd) * 100;
    if (da * dd - db * dc < 0) {
        scaleY = -scaleY;
        dc = -dc;
        dd = -dd;
    }
    rotation = std::atan2(db, da) * 180 / M_PI;
    xAxisAngle = Zunder::fixedAtan2(truncateToInt32(db * 65536), truncateToInt32(da * 65536), 16, 16);
    yAxisAngle = Zunder::fixedAtan2(truncateToInt32(dc * -65536), truncateToInt32(dd * 65536), 16, 16);
}

void SObject::updateTransformCaches() {
    if (player && player->isSwf8OrLater()) {
        if (!matrix.isFloat()) matrix.convertToFloat();
        const float a = matrix._fp.a, b = matrix._fp.b, c = matrix._fp.c, d = matrix._fp.d;
        scaleX = std::sqrt(double(a) * a + double(b) * b) * 100;
        scaleY = std::sqrt(double(c) * c + double(d) * d) * 100;
        xAxisAngle =
            Zunder::fixedAtan2(int32_t(std::lrintf(b * 65536)), int32_t(std::lrintf(a * 65536)), 16, 16);
        yAxisAngle =
            Zunder::fixedAtan2(int32_t(std::lrintf(c * -65536)), int32_t(std::lrintf(d * 65536)), 16, 16);
    } else {
        if (matrix.isFloat()) matrix.convertToFixed();
        const MATRIX::FixedLinear& m = matrix._fixed;
        scaleX = int32_t(int64_t(Zunder::SPOINT{m.a, m.b}.length()) * 100) / 65536.0;
        scaleY = int32_t(int64_t(Zunder::SPOINT{m.c, m.d}.length()) * 100) / 65536.0;
        xAxisAngle = Zunder::fixedAtan2(m.b, m.a, 16, 16);
        yAxisAngle = Zunder::fixedAtan2(-m.c, m.d, 16, 16);
    }
    rotation = xAxisAngle / 65536.0;
}

namespace {

void rebuildMatrixFromCaches(SObject& object) {
    const double sx = std::isnan(object.scaleX) ? 0 : object.scaleX;
    const double sy = std::isnan(object.scaleY) ? 0 : object.scaleY;
    const int32_t r = truncateToInt32(object.rotation * 65536);
    const int32_t s = int32_t(uint32_t(r) + uint32_t(object.yAxisAngle) - uint32_t(object.xAxisAngle));
    const int64_t fx = truncateToInt32(sx / 100 * 65536);
    const int64_t fy = truncateToInt32(sy / 100 * 65536);
    const int64_t a = (Zunder::fixedCos(r, 16, 16) * fx + 32768) >> 16;
    const int64_t b = (Zunder::fixedSin(r, 16, 16) * fx + 32768) >> 16;
    const int64_t c = -((Zunder::fixedSin(s, 16, 16) * fy + 32768) >> 16);
    const int64_t d = (Zunder::fixedCos(s, 16, 16) * fy + 32768) >> 16;
    MATRIX& m = object.matrix;
    if (object.player && object.player->isSwf8OrLater()) {
        m.type = MATRIX::kFloatForm;
        m._fp = {float(a / 65536.0), float(b / 65536.0), float(c / 65536.0), float(d / 65536.0)};
    } else {
        m.type = MATRIX::kFixedForm;
        m._fixed = {int32_t(a), int32_t(b), int32_t(c), int32_t(d)};
    }
}

struct BoundsSize {
    double width, height;
};

BoundsSize boundsInParent(SObject& object) {
    SRECT bounds;
    object.getBoundsInSpace(bounds, false, false);
    if (bounds.isEmpty()) return {0, 0};
    return {(bounds.xmax - bounds.xmin) / double(kTwipsPerPixel),
            (bounds.ymax - bounds.ymin) / double(kTwipsPerPixel)};
}

// A width or height of `pixels` (not negative) moves the text field's right or bottom
// edge; a new edge makes its layout stale and marks the object changed.
void resizeTextField(SObject& object, bool width, double pixels) {
    textclassic::RichEdit* field = object.ensureRichEdit();
    if (!field) return;
    const int32_t size = int32_t(std::min(pixels * kTwipsPerPixel, double(INT32_MAX)));
    SRECT& record = field->recordBounds;
    int32_t& edge = width ? record.xmax : record.ymax;
    const int32_t moved =
        int32_t(std::clamp<int64_t>(int64_t(width ? record.xmin : record.ymin) + size, INT32_MIN, INT32_MAX));
    if (edge == moved) return;
    edge = moved;
    field->bounds = record;
    field->invalidateMetrics();
    field->autoSizePending = 1;
    object.setDirty(SObject::kDirty);
}

}  // namespace

// The legacy transform properties by index: 2 _xscale, 3 _yscale, 8 _width, 9 _height,
// 10 _rotation; any other index only rebuilds the matrix from the cached values.
void SObject::setTransformProperty(int which, double value) {
    constexpr int kXScale = 2, kYScale = 3, kWidth = 8, kHeight = 9, kRotation = 10;
    if (which == kXScale)
        scaleX = value;
    else if (which == kYScale)
        scaleY = value;
    else if (which == kRotation)
        rotation = value;
    BoundsSize before{0, 0};
    if (which == kWidth || which == kHeight) {
        // A text field takes a size as its own bounds; only a negative size goes on to
        // rebuild the matrix.
        if (characterType == int32_t(CharacterType::EditText) && value >= 0) {
            resizeTextField(*this, which == kWidth, value);
            return;
        }
        if (characterType != int32_t(CharacterType::EditText)) {
            before = boundsInParent(*this);
            const double keptX = scaleX, keptY = scaleY;
            scaleX = scaleY = 100.0;
            rebuildMatrixFromCaches(*this);
            scaleX = keptX;
            scaleY = keptY;
            const BoundsSize unit = boundsInParent(*this);
            auto ratio = [](double n, double d) { return d == 0 ? 0.0 : n / d * 100; };
            if (which == kWidth) {
                scaleX = ratio(value, unit.width);
                scaleY = ratio(before.height, unit.height);
            } else {
                scaleX = ratio(before.width, unit.width);
                scaleY = ratio(value, unit.height);
            }
        }
    }
    rebuildMatrixFromCaches(*this);
    if (which != kWidth && which != kHeight) return;
    const BoundsSize after = boundsInParent(*this);
    if (which == kWidth ? after.width == before.width : after.height == before.height) return;
    setDirty(kDirty);
}

// Null and undefined mean normal; a number must be 1..15; a name must be one of the
// table's, "opaque" (0) included.
void SObject::setBlendModeValue(const PropertyValue* value) {
    if (!value) return;
    int32_t mode = -1;
    switch (value->kind) {
        case PropertyValue::Kind::NullOrUndefined:
            mode = 1;
            break;
        case PropertyValue::Kind::Number: {
            const int32_t truncated = truncateToInt32(value->number);
            if (truncated >= 1 && truncated <= 15) mode = truncated;
            break;
        }
        case PropertyValue::Kind::Text:
            for (int index = 0; index < kNamedBlendModeCount && mode < 0; ++index)
                if (value->text == kBlendModeNames[index]) mode = index;
            break;
        case PropertyValue::Kind::Other:
            break;
    }
    if (mode < 0) return;
    if (mode != aux().blendMode) {
        if (SObjectAuxiliaryData* own = ensureOwnAuxiliaryData()) own->blendMode = uint8_t(mode);
        setDirty(kDirty);
    }
    if (getSwfVersion() >= 9) flags |= kScriptControlled;
}

// False leaves `out` as it was: mode 0 and modes above 15 have no readable name, nor has
// the shader mode (15) before SWF 6; from SWF 6 the shader mode reads as "".
bool SObject::getBlendModeName(std::string& out) const {
    const uint8_t mode = aux().blendMode;
    if (mode == 0 || mode > 15) return false;
    if (mode == 15) {
        if (getSwfVersion() < 6) return false;
        out.clear();
        return true;
    }
    out = kBlendModeNames[mode];
    return true;
}

SObject* SObject::getHeldBackObject() const {
    if (DisplayList* list = getDisplayList())
        if (SObject* object = list->rebuildingObject(0)) return object;
    return player ? player->displayList.rebuildingObject(1) : nullptr;
}

}  // namespace coreplayer
