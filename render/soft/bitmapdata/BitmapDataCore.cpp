/*
 * Holds the pixels of a bitmap, either its own or shared with a library image, and tells
 * registered users which area changed. Shared pixels are copied by `ensureOwnPixels` before they
 * are written to, so the library image keeps its content. Writers report through `invalidateRect`,
 * which gathers areas in `m_changedArea`; `tellUsers` passes the union on at once, or at `unlock`
 * if the bitmap is locked.
 */
#include "render/soft/bitmapdata/BitmapDataCore.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/geom/ColorARGB.h"

namespace render {

using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// Reads or writes one pixel of a canvas under its lock; false outside the canvas or
// when the canvas refuses the lock.
template <typename Access>
bool withPixel(Canvas* canvas, int32_t x, int32_t y, Access&& access) {
    if (!canvas || x < 0 || y < 0 || x >= canvas->width.get() || y >= canvas->height.get()) return false;
    const SRECT one{x, x + 1, y, y + 1};
    if (!canvas->lock(&one, 0)) return false;
    uint8_t* address = canvas->getPixelAddress(x, y);
    if (address) access(*reinterpret_cast<uint32_t*>(address));
    // Runs even when no address was given, since the lock was taken.
    canvas->unlock(0);
    return address != nullptr;
}

// Copies every row of one canvas into another of its size and kind.
bool copyCanvasPixels(Canvas& from, Canvas& to) {
    if (!from.lock(nullptr, 0)) return false;
    if (!to.lock(nullptr, 0)) {
        from.unlock(Canvas::kUnchanged);
        return false;
    }
    // Only the pixel bytes of a row are copied, and each row's address is asked for anew, so the
    // two canvases may pad their rows differently.
    const size_t rowBytes = size_t(from.width.get()) * size_t(Canvas::bitsPerPixel(from.kind.get()) / 8);
    bool copied = true;
    for (int32_t y = 0; y < from.height.get() && copied; ++y) {
        const uint8_t* in = from.getPixelAddress(0, y);
        uint8_t* out = to.getPixelAddress(0, y);
        copied = in && out;
        if (copied) std::memcpy(out, in, rowBytes);
    }
    to.unlock(0);
    from.unlock(Canvas::kUnchanged);
    return copied;
}

}  // namespace

BitmapDataCore::BitmapDataCore(BitmapDataHost& host, int32_t width, int32_t height, bool transparent,
                               uint32_t fillColour)
    : m_host(host), m_transparent(transparent) {
    m_changedArea.setEmpty();
    // A refused size leaves `m_canvas` null. The object still exists, and pixel reads then answer
    // 0 while pixel writes do nothing.
    if (width < 1 || height < 1 || !host.isBitmapSizeAllowed(width, height)) return;
    m_canvas = host.createCanvas(width, height, transparent ? Canvas::kAlpha32 : Canvas::kOpaque32);
    if (!m_canvas) return;
    if (!m_canvas->hasPixels()) {
        m_canvas.reset();
        return;
    }
    // The fill is converted to stored form once, premultiplied when there is alpha and with a top
    // byte of 255 when there is none.
    const uint32_t stored = transparent ? Zunder::scaleColorARGB(fillColour | 0xFF000000u, fillColour >> 24)
                                        : fillColour | 0xFF000000u;
    fillCanvasRect(m_canvas.get(), SRECT{0, width, 0, height}, stored);
}

// The parameter is moved from, so both flags read the member instead. Members are initialised in
// the order the class declares them, so `m_canvas` must be declared before the two flags.
BitmapDataCore::BitmapDataCore(BitmapDataHost& host, std::shared_ptr<Canvas> libraryPixels)
    : m_host(host),
      m_canvas(std::move(libraryPixels)),
      m_transparent(m_canvas && m_canvas->kind.get() == Canvas::kAlpha32),
      m_sharesLibraryPixels(m_canvas != nullptr) {
    m_changedArea.setEmpty();
}

bool BitmapDataCore::ensureOwnPixels() {
    if (!m_canvas) return false;
    if (!m_sharesLibraryPixels) return true;
    Canvas& library = *m_canvas;
    std::unique_ptr<Canvas> own =
        m_host.createCanvas(library.width.get(), library.height.get(), library.kind.get());
    // Nothing is switched until the copy has succeeded; on failure the bitmap goes on sharing the
    // library pixels and the caller must not write.
    if (!own || !copyCanvasPixels(library, *own)) return false;
    // This drops the bitmap's hold on the shared canvas, so `library` may refer to a destroyed
    // object from here on.
    m_canvas = std::move(own);
    m_sharesLibraryPixels = false;
    return true;
}

