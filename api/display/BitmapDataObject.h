#pragma once
// The native half of a BitmapData: the bitmap core it works on, shared with the Bitmap
// display objects that show it. Every native checks its arguments before it touches a
// pixel:
// - hasValidCore: a native that needs the bitmap raises ArgumentError 2015 "Invalid
//   BitmapData." when the object has no core (its construction failed or it was
//   disposed) or the core has no pixels; a disposed object keeps no core, so every
//   call after `dispose` raises it, while a Bitmap that still shows the core draws
//   nothing.
// - A null required object raises TypeError 2007 naming the parameter.
// - Rectangles become integer edges (`RectangleObject::toSRECT`, each within 2^30) and
//   points truncate to 32-bit integers, saturating; every clip to a bitmap and every
//   point-plus-size sum is taken in 64 bits, so no value wraps into the bitmap.
// - Colours are 0xAARRGGBB, not premultiplied; the core stores them premultiplied in a
//   transparent bitmap and with alpha 255 in an opaque one.
// - wholeInputBeforeWrite: a native that writes pixels from a ByteArray or a Vector
//   reads and checks all of the clipped area's input first (end of file 2030, a short
//   vector RangeError 2006), so a failed call writes no pixel; pixels travel as words in
//   the array's byte order.
// - encode writes the clipped rectangle as PNG (a PNGEncoderOptions compressor) or JPEG
//   (JPEGEncoderOptions, quality above 100 RangeError 2006) at the byte array's position
//   (a new array without one); an empty clip is ArgumentError 2006, any other compressor
//   ArgumentError 2004, a failed write Error 3699. JPEGXREncoderOptions are checked
//   (RangeError 2006, a null colorSpace TypeError 2007, an unknown one ArgumentError
//   2004), then fail with Error 3699: no JPEG XR writer is built in.
// A write reports the pixels it changed to the core (`invalidateRect`), which tells the
// Bitmaps showing it unless it is locked.
// - draw paints a display object's subtree or another bitmap into the pixels through the
//   display list's bitmap drawing (display/draw/BitmapDrawing.h) once every argument is
//   checked and every object of the subtree is reachable by the running code; a draw
//   whose source shows this bitmap's own pixels paints into a copy, so no pixel is read
//   after it was written.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
struct SCharacter;
struct SObject;
}  // namespace coreplayer

namespace render {
class BitmapDataCore;
}

namespace Quenvar {

class ByteArrayObject;
class String;

class BitmapDataObject : public ScriptObject {
public:
    BitmapDataObject(VTable* vtable, ScriptObject* delegate);
    ~BitmapDataObject() override;

    // The core shown by whoever shares it; null after dispose or a failed construction.
    const std::shared_ptr<render::BitmapDataCore>& sharedCore() const { return m_core; }
    void setCore(std::shared_ptr<render::BitmapDataCore> core);
    // A new BitmapData of the class of `toplevel` around `core`.
    static BitmapDataObject* createForCore(Toplevel* toplevel, std::shared_ptr<render::BitmapDataCore> core);

