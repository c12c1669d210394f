#pragma once
// The engine object behind a script bitmap: its pixels live in a canvas it owns, made
// by its host, which also decides which sizes are allowed (the player's bitmap size
// limit) and which workers the pixel operations may use, or, until its first write, in
// the pixels of a library bitmap it shares with the bitmap's character and every other
// core made of it.
//
// Invariants:
// - hasCanvas: a core has a canvas exactly when its size was at least 1 x 1, allowed
//   by the host and its pixels could be had; an empty core reads 0 everywhere and
//   ignores writes.
// - sharedPixelsAreNeverWritten: while a core sharesLibraryPixels, its canvas is the
//   library canvas, counted once for each holder (the character and each sharing core)
//   by the shared pointer, so it lives as long as its last holder whichever goes first;
//   every write first takes own pixels (`ensureOwnPixels`, a copy of the library
//   pixels), so no write reaches the library canvas. A core that cannot get the copy
//   keeps sharing and ignores the write.
// - storedFormMatchesTransparency: a transparent core's canvas is premultiplied (each
//   colour channel at most alpha), an opaque core's is 32-bit opaque with alpha 255.
// - changedArea holds the pixels written since the users were last told; while the
//   core is locked it only grows, and unlocking tells the users.
// - pendingSegmentsBoundedByArea: a flood fill's pending scan-line segments live on
//   the heap and each names pixels of a run the fill wrote, at most three per run, so
//   the stack never outgrows three entries per pixel of the bitmap; a fill fails only
//   when that memory cannot be had.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/geom/ColorTransform.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/surfaces/PixelBlocks.h"

namespace render {

class BitmapFilter;

// What a bitmap needs of the player that owns it.
class BitmapDataHost {
public:
    virtual bool isBitmapSizeAllowed(int32_t width, int32_t height) = 0;
    // A canvas of that size and kind whose pixels exist, or null when they cannot be had.
    virtual std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t kind) = 0;
    virtual PixelBandWorkers pixelBandWorkers() = 0;

protected:
    ~BitmapDataHost() = default;
};

// A display object or fill that shows a bitmap and redraws the pixels it is told of.
class BitmapDataUser {
public:
    virtual void bitmapDataChanged(const Zunder::SRECT& pixels) = 0;

protected:
    ~BitmapDataUser() = default;
};

class BitmapDataCore {
public:
    BitmapDataCore(BitmapDataHost& host, int32_t width, int32_t height, bool transparent,
                   uint32_t fillColour);
    // A core that shares `libraryPixels` (a canvas of stored-form words of the library
    // bitmap's kind) until its first write.
    BitmapDataCore(BitmapDataHost& host, std::shared_ptr<Canvas> libraryPixels);
    BitmapDataCore(const BitmapDataCore&) = delete;
    BitmapDataCore& operator=(const BitmapDataCore&) = delete;

    bool hasCanvas() const { return m_canvas != nullptr; }
    bool isTransparent() const { return m_transparent; }
    int32_t getWidth() const { return m_canvas ? m_canvas->width.get() : 0; }
    int32_t getHeight() const { return m_canvas ? m_canvas->height.get() : 0; }
    // The pixels to read; shared library pixels are not to be written through it.
    Canvas* canvas() const { return m_canvas.get(); }
    // A holder of the canvas read now, for a presenter that must not see it freed by a
    // later write or dispose.
    const std::shared_ptr<Canvas>& canvasHolder() const { return m_canvas; }
    bool sharesLibraryPixels() const { return m_sharesLibraryPixels; }
    // Gives a core that shares library pixels its own copy of them; true when the core
    // then has own pixels to write.
    bool ensureOwnPixels();
    // The canvas to write, own pixels first; null when there is none.
    Canvas* writableCanvas() { return ensureOwnPixels() ? m_canvas.get() : nullptr; }
    // A core of the same pixels: one that shares library pixels shares them too, else
    // a copy of the pixels; null when the copy cannot be had.
    std::unique_ptr<BitmapDataCore> clone();

    // Unpremultiplied; 0 outside the bitmap.
    uint32_t getPixel32(int32_t x, int32_t y);
    void setPixel32(int32_t x, int32_t y, uint32_t argb);
    // Keeps the pixel's alpha.
    void setPixel(int32_t x, int32_t y, uint32_t rgb);
    // Copies a rectangle of `source` (which may be this bitmap) to `destinationPoint`;
    // with `alphaSource` each source pixel is scaled by the alpha of the alpha bitmap's
    // pixel, placed with `alphaPoint` at the rectangle's top-left. `mergeAlpha` blends
    // over this bitmap's pixels instead of replacing them.
    void copyPixels(BitmapDataCore& source, const Zunder::SRECT& sourceRect, Zunder::SPOINT destinationPoint,
                    BitmapDataCore* alphaSource, Zunder::SPOINT alphaPoint, bool mergeAlpha);
    void colorTransform(const Zunder::SRECT& rect, const Zunder::ColorTransform& transform);