std::unique_ptr<BitmapDataCore> BitmapDataCore::clone() {
    // While the pixels are still the library's, the clone shares them too, and each bitmap takes
    // its own copy when it is first written to.
    if (m_sharesLibraryPixels) return std::make_unique<BitmapDataCore>(m_host, m_canvas);
    auto copy = std::make_unique<BitmapDataCore>(m_host, getWidth(), getHeight(), m_transparent, 0);
    if (!copy->m_canvas || !copyCanvasPixels(*m_canvas, *copy->m_canvas)) return nullptr;
    return copy;
}

// Answers 0 for a point outside the bitmap or a refused lock, the same value as a fully
// transparent pixel.
uint32_t BitmapDataCore::getPixel32(int32_t x, int32_t y) {
    uint32_t stored = 0;
    if (!withPixel(m_canvas.get(), x, y, [&](uint32_t& pixel) { stored = pixel; })) return 0;
    return m_transparent ? Zunder::unpremultiplyARGB(stored) : stored;
}

void BitmapDataCore::setPixel32(int32_t x, int32_t y, uint32_t argb) {
    const uint32_t stored =
        m_transparent ? Zunder::scaleColorARGB(argb | 0xFF000000u, argb >> 24) : argb | 0xFF000000u;
    if (withPixel(writableCanvas(), x, y, [&](uint32_t& pixel) { pixel = stored; }))
        invalidateRect(SRECT{x, x + 1, y, y + 1}, true);
}

void BitmapDataCore::setPixel(int32_t x, int32_t y, uint32_t rgb) {
    const bool written = withPixel(writableCanvas(), x, y, [&](uint32_t& pixel) {
        // Keeps the alpha already stored and scales the new colour by it, so the word stays
        // premultiplied. The right side reads the old pixel before the assignment replaces it.
        pixel = Zunder::scaleColorARGB(rgb | 0xFF000000u, pixel >> 24);
    });
    if (written) invalidateRect(SRECT{x, x + 1, y, y + 1}, true);
}

void BitmapDataCore::copyPixels(BitmapDataCore& source, const SRECT& sourceRect, SPOINT destinationPoint,
                                BitmapDataCore* alphaSource, SPOINT alphaPoint, bool mergeAlpha) {
    // Must come before `*m_canvas` is used below, as it can put another canvas in its place.
    if (!ensureOwnPixels() || !source.m_canvas) return;
    // An alpha source that has no canvas is treated as if none had been given.
    const CopyAlphaSource alpha{alphaSource ? alphaSource->m_canvas.get() : nullptr, alphaPoint};
    SRECT changed;
    copyPixelsCore(*source.m_canvas, *m_canvas, sourceRect, destinationPoint, alpha.canvas ? &alpha : nullptr,
                   !mergeAlpha, m_host.pixelBandWorkers(), &changed);
    if (!changed.isEmpty()) invalidateRect(changed, true);
}

void BitmapDataCore::colorTransform(const SRECT& rect, const Zunder::ColorTransform& transform) {
    if (rect.isEmpty() || !ensureOwnPixels()) return;
    colorTransformCanvas(m_canvas.get(), rect, transform, m_host.pixelBandWorkers());
    SRECT inside;
    // The reported area is cut to the bitmap, so users never hear of pixels outside it, and
    // nothing is reported when the rectangle misses the bitmap.
    SRECT::setIntersection(inside, rect, SRECT{0, getWidth(), 0, getHeight()});
    if (!inside.isEmpty() && inside.xmin < inside.xmax && inside.ymin < inside.ymax)
        invalidateRect(inside, true);
}

// With `mark` the area and the count grow even while locked; without it, only what is already
// gathered is passed on. Writing pixels (2,3) and (10,5) under a lock leads to one report of x 2
// to 11, y 3 to 6.
void BitmapDataCore::invalidateRect(const SRECT& rect, bool mark) {
    if (mark) {
        SRECT::setUnion(m_changedArea, m_changedArea, rect);
        ++m_changeCount;
    }
    if (!m_locked) tellUsers();
}

// `m_locked` is a flag and not a count, so a single call releases the bitmap however often it was
// locked.
void BitmapDataCore::unlock() {
    m_locked = false;
    tellUsers();
}

void BitmapDataCore::tellUsers() {
    if (m_changedArea.isEmpty()) return;
    const SRECT changed = m_changedArea;
    // Cleared before the calls, so a user that changes the bitmap in answer starts a new area
    // instead of having its change wiped. Users must not be added or removed during these calls,
    // because that would invalidate the loop over `m_users`.
    m_changedArea.setEmpty();
    for (BitmapDataUser* user : m_users) user->bitmapDataChanged(changed);
}

void BitmapDataCore::addUser(BitmapDataUser* user) {
    // Null and repeated users are ignored, so each one is told once per report. The pointers are
    // not owned: a user must be removed before it is destroyed.
    if (user && std::find(m_users.begin(), m_users.end(), user) == m_users.end()) m_users.push_back(user);
}

void BitmapDataCore::removeUser(BitmapDataUser* user) {
    std::erase(m_users, user);
}

}  // namespace render
