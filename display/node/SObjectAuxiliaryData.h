#pragma once
// The side record of a display object: the display properties most objects never use.
// Every object starts on its player's one shared default record, which is read-only;
// the first setter that writes a different value gives the object a fresh record of its
// own (copy on write of the default), and the object keeps it until it is destroyed.
// Writing the value a field already holds allocates nothing.

#include <cstdint>
#include <memory>
#include <optional>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/node/StaticTextSelection.h"

namespace textclassic {
class RichEdit;
struct TextRenderSettings;
}  // namespace textclassic

namespace render {
class SBitmapCore;
}

namespace coreplayer {

class CachedSurface;
class VideoDisplayRecord;
class VideoFrameSource;
struct SObject;

// Drops the count a record holds on its video frame source (VideoFrameSource.cpp).
struct VideoFrameSourceRelease {
    void operator()(VideoFrameSource* source) const;
};

struct SObjectAuxiliaryData {
    // `displayBits` bits 0-1: the focus-rectangle setting (0 false, 1 true, 2 or 3 unset,
    // read as -1); bit 3: the movie-clip boolean of the legacy natives.
    static constexpr uint32_t kFocusRectBits = 0x3;
    static constexpr uint32_t kFocusRectUnsetBit = 0x2;
    static constexpr uint32_t kMovieClipFlag = 0x8;

    // The surface requests scripts make, kept for the cached-surface code: `surfaceBits`
    // says which are set, `opaqueBackground` is 24-bit RGB, `scrollRect` is in twips with
    // a width and height never below 0.
    // `kFilters` is set while the object's surface holds a non-empty filter list.
    enum SurfaceBit : uint32_t {
        kCacheAsBitmap = 0x2,
        kOpaqueBackground = 0x4,
        kScrollRect = 0x8,
        kFilters = 0x10
    };
    struct ScrollRect {
        int32_t x = 0, y = 0, width = 0, height = 0;
        bool operator==(const ScrollRect&) const = default;
        // The area shown, at the object's origin, in twips.
        Zunder::SRECT area() const {
            return Zunder::SRECT{width < 0 ? width : 0, width > 0 ? width : 0, height < 0 ? height : 0,
                                 height > 0 ? height : 0};
        }
    };

    // Out of line: the record owns a text field, whose type only the definition sees.
    SObjectAuxiliaryData();
    virtual ~SObjectAuxiliaryData();

    // A collected object in plain memory: the owning node traces it and stores it
    // through its own barrier (SObject::setMaskPartner).
    SObject* maskPartner = nullptr;
    int32_t tabIndex = -1;
    Zunder::ColorTransform colorTransform;
    Zunder::SRECT scale9Grid;
    uint16_t clipDepth = 0;
    uint8_t blendMode = 1;
    uint16_t ratio = 0;
    uint32_t displayBits = 2;
    uint32_t surfaceBits = 0;
    uint32_t opaqueBackground = 0;
    ScrollRect scrollRect;
    // The matrix a cached bitmap of the object is drawn with instead of its own, in float
    // form; none when unset.
    std::optional<Zunder::MATRIX> cacheAsBitmapMatrix;
    // The object's cached surface, one count held; null until the object first needs
    // one. It keeps the object's filters.
    CachedSurface* cachedSurface = nullptr;
    // The matrix the children of an object with a surface were last calculated under
    // (the object's own matrix, scroll included, to its raster target); none before the
    // first calculation.
    std::optional<Zunder::MATRIX> childCalcMatrix;
    // A static text object's selection; none until a selection service makes one.
    std::unique_ptr<StaticTextSelection> staticTextSelection;
    // What scripts drew into the object; none until the first drawing call. While it
    // exists the object is drawn from it instead of its character.
    std::unique_ptr<GraphicsCommandList> graphics;
    // An edit-text object's text field and its anti-aliasing settings; none until made.
    std::unique_ptr<textclassic::RichEdit> richEdit;
    std::unique_ptr<textclassic::TextRenderSettings> textRenderSettings;
    // Set by the GPU road for the length of a text field's drawing: the field counts as
    // advanced-anti-aliased, so its embedded fonts are drawn through the glyph engine.
    bool forcesAdvancedAntiAliasing = false;
    // A video object's frame bitmap, the picture its rectangle is filled with; none
    // before the first picture.
    std::unique_ptr<render::SBitmapCore> videoBitmap;
    // The source that decodes embedded video into `videoBitmap`, one count held.
    std::unique_ptr<VideoFrameSource, VideoFrameSourceRelease> videoSource;
    // The last embedded video frame decoded, 0xFFFF before the first.
    uint16_t decodedFrame = 0xFFFF;
    // A legacy movie's video node's source, settings and frame surface
    // (VideoDisplayRecord.h); none for other nodes. Declared after the frame bitmap,
    // so it goes first.
    std::unique_ptr<VideoDisplayRecord> videoDisplay;
};

}  // namespace coreplayer