    // The per-pixel operations between a source rectangle and this bitmap, clipped as
    // copies are; colours are stored premultiplied for a transparent bitmap and with
    // alpha 255 for an opaque one. Each invalidates the pixels it wrote.
    enum class ThresholdTest : int32_t { kLess, kGreater, kEqual, kNotEqual, kLessOrEqual, kGreaterOrEqual };
    // Pixels of `source` whose stored form (p & mask) passes the test against
    // (threshold & mask) become `colour` (given premultiplied) here; the others become
    // the source pixel with `copySource`, else stay. Answers how many passed.
    uint32_t threshold(BitmapDataCore& source, const Zunder::SRECT& sourceRect,
                       Zunder::SPOINT destinationPoint, uint32_t threshold, uint32_t colour, uint32_t mask,
                       ThresholdTest test, bool copySource);
    // Null tables keep the channel; table words are summed, so they may carry into
    // other channels.
    void paletteMap(BitmapDataCore& source, const Zunder::SRECT& sourceRect, Zunder::SPOINT destinationPoint,
                    const uint32_t* red, const uint32_t* green, const uint32_t* blue, const uint32_t* alpha);
    // Multipliers 0..256 of the source's share of each channel.
    void merge(BitmapDataCore& source, const Zunder::SRECT& sourceRect, Zunder::SPOINT destinationPoint,
               uint32_t redMultiplier, uint32_t greenMultiplier, uint32_t blueMultiplier,
               uint32_t alphaMultiplier);
    enum Channel : uint32_t { kRedChannel = 1, kGreenChannel = 2, kBlueChannel = 4, kAlphaChannel = 8 };
    void copyChannel(BitmapDataCore& source, const Zunder::SRECT& sourceRect, Zunder::SPOINT destinationPoint,
                     uint32_t sourceChannel, uint32_t destinationChannel);
    // A transparent bitmap of the differences of two bitmaps of one size: per pixel the
    // colour differences (alpha 255) or, where only alpha differs, white with the alpha
    // difference. Null when the sizes differ, either is empty, or nothing differs.
    static std::unique_ptr<BitmapDataCore> compare(BitmapDataCore& a, BitmapDataCore& b);

    // Random channel values over `rect` from the minimal-standard generator (seed 0
    // counts as 1): a value lies in low..high (unsigned, wrapping when high < low); with
    // `grayScale` one value gives red, green and blue, else each channel whose bit
    // (Channel) is set draws one, in the order red, green, blue, then alpha for a
    // transparent bitmap (255 without its bit). Unselected channels are 0.
    void noise(const Zunder::SRECT& rect, int32_t seed, uint32_t low, uint32_t high, uint32_t channelOptions,
               bool grayScale);
    struct PerlinNoiseOptions {
        double baseX = 0, baseY = 0;
        int32_t octaves = 0;
        int32_t seed = 0;
        bool stitch = false;
        bool fractalNoise = false;
        uint32_t channelOptions = kRedChannel | kGreenChannel | kBlueChannel;
        bool grayScale = false;
        // One per octave; missing ones are 0.
        std::vector<double> offsetsX, offsetsY;
    };
    // Fractal noise (or turbulence) over `rect`, each octave's point moved by its
    // offsets; the noise channels are taken in the order the channels are chosen, and
    // colours never exceed alpha, so a transparent bitmap stays premultiplied.
    void perlinNoise(const Zunder::SRECT& rect, const PerlinNoiseOptions& options);

    // Recolours the 4-connected region of pixels equal to the one at (x, y), within
    // `rect` (the whole canvas when null; max edges exclusive), to `colour` given in
    // stored form; an opaque canvas gets alpha 255. `changed` receives the pixels
    // written. False when nothing changed, or when the pending segments cannot get
    // memory (the pixels written so far are still in `changed`).
    static bool floodFill(Canvas* canvas, const Zunder::SRECT* rect, int32_t x, int32_t y, uint32_t colour,
                          Zunder::SRECT& changed);