    // ----- natives
    void _init(int32_t width, int32_t height, bool transparent, uint32_t fillColor);
    BitmapDataObject* clone();
    int32_t get_width();
    int32_t get_height();
    bool get_transparent();
    ScriptObject* get_rect();
    uint32_t getPixel(int32_t x, int32_t y);
    uint32_t getPixel32(int32_t x, int32_t y);
    void setPixel(int32_t x, int32_t y, uint32_t color);
    void setPixel32(int32_t x, int32_t y, uint32_t color);
    void fillRect(ScriptObject* rect, uint32_t color);
    void copyPixels(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect, ScriptObject* destPoint,
                    BitmapDataObject* alphaBitmapData, ScriptObject* alphaPoint, bool mergeAlpha);
    void applyFilter(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect, ScriptObject* destPoint,
                     ScriptObject* filter);
    ScriptObject* generateFilterRect(ScriptObject* sourceRect, ScriptObject* filter);
    void colorTransform(ScriptObject* rect, ScriptObject* colorTransform);
    uint32_t threshold(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect, ScriptObject* destPoint,
                       String* operation, uint32_t threshold, uint32_t color, uint32_t mask, bool copySource);
    void floodFill(int32_t x, int32_t y, uint32_t color);
    void merge(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect, ScriptObject* destPoint,
               uint32_t redMultiplier, uint32_t greenMultiplier, uint32_t blueMultiplier,
               uint32_t alphaMultiplier);
    void copyChannel(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect, ScriptObject* destPoint,
                     uint32_t sourceChannel, uint32_t destChannel);
    Atom compare(BitmapDataObject* otherBitmapData);
    bool hitTest(ScriptObject* firstPoint, uint32_t firstAlphaThreshold, Atom secondObject,
                 ScriptObject* secondBitmapDataPoint, uint32_t secondAlphaThreshold);
    void noise(int32_t randomSeed, uint32_t low, uint32_t high, uint32_t channelOptions, bool grayScale);
    void perlinNoise(double baseX, double baseY, uint32_t numOctaves, int32_t randomSeed, bool stitch,
                     bool fractalNoise, uint32_t channelOptions, bool grayScale, ScriptObject* offsets);
    ByteArrayObject* getPixels(ScriptObject* rect);
    void setPixels(ScriptObject* rect, ScriptObject* inputByteArray);
    void copyPixelsToByteArray(ScriptObject* rect, ScriptObject* data);
    ScriptObject* getVector(ScriptObject* rect);
    void setVector(ScriptObject* rect, ScriptObject* inputVector);
    ByteArrayObject* encode(ScriptObject* rect, Atom compressor, ScriptObject* byteArray);
    void paletteMap(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect, ScriptObject* destPoint,
                    ScriptObject* redArray, ScriptObject* greenArray, ScriptObject* blueArray,
                    ScriptObject* alphaArray);
    int32_t pixelDissolve(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect,
                          ScriptObject* destPoint, int32_t randomSeed, int32_t numPixels, uint32_t fillColor);
    void scroll(int32_t x, int32_t y);
    ScriptObject* getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor);
    ScriptObject* histogram(ScriptObject* hRect);
    void dispose();
    void lock();
    void unlock(ScriptObject* changeRect);
    void draw(ScriptObject* source, ScriptObject* matrix, ScriptObject* colorTransform, String* blendMode,
              ScriptObject* clipRect, bool smoothing);
    void drawWithQuality(ScriptObject* source, ScriptObject* matrix, ScriptObject* colorTransform,
                         String* blendMode, ScriptObject* clipRect, bool smoothing, String* quality);

private:
    // The core with its pixels, else ArgumentError 2015.
    render::BitmapDataCore& validCore();
    // Of a bitmap argument: TypeError 2007 naming it for null, else its valid core.
    render::BitmapDataCore& validCoreOf(BitmapDataObject* bitmap, const char* parameterName);
    void checkNotNull(const void* argument, const char* parameterName);
    Zunder::SRECT rectArgument(ScriptObject* rect, const char* parameterName);
    Zunder::SPOINT pointArgument(ScriptObject* point, const char* parameterName);
    // A core sharing the library bitmap character's decoded pixels until its first
    // write; ArgumentError 2015 when they cannot be had.
    std::shared_ptr<render::BitmapDataCore> libraryCore(coreplayer::SCharacter& character);
    // The unpremultiplied pixels of `inside` (a clipped, non-empty area), row by row;
    // ArgumentError 2015 when the canvas refuses its lock.
    std::vector<uint32_t> pixelsOf(render::BitmapDataCore& bitmap, const Zunder::SRECT& inside);
    // The part of `rect` inside the bitmap; the empty SRECT when none is.
    Zunder::SRECT clippedToBitmap(const Zunder::SRECT& rect);
    // Both draw natives once their quality is known (an anti-aliasing scale, or
    // BitmapDrawTransform::kStageQuality); `apiName` names a security refusal.
    void drawSource(ScriptObject* source, ScriptObject* matrix, ScriptObject* colorTransform,
                    String* blendMode, ScriptObject* clipRect, bool smoothing, int32_t quality,
                    const char* apiName);
    // SecurityError 2047 naming `apiName` at the first object of the subtree the running
    // code may not reach.
    void checkDrawAccess(coreplayer::SObject& object, const char* apiName);

    std::shared_ptr<render::BitmapDataCore> m_core;
};

}  // namespace Quenvar