    // Hit tests of this bitmap placed with its top-left pixel at `firstPoint`. A pixel is
    // solid when its alpha reaches the threshold (the low byte of `alphaThreshold`); an
    // opaque bitmap is a solid rectangle; an empty bitmap hits nothing. The point test
    // takes the placed rectangle's edges as inclusive and compares the whole
    // unpremultiplied pixel with the threshold's alpha, so a pixel of exactly that alpha
    // hits only when its colour is not black; rectangles must overlap the bitmap's pixels.
    bool hitTestPoint(uint32_t alphaThreshold, Zunder::SPOINT firstPoint, Zunder::SPOINT point);
    bool hitTestRect(uint32_t alphaThreshold, Zunder::SPOINT firstPoint, const Zunder::SRECT& rect);
    // Two opaque bitmaps hit when their placed rectangles share an edge.
    bool hitTestBitmap(uint32_t alphaThreshold, Zunder::SPOINT firstPoint, BitmapDataCore& other,
                       uint32_t otherAlphaThreshold, Zunder::SPOINT secondPoint);

    // Rows of `rect` (inside the bitmap) to and from unpremultiplied script colours,
    // row by row; writing stores them as setPixel32 does and invalidates `rect`. False
    // when the canvas refuses its lock.
    bool readPixels(const Zunder::SRECT& rect, uint32_t* out);
    bool writePixels(const Zunder::SRECT& rect, const uint32_t* in);
    // As writePixels, of words already in the stored form (premultiplied 0xAARRGGBB;
    // an opaque bitmap still stores alpha 255).
    bool storePixels(const Zunder::SRECT& rect, const uint32_t* stored);
    // As readPixels, of the words in their stored form.
    bool readStoredPixels(const Zunder::SRECT& rect, uint32_t* out);
    // Moves every pixel by (dx, dy); pixels nothing moves onto keep their colour.
    void scroll(int32_t dx, int32_t dy);
    // The bounds of the pixels whose stored form (p & mask) equals `colour` (when
    // `findColor`) or differs from it; (0, 0, 0, 0) when none does. False when the
    // canvas is missing or refuses its lock.
    bool colorBounds(uint32_t mask, uint32_t colour, bool findColor, Zunder::SRECT& bounds);
    // Copies (or, with this bitmap as its own source, fills with `fillColour` in
    // stored form) the rectangle's first pixel and then `numPixels` more in the order
    // of the dissolve sequence from `seed`; answers the seed that continues it.
    int32_t pixelDissolve(BitmapDataCore& source, const Zunder::SRECT& sourceRect,
                          Zunder::SPOINT destinationPoint, int32_t seed, int32_t numPixels,
                          uint32_t fillColour);

    // While locked, writes only collect the changed area.
    void lock() { m_locked = true; }
    void unlock();
    bool isLocked() const { return m_locked; }
    const Zunder::SRECT& changedArea() const { return m_changedArea; }
    // Pixels of `rect` changed; with `mark` they join the changed area.
    void invalidateRect(const Zunder::SRECT& rect, bool mark);
    // Counts the marked changes, locked or not: a copy of the pixels taken at one count
    // is current while the count and the canvas stay.
    uint64_t changeCount() const { return m_changeCount; }

    // Filters `sourceRect` of `source` (which may be this bitmap) into this bitmap: the
    // filtered pixel of source point p lands at destinationPoint + (p - sourceRect's
    // top-left), and the result covers the filter's out rectangle placed the same way.
    enum class FilterOutcome { kApplied, kBadArea, kFailed };
    FilterOutcome applyFilter(BitmapDataCore& source, const Zunder::SRECT& sourceRect,
                              Zunder::SPOINT destinationPoint, const BitmapFilter& filter,
                              int32_t swfVersion);

    void addUser(BitmapDataUser* user);
    void removeUser(BitmapDataUser* user);
    // Drops the pixels; the core stays as an empty bitmap.
    void dispose() {
        m_canvas.reset();
        m_sharesLibraryPixels = false;
    }

private:
    void tellUsers();
    // Runs `visit`(stored source pixel, stored destination pixel) over a copy's clipped
    // rectangles; false when nothing is left after clipping or a canvas refuses a lock.
    template <typename Visit>
    bool forEachCopiedPixel(BitmapDataCore& source, const Zunder::SRECT& sourceRect,
                            Zunder::SPOINT destinationPoint, Visit&& visit);
    // The stored form of an unpremultiplied colour.
    uint32_t storedForm(uint32_t argb) const;
    uint32_t readableForm(uint32_t stored) const;

    BitmapDataHost& m_host;
    std::shared_ptr<Canvas> m_canvas;
    bool m_transparent;
    bool m_sharesLibraryPixels = false;
    bool m_locked = false;
    Zunder::SRECT m_changedArea;
    uint64_t m_changeCount = 0;
    std::vector<BitmapDataUser*> m_users;
};

}  // namespace render
