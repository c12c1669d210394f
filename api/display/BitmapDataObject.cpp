/*
 * Carries script calls on a bitmap down to a shared BitmapDataCore, reached through m_core. A
 * typical operation turns its script arguments into plain rectangles and points, gets a usable
 * core from validCore, clips the area to the bitmap and then works on the core or its canvas. Bulk
 * pixel transfers go through a temporary vector of 32-bit words, which keeps script containers
 * apart from the canvas. Cores come from _init or, for results such as a clone or a comparison,
 * through createForCore. After dispose the object has no core, and operations that go through
 * validCore raise an ArgumentError.
 */
#include "api/display/BitmapDataObject.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/BitmapObject.h"
#include "api/geom/ColorTransformObject.h"
#include "api/geom/RectangleObject.h"
#include "api/media/SoundAccess.h"
#include "base/geom/ColorARGB.h"
#include "base/geom/ColorTransform.h"
#include "display/swf/SCharacter.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerBitmapHost.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/script/BitmapEncoding.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/surfaces/PixelBlocks.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/exec/SaturatingConversions.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using render::BitmapDataCore;
using Zunder::SPOINT;
using Zunder::SRECT;

namespace Api = abcblock::Api;

namespace {

// The clipping result for "nothing left". Its edges are equal, so isEmptyArea holds for it
// whatever SRECT::isEmpty answers.
constexpr SRECT kEmptyRect{0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF};

// The edges are listed as both x edges, then both y edges, and the upper ones are exclusive: a
// bitmap of 10 by 20 gives 0, 10, 0, 20.
SRECT wholeBitmap(const BitmapDataCore& core) {
    return SRECT{0, core.getWidth(), 0, core.getHeight()};
}

// Also true for a rectangle whose edges are swapped, so code past this test can subtract the edges
// and get positive sizes.
bool isEmptyArea(const SRECT& rect) {
    return rect.isEmpty() || rect.xmin >= rect.xmax || rect.ymin >= rect.ymax;
}

// The pixels of a clipped, non-empty area.
size_t pixelCount(const SRECT& inside) {
    // Each side is widened before the multiplication, because the product can leave 32-bit signed
    // range: 50000 by 50000 is 2500000000 pixels.
    return size_t(inside.xmax - inside.xmin) * size_t(inside.ymax - inside.ymin);
}

// The cast is unchecked, so this may be called only with the core of a player.
coreplayer::PlayerBitmapHost& hostOf(AvmCore* core) {
    return static_cast<coreplayer::PlayerAvmCore*>(core)->bitmapHost();
}

// The stored form of a script colour in a transparent bitmap; an opaque bitmap's
// operations force alpha 255 themselves.
uint32_t premultiplied(uint32_t color) {
    // Alpha is raised to 255 before scaling, so that scaling by the colour's own alpha brings it
    // back to that alpha. Scaling the colour as it came would apply the alpha to itself as well.
    return Zunder::scaleColorARGB(color | 0xFF000000u, color >> 24);
}

// Reverses the four bytes, so 0x11223344 becomes 0x44332211. Applying it twice gives the word
// back, which lets reading and writing share it.
uint32_t byteSwapped(uint32_t word) {
    return word >> 24 | (word >> 8 & 0xFF00u) | (word << 8 & 0xFF0000u) | word << 24;
}

// For code that writes to a canvas directly or compares with its words. In an opaque bitmap
// 0x00123456 is stored as 0xFF123456, the alpha given by script being dropped.
uint32_t storedColour(const BitmapDataCore& bitmap, uint32_t color) {
    return bitmap.isTransparent() ? premultiplied(color) : color | 0xFF000000u;
}

// The operation names of threshold, in the order of BitmapDataCore::ThresholdTest.
constexpr const char* kThresholdOperations[] = {"<", ">", "==", "!=", "<=", ">="};

}  // namespace

// A new object has no core yet; until _init or setCore provides one, validCore throws.
BitmapDataObject::BitmapDataObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

BitmapDataObject::~BitmapDataObject() = default;

// Replaces the core this object shares. The former one is released here and goes away if nobody
// else holds it.
void BitmapDataObject::setCore(std::shared_ptr<BitmapDataCore> core) {
    m_core = std::move(core);
}

// Wraps an existing core in a script object of the plain BitmapData class, whatever class the
// caller's own object has.
BitmapDataObject* BitmapDataObject::createForCore(Toplevel* toplevel, std::shared_ptr<BitmapDataCore> core) {
    ScriptObject* made = constructBlockClass(
        toplevel, ClassBlock::Api, Api::vantor_display_BitmapData::classIndex, {intToAtom(1), intToAtom(1)});
    // The size of 1 by 1 only serves the constructor; the core that construction gave is replaced
    // at once by the wanted one.
    auto* bitmap = static_cast<BitmapDataObject*>(made);
    bitmap->setCore(std::move(core));
    return bitmap;
}

// The gate for operations that need pixels. Both tests count: dispose empties m_core of this
// object alone, while another object sharing the core still points to it and has to notice that
// its canvas is gone. The throw must not return, since the core is dereferenced right after.
BitmapDataCore& BitmapDataObject::validCore() {
    if (!m_core || !m_core->hasCanvas())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    return *m_core;
}

// Raises a TypeError that carries the parameter's name as script knows it. Callers use the
// argument straight afterwards and rely on the throw leaving the method.
void BitmapDataObject::checkNotNull(const void* argument, const char* parameterName) {
    if (!argument)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1(parameterName));
}

// The null test has to come first because validCore is called on the argument itself. Null is thus
// a TypeError, and a bitmap without pixels an ArgumentError.
BitmapDataCore& BitmapDataObject::validCoreOf(BitmapDataObject* bitmap, const char* parameterName) {
    checkNotNull(bitmap, parameterName);
    return bitmap->validCore();
}

// The cast trusts the caller that the object is a Rectangle; only null is caught here. The result
// is not clipped and may lie partly or wholly outside the bitmap.
SRECT BitmapDataObject::rectArgument(ScriptObject* rect, const char* parameterName) {
    checkNotNull(rect, parameterName);
    return static_cast<RectangleObject*>(rect)->toSRECT();
}

// Reads x and y as public properties by name, x first, so the object need not be cast to a native
// point type. Values out of range are held at the 32-bit limits: 3000000000 becomes 2147483647.
SPOINT BitmapDataObject::pointArgument(ScriptObject* point, const char* parameterName) {
    checkNotNull(point, parameterName);
    AvmCore* avm = core();
    auto coordinate = [&](const char* name) {
        return saturatingInt32(
            avm->toNumber(toplevel()->getPublicProperty(point->toAtom(), avm->internStringLatin1(name))));
    };
    return SPOINT{coordinate("x"), coordinate("y")};
}

// Cuts a rectangle to the pixels that exist. On a bitmap of 100 by 100, x from -10 to 50 and y
// from 90 to 200 become 0 to 50 and 90 to 100. Without a core the size counts as 0, so the answer
// is the empty rectangle and not an error.
SRECT BitmapDataObject::clippedToBitmap(const SRECT& rect) {
    const int64_t xmin = std::max<int64_t>(rect.xmin, 0), ymin = std::max<int64_t>(rect.ymin, 0);
    const int64_t xmax = std::min<int64_t>(rect.xmax, m_core ? m_core->getWidth() : 0);
    const int64_t ymax = std::min<int64_t>(rect.ymax, m_core ? m_core->getHeight() : 0);
    if (xmin >= xmax || ymin >= ymax) return kEmptyRect;
    // Narrowing loses nothing: the lower edges are at least 0, the upper ones at most the bitmap's
    // size, and each lower edge is below its upper one.
    return SRECT{int32_t(xmin), int32_t(xmax), int32_t(ymin), int32_t(ymax)};
}

// ----- construction and size

// A class bound to a library bitmap character makes a bitmap that shares that
// character's decoded pixels until its first write, which copies them, so no write
// reaches the character or another object made of it; the size arguments are then not
// used.
void BitmapDataObject::_init(int32_t width, int32_t height, bool transparent, uint32_t fillColor) {
    // The lookup uses the traits of the object's own class, so a subclass bound to a character
    // finds its bitmap. A toplevel of another kind has no characters, and the size arguments then
    // decide.
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    if (coreplayer::SCharacter* character =
            playerToplevel ? playerToplevel->findCharacterForClass(vtable()->traits(),
                                                                   int32_t(coreplayer::CharacterType::Bitmap))
                           : nullptr) {
        m_core = libraryCore(*character);
        return;
    }
    // Built aside and stored only once it is known to have a canvas, so a refused size raises the
    // error and leaves m_core as it was.
    auto made = std::make_shared<BitmapDataCore>(hostOf(core()), width, height, transparent, fillColor);
    if (!made->hasCanvas()) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    m_core = std::move(made);
}

// Makes a separate core for the calling object around pixels that may be shared. Pixels that
// cannot be had raise the same ArgumentError as a refused size.
std::shared_ptr<BitmapDataCore> BitmapDataObject::libraryCore(coreplayer::SCharacter& character) {
    coreplayer::PlayerBitmapHost& host = hostOf(core());
    std::shared_ptr<render::Canvas> pixels = character.libraryPixels(host);
    if (!pixels) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    return std::make_shared<BitmapDataCore>(host, std::move(pixels));
}

// The copy is a plain BitmapData even when this object is of a subclass. A core that could not be
// copied comes back null and is reported as an invalid bitmap.
BitmapDataObject* BitmapDataObject::clone() {
    std::shared_ptr<BitmapDataCore> copy = validCore().clone();
    if (!copy) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    return createForCore(toplevel(), std::move(copy));
}

int32_t BitmapDataObject::get_width() {
    return validCore().getWidth();
}

int32_t BitmapDataObject::get_height() {
    return validCore().getHeight();
}

bool BitmapDataObject::get_transparent() {
    return validCore().isTransparent();
}

// Builds a Rectangle at the origin from the current size on every call, so a script that changes
// the result does not resize the bitmap.
ScriptObject* BitmapDataObject::get_rect() {
    BitmapDataCore& bitmap = validCore();
    auto* playerToplevel = static_cast<coreplayer::PlayerToplevel*>(toplevel());
    return atomObject(playerToplevel->createRectangle(0, 0, bitmap.getWidth(), bitmap.getHeight()));
}

// ----- single pixels

uint32_t BitmapDataObject::getPixel(int32_t x, int32_t y) {
    // Drops the alpha byte: a pixel read as 0x80123456 is returned as 0x123456.
    return validCore().getPixel32(x, y) & 0xFFFFFF;
}

uint32_t BitmapDataObject::getPixel32(int32_t x, int32_t y) {
    return validCore().getPixel32(x, y);
}

// The script's colour goes to the core as it is, alpha bits included, without the storedColour
// step that fillRect needs.
void BitmapDataObject::setPixel(int32_t x, int32_t y, uint32_t color) {
    validCore().setPixel(x, y, color);
}

void BitmapDataObject::setPixel32(int32_t x, int32_t y, uint32_t color) {
    validCore().setPixel32(x, y, color);
}

// ----- rectangles

void BitmapDataObject::fillRect(ScriptObject* rect, uint32_t color) {
    // Arguments are converted before the bitmap is checked, so a null rectangle on a disposed
    // bitmap raises the TypeError for the rectangle.
    const SRECT area = rectArgument(rect, "rect");
    BitmapDataCore& bitmap = validCore();
    const SRECT inside = clippedToBitmap(area);
    if (isEmptyArea(inside)) return;
    // The fill goes past the core straight to its canvas, so the colour must be in stored form
    // already and the changed area must be reported by hand on the next line.
    render::fillCanvasRect(bitmap.writableCanvas(), inside, storedColour(bitmap, color));
    bitmap.invalidateRect(inside, true);
}

// An alpha bitmap counts only when it has pixels and is transparent; its point defaults
// to the origin.
void BitmapDataObject::copyPixels(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect,
                                  ScriptObject* destPoint, BitmapDataObject* alphaBitmapData,
                                  ScriptObject* alphaPoint, bool mergeAlpha) {
    // The source's null test must come before its validCore call further down, as that call is
    // made on the object.
    checkNotNull(sourceBitmapData, "sourceBitmapData");
    const SRECT from = rectArgument(sourceRect, "sourceRect");
    const SPOINT to = pointArgument(destPoint, "destPoint");
    BitmapDataCore& destination = validCore();
    BitmapDataCore& source = sourceBitmapData->validCore();
    BitmapDataCore* alpha = nullptr;
    if (alphaBitmapData) {
        // Taken through sharedCore because validCore would throw: an alpha bitmap that cannot be
        // used is ignored and the copy goes on without it.
        const std::shared_ptr<BitmapDataCore>& alphaCore = alphaBitmapData->sharedCore();
        if (alphaCore && alphaCore->hasCanvas() && alphaCore->isTransparent()) alpha = alphaCore.get();
    }
    // The point is converted only when the alpha bitmap takes part, so otherwise its x and y are
    // not even read.
    const SPOINT alphaAt = alpha && alphaPoint ? pointArgument(alphaPoint, "alphaPoint") : SPOINT{0, 0};
    destination.copyPixels(source, from, to, alpha, alphaAt, mergeAlpha);
}

void BitmapDataObject::colorTransform(ScriptObject* rect, ScriptObject* colorTransform) {
    const SRECT area = rectArgument(rect, "rect");
    checkNotNull(colorTransform, "colorTransform");
    BitmapDataCore& bitmap = validCore();
    Zunder::ColorTransform transform;
    static_cast<ColorTransformObject*>(colorTransform)->toColorTransform(transform);
    const SRECT inside = clippedToBitmap(area);
    // Returns only after the arguments and the bitmap were checked, so a null argument raises its
    // error even when the rectangle misses the bitmap.
    if (isEmptyArea(inside)) return;
    bitmap.colorTransform(inside, transform);
}

// The colour is compared and written in the stored form, so it is premultiplied first.
uint32_t BitmapDataObject::threshold(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect,
                                     ScriptObject* destPoint, String* operation, uint32_t threshold,
                                     uint32_t color, uint32_t mask, bool copySource) {
    checkNotNull(sourceBitmapData, "sourceBitmapData");
    const SRECT from = rectArgument(sourceRect, "sourceRect");
    const SPOINT to = pointArgument(destPoint, "destPoint");
    checkNotNull(operation, "operationStr");
    // The index of the matching name becomes the ThresholdTest value, so "==" gives 2. The table
    // and that enumeration must be changed together. The names differ from one another, so at most
    // one matches, and -1 is left for an unknown one.
    int32_t test = -1;
    for (int32_t i = 0; i < int32_t(std::size(kThresholdOperations)); ++i)
        if (operation->equalsLatin1(kThresholdOperations[i])) test = i;
    AvmCore* avm = core();
    if (test < 0)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidParameterType,
                                       avm->newStringLatin1("3"), avm->newStringLatin1("Operation"));
    // Reached only with a known operation: a wrong operation name is reported before a bitmap
    // without pixels.
    BitmapDataCore& destination = validCore();
    BitmapDataCore& source = sourceBitmapData->validCore();
    const uint32_t stored = premultiplied(color);
    return destination.threshold(source, from, to, threshold, stored, mask,
                                 BitmapDataCore::ThresholdTest(test), copySource);
}

void BitmapDataObject::floodFill(int32_t x, int32_t y, uint32_t color) {
    BitmapDataCore& bitmap = validCore();
    // Starts empty and is filled in by the core, so a fill that reports no changed area causes no
    // redraw.
    SRECT changed = kEmptyRect;
    // This works on the canvas and not through the bitmap, hence the colour in stored form and the
    // separate invalidation. Asking for the writable canvas is what keeps the write from pixels
    // shared with a library character.
    const bool filled = BitmapDataCore::floodFill(bitmap.writableCanvas(), nullptr, x, y,
                                                  storedColour(bitmap, color), changed);
    if (filled && !isEmptyArea(changed)) bitmap.invalidateRect(changed, true);
}

// Only the objects are checked here; the four multipliers reach the core unclamped.
void BitmapDataObject::merge(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect,
                             ScriptObject* destPoint, uint32_t redMultiplier, uint32_t greenMultiplier,
                             uint32_t blueMultiplier, uint32_t alphaMultiplier) {
    checkNotNull(sourceBitmapData, "sourceBitmapData");
    const SRECT from = rectArgument(sourceRect, "sourceRect");
    const SPOINT to = pointArgument(destPoint, "destPoint");
    BitmapDataCore& destination = validCore();
    BitmapDataCore& source = sourceBitmapData->validCore();
    destination.merge(source, from, to, redMultiplier, greenMultiplier, blueMultiplier, alphaMultiplier);
}

// The channel numbers are passed on unchecked, so what a value naming no single channel does is up
// to the core.
void BitmapDataObject::copyChannel(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect,
                                   ScriptObject* destPoint, uint32_t sourceChannel, uint32_t destChannel) {
    checkNotNull(sourceBitmapData, "sourceBitmapData");
    const SRECT from = rectArgument(sourceRect, "sourceRect");
    const SPOINT to = pointArgument(destPoint, "destPoint");
    BitmapDataCore& destination = validCore();
    BitmapDataCore& source = sourceBitmapData->validCore();
    destination.copyChannel(source, from, to, sourceChannel, destChannel);
}

// -3 for another width, -4 for another height, -2 for a bitmap without pixels, 0 when
// equal, else a new BitmapData of the differences.
Atom BitmapDataObject::compare(BitmapDataObject* otherBitmapData) {
    checkNotNull(otherBitmapData, "otherBitmapData");
    BitmapDataCore& bitmap = validCore();
    // Read through sharedCore since a missing canvas is an answer here, not an error; only a
    // missing core throws.
    const std::shared_ptr<BitmapDataCore>& other = otherBitmapData->sharedCore();
    if (!other) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    // The order of the tests decides the answer: 10 by 10 against 12 by 15 gives -3, as the width
    // is looked at first. Both bitmaps have the same size once the canvas test is reached.
    if (other->getWidth() != bitmap.getWidth()) return intToAtom(-3);
    if (other->getHeight() != bitmap.getHeight()) return intToAtom(-4);
    if (!other->hasCanvas()) return intToAtom(-2);
    // Null stands for equal bitmaps. Otherwise ownership of the difference moves into the new
    // script object.
    std::unique_ptr<BitmapDataCore> difference = BitmapDataCore::compare(bitmap, *other);
    if (!difference) return intToAtom(0);
    return createForCore(toplevel(), std::shared_ptr<BitmapDataCore>(std::move(difference)))->toAtom();
}

// A point whose sum with the bitmap's size leaves 32 bits is ArgumentError 1508 naming
// it; thresholds above 255 count as 255.
bool BitmapDataObject::hitTest(ScriptObject* firstPoint, uint32_t firstAlphaThreshold, Atom secondObject,
                               ScriptObject* secondBitmapDataPoint, uint32_t secondAlphaThreshold) {
    const SPOINT first = pointArgument(firstPoint, "firstPoint");
    BitmapDataCore& bitmap = validCore();
    AvmCore* avm = core();
    // The sums are made in 64 bits so that they cannot wrap. With x at 2147483600 and a width of
    // 100 the sum is 2147483700, above 2147483647, and the call is refused. Negative points pass,
    // since adding a size only raises them.
    auto checkPlacement = [&](SPOINT point, const BitmapDataCore& placed, const char* name) {
        if (int64_t(point.x) + placed.getWidth() > INT32_MAX ||
            int64_t(point.y) + placed.getHeight() > INT32_MAX)
            toplevel()->throwArgumentError(ErrorId::InvalidArgumentValue, avm->newStringLatin1(name));
    };
    checkPlacement(first, bitmap, "firstPoint");
    const uint32_t firstThreshold = std::min<uint32_t>(firstAlphaThreshold, 255);
    const uint32_t secondThreshold = std::min<uint32_t>(secondAlphaThreshold, 255);
    // A number, string or null gives no object, so the class tests below all fail and the call
    // ends in the error for an unusable second object.
    ScriptObject* second = isObjectAtom(secondObject) ? atomObject(secondObject) : nullptr;
    Toplevel* world = toplevel();
    auto isA = [&](uint32_t classIndex) { return second && isApiInstance(world, second, classIndex); };
    // For a Rectangle or a Point the second object gives its own position, so
    // secondBitmapDataPoint and the second threshold are not looked at and may be null or
    // anything.
    if (isA(Api::vantor_geom_Rectangle::classIndex))
        return bitmap.hitTestRect(firstThreshold, first, static_cast<RectangleObject*>(second)->toSRECT());
    if (isA(Api::vantor_geom_Point::classIndex))
        return bitmap.hitTestPoint(firstThreshold, first, pointArgument(second, "secondObject"));
    // A Bitmap stands for the bitmap data it shows. One that shows none leaves this null and gets
    // the same error as an object of a foreign class.
    BitmapDataObject* other = nullptr;
    if (isA(Api::vantor_display_BitmapData::classIndex))
        other = static_cast<BitmapDataObject*>(second);
    else if (isA(Api::vantor_display_Bitmap::classIndex))
        other = static_cast<BitmapObject*>(second)->get_bitmapData();
    if (!other)
        world->throwArgumentError(coreplayer::PlayerErrorId::InvalidParameterType,
                                  avm->newStringLatin1("secondObject"), avm->newStringLatin1("BitmapData"));
    // Needed only between two bitmaps, which is why a null point is reported this late.
    const SPOINT secondAt = pointArgument(secondBitmapDataPoint, "secondBitmapDataPoint");
    BitmapDataCore& otherCore = other->validCore();
    checkPlacement(secondAt, otherCore, "secondBitmapDataPoint");
    return bitmap.hitTestBitmap(firstThreshold, first, otherCore, secondThreshold, secondAt);
}

// ----- noise

// A low above 255 counts as 255, a high below low as low and above 255 as 255.
void BitmapDataObject::noise(int32_t randomSeed, uint32_t low, uint32_t high, uint32_t channelOptions,
                             bool grayScale) {
    BitmapDataCore& bitmap = validCore();
    // The high bound is compared with the low one after that was clamped, so the range is in order
    // and within 255. Low 300 with high 100 gives 255 and 255; low 50 with high 20 gives 50 and
    // 50.
    const uint32_t lowest = std::min<uint32_t>(low, 255);
    const uint32_t highest = high < lowest ? lowest : std::min<uint32_t>(high, 255);
    bitmap.noise(wholeBitmap(bitmap), randomSeed, lowest, highest, channelOptions, grayScale);
}

// At most 255 octaves; octave i moves by the x and y of element i of `offsets` when that
// is a Point, else by nothing.
void BitmapDataObject::perlinNoise(double baseX, double baseY, uint32_t numOctaves, int32_t randomSeed,
                                   bool stitch, bool fractalNoise, uint32_t channelOptions, bool grayScale,
                                   ScriptObject* offsets) {
    BitmapDataCore& bitmap = validCore();
    BitmapDataCore::PerlinNoiseOptions options;
    options.baseX = baseX;
    options.baseY = baseY;
    options.octaves = int32_t(std::min<uint32_t>(numOctaves, 255));
    options.seed = randomSeed;
    options.stitch = stitch;
    options.fractalNoise = fractalNoise;
    options.channelOptions = channelOptions;
    options.grayScale = grayScale;
    // Both lists get one entry per octave whatever the script passed, so octaves without a Point
    // keep an offset of 0.
    options.offsetsX.assign(size_t(options.octaves), 0);
    options.offsetsY.assign(size_t(options.octaves), 0);
    // No array, or an object that is none, skips the loop and leaves the offsets at 0.
    if (auto* array = coreplayer::PlayerToplevel::asArray(offsets ? offsets->toAtom() : kNullObjectAtom)) {
        AvmCore* avm = core();
        // Bounded by both lengths: with 5 octaves and 3 elements the last two octaves stay put,
        // and with 5 elements and 3 octaves the last two elements are not read.
        const uint32_t count = std::min<uint32_t>(array->getLengthProperty(), uint32_t(options.octaves));
        for (uint32_t i = 0; i < count; ++i) {
            const Atom element = array->getUintProperty(i);
            // A skipped element still uses up its index, so element 2 belongs to octave 2 even
            // when element 1 is not a Point.
            if (!isObjectAtom(element) ||
                !isApiInstance(toplevel(), atomObject(element), Api::vantor_geom_Point::classIndex))
                continue;
            // Kept as a floating-point number, unlike in pointArgument, so an octave can move by
            // part of a pixel.
            auto coordinate = [&](const char* name) {
                return avm->toNumber(toplevel()->getPublicProperty(element, avm->internStringLatin1(name)));
            };
            options.offsetsX[i] = coordinate("x");
            options.offsetsY[i] = coordinate("y");
        }
    }
    bitmap.perlinNoise(wholeBitmap(bitmap), options);
}

// ----- pixel blocks

std::vector<uint32_t> BitmapDataObject::pixelsOf(BitmapDataCore& bitmap, const SRECT& inside) {
    // The area must be clipped and not empty, since its edges are subtracted to size the buffer. A
    // failed read throws instead of handing out the zeroed buffer.
    std::vector<uint32_t> pixels(pixelCount(inside));
    if (!bitmap.readPixels(inside, pixels.data()))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    return pixels;
}

// The area's pixels go out as words in the array's byte order; an array whose position
// plus the area's bytes leaves 32 bits is MemoryError 1000, before anything is written.
void BitmapDataObject::copyPixelsToByteArray(ScriptObject* rect, ScriptObject* data) {
    const SRECT area = rectArgument(rect, "rect");
    checkNotNull(data, "data");
    BitmapDataCore& bitmap = validCore();
    const SRECT inside = clippedToBitmap(area);
    ByteArray& bytes = static_cast<ByteArrayObject*>(data)->byteArray();
    // Counted in bytes and in 64 bits, 4 for each pixel. An array at position 4294967290 has no
    // room for two pixels: the sum, 4294967298, is above 4294967295.
    const uint64_t count =
        isEmptyArea(inside) ? 0
                            : uint64_t(inside.xmax - inside.xmin) * uint64_t(inside.ymax - inside.ymin) * 4;
    if (uint64_t(bytes.position()) + count > UINT32_MAX) toplevel()->throwMemoryError(ErrorId::OutOfMemory);
    if (count == 0) return;
    std::vector<uint32_t> pixels = pixelsOf(bitmap, inside);
    // The words lie little-endian in memory, so only a big-endian array needs the swap. Pixel
    // 0xFF102030 then goes out as the bytes FF 10 20 30, and as 30 20 10 FF without it.
    if (bytes.endian != DataIOBase::kLittleEndian)
        for (uint32_t& pixel : pixels) pixel = byteSwapped(pixel);
    // The cast cannot cut the count, because the position check above has already held it within
    // 32 bits.
    bytes.write(pixels.data(), uint32_t(count));
}

// The compressor's class picks the format. The rectangle is clipped first; the bytes
// are appended at the array's position while the array is guarded.
ByteArrayObject* BitmapDataObject::encode(ScriptObject* rect, Atom compressor, ScriptObject* byteArray) {
    // The bitmap is checked before the arguments here, so a disposed bitmap is reported ahead of a
    // null rectangle, the other way round from fillRect.
    BitmapDataCore& bitmap = validCore();
    const SRECT area = rectArgument(rect, "rectangle");
    // Only null and undefined stop here. A number or string goes on, matches no options class and
    // ends as InvalidParam.
    if (isNullOrUndefinedAtom(compressor))
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("compressor"));
    const SRECT inside = clippedToBitmap(area);
    // Nothing to encode is an error, whereas the other pixel operations treat an empty area as
    // nothing to do.
    if (isEmptyArea(inside)) toplevel()->throwArgumentError(ErrorId::IndexOutOfBounds);
    // A given array is written to and returned itself; a new one is made only when none was
    // passed.
    ByteArrayObject* bytes =
        byteArray ? static_cast<ByteArrayObject*>(byteArray) : ByteArrayObject::create(toplevel());
    // Placed before the options are read, so the array is already guarded while those property
    // reads go on, and it stays so until the method is left.
    ByteArrayUseGuard guard(toplevel(), bytes->byteArray());
    ScriptObject* options = isObjectAtom(compressor) ? atomObject(compressor) : nullptr;
    auto isOptions = [&](uint32_t classIndex) {
        return options && isApiInstance(toplevel(), options, classIndex);
    };
    // The fields belong to a later API version than the unversioned public namespace.
    AvmCore* avm = core();
    auto field = [&](const char* name) {
        const Multiname multiname(avm->publicNamespaces, avm->internStringLatin1(name));
        return toplevel()->getproperty(compressor, &multiname, toplevel()->toVTable(compressor));
    };
    // A negative value turns into a large unsigned one, -1 into 4294967295, so the single
    // upper-bound tests below refuse both ends.
    auto uintField = [&](const char* name) { return uint32_t(avm->toInt32(field(name))); };
    auto* canvas = bitmap.canvas();
    // Stays false when there is no canvas or the encoder fails; both end in the same
    // OperationFailed error after the branches.
    bool written = false;
    if (isOptions(Api::vantor_display_PNGEncoderOptions::classIndex)) {
        const bool fast = avm->toBoolean(field("fastCompression"));
        written = canvas && render::encodeCanvasPng(*canvas, inside, bytes->byteArray(), fast);
    } else if (isOptions(Api::vantor_display_JPEGEncoderOptions::classIndex)) {
        const uint32_t quality = uintField("quality");
        if (quality > 100) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
        written = canvas && render::encodeCanvasJpeg(*canvas, inside, bytes->byteArray(), quality);
    } else if (isOptions(Api::vantor_display_JPEGXREncoderOptions::classIndex)) {
        const uint32_t quantization = uintField("quantization");
        if (quantization > 100) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
        String* colorSpace = avm->coerceToString(field("colorSpace"));
        if (!colorSpace)
            toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                       core()->newStringLatin1("colorspace"));
        // "auto" is treated like "4:4:4". The value 0 is no format but marks a name that matched
        // nothing, and it is refused before the encoder sees it.
        const uint32_t format = colorSpace->equalsLatin1("auto") || colorSpace->equalsLatin1("4:4:4") ? 3
                                : colorSpace->equalsLatin1("4:2:2")                                   ? 2
                                : colorSpace->equalsLatin1("4:2:0")                                   ? 1
                                                                                                      : 0;
        if (format == 0) toplevel()->throwArgumentError(ErrorId::InvalidParam);
        const uint32_t trimFlexBits = uintField("trimFlexBits");
        if (trimFlexBits > 255) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
        written = canvas && render::encodeCanvasJpegXr(*canvas, inside, bytes->byteArray(), format,
                                                       quantization, trimFlexBits);
    } else {
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    }
    if (!written) toplevel()->throwError(coreplayer::PlayerErrorId::OperationFailed);
    return bytes;
}

// A null rectangle is reported by the call below, and an area outside the bitmap gives an array
// with no bytes.
ByteArrayObject* BitmapDataObject::getPixels(ScriptObject* rect) {
    ByteArrayObject* bytes = ByteArrayObject::create(toplevel());
    copyPixelsToByteArray(rect, bytes);
    return bytes;
}

// The whole area is read before any pixel is written: an array that holds less raises
// its end-of-file error (2030) and leaves both the bitmap and its position as they were.
void BitmapDataObject::setPixels(ScriptObject* rect, ScriptObject* inputByteArray) {
    const SRECT area = rectArgument(rect, "rect");
    checkNotNull(inputByteArray, "inputByteArray");
    BitmapDataCore& bitmap = validCore();
    const SRECT inside = clippedToBitmap(area);
    // Returns before the array is touched, so a rectangle outside the bitmap takes no bytes from
    // it.
    if (isEmptyArea(inside)) return;
    std::vector<uint32_t> pixels(pixelCount(inside));
    ByteArray& bytes = static_cast<ByteArrayObject*>(inputByteArray)->byteArray();
    bytes.read(pixels.data(), uint32_t(pixels.size() * 4));
    // The mirror of the swap in copyPixelsToByteArray: bytes written with one byte order and read
    // back with the same one give the same pixel words.
    if (bytes.endian != DataIOBase::kLittleEndian)
        for (uint32_t& pixel : pixels) pixel = byteSwapped(pixel);
    bitmap.writePixels(inside, pixels.data());
}

ScriptObject* BitmapDataObject::getVector(ScriptObject* rect) {
    const SRECT area = rectArgument(rect, "rect");
    BitmapDataCore& bitmap = validCore();
    const SRECT inside = clippedToBitmap(area);
    auto* vectors = static_cast<UIntVectorClass*>(toplevel()->builtinClass(UIntVectorKind::kClassId));
    // An area outside the bitmap gives a vector of length 0, not null.
    if (isEmptyArea(inside)) return vectors->newVector();
    const std::vector<uint32_t> pixels = pixelsOf(bitmap, inside);
    UIntVectorObject* vector = vectors->newVector(uint32_t(pixels.size()));
    for (uint32_t i = 0; i < pixels.size(); ++i) vector->setNativeUintProperty(i, pixels[i]);
    return vector;
}

// A vector shorter than the clipped area is RangeError 2006, before any pixel is written.
void BitmapDataObject::setVector(ScriptObject* rect, ScriptObject* inputVector) {
    const SRECT area = rectArgument(rect, "rect");
    checkNotNull(inputVector, "imputVector");
    BitmapDataCore& bitmap = validCore();
    const SRECT inside = clippedToBitmap(area);
    if (isEmptyArea(inside)) return;
    auto* vector = static_cast<UIntVectorObject*>(inputVector);
    const size_t count = pixelCount(inside);
    // Compared with the clipped area, not with the rectangle as given: on a bitmap of 10 by 10, a
    // rectangle of 20 by 10 at the origin needs 100 elements. Surplus elements are ignored.
    if (vector->getLength() < count) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    // Collected into one block first, so the bitmap is written in a single call.
    std::vector<uint32_t> pixels(count);
    for (uint32_t i = 0; i < count; ++i) pixels[i] = vector->getNativeUintProperty(i);
    bitmap.writePixels(inside, pixels.data());
}

// Each table holds the first 256 elements of its array as 32-bit integers, 0 beyond the
// array's length; an absent array keeps its channel.
void BitmapDataObject::paletteMap(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect,
                                  ScriptObject* destPoint, ScriptObject* redArray, ScriptObject* greenArray,
                                  ScriptObject* blueArray, ScriptObject* alphaArray) {
    checkNotNull(sourceBitmapData, "sourceBitmapData");
    const SRECT from = rectArgument(sourceRect, "sourceRect");
    const SPOINT to = pointArgument(destPoint, "destPoint");
    BitmapDataCore& destination = validCore();
    BitmapDataCore& source = sourceBitmapData->validCore();
    // Zeroed at the start, which is what gives an array of 2 elements the value 0 for entries 2 to
    // 255. The tables live only for this call.
    uint32_t tables[4][256] = {};
    ScriptObject* arrays[4] = {redArray, greenArray, blueArray, alphaArray};
    // A null entry tells the core that the channel has no table, which differs from a table of
    // zeros: an empty array gives the latter.
    const uint32_t* used[4] = {};
    for (int32_t channel = 0; channel < 4; ++channel) {
        ArrayObject* array = coreplayer::PlayerToplevel::asArray(arrays[channel] ? arrays[channel]->toAtom()
                                                                                 : kNullObjectAtom);
        if (!array) continue;
        const uint32_t count = std::min<uint32_t>(array->getLengthProperty(), 256);
        for (uint32_t i = 0; i < count; ++i)
            tables[channel][i] = uint32_t(core()->toInt32(array->getUintProperty(i)));
        used[channel] = tables[channel];
    }
    destination.paletteMap(source, from, to, used[0], used[1], used[2], used[3]);
}

// numPixels below 0 is RangeError 2027; the fill colour is written premultiplied.
int32_t BitmapDataObject::pixelDissolve(BitmapDataObject* sourceBitmapData, ScriptObject* sourceRect,
                                        ScriptObject* destPoint, int32_t randomSeed, int32_t numPixels,
                                        uint32_t fillColor) {
    checkNotNull(sourceBitmapData, "sourceBitmapData");
    const SRECT from = rectArgument(sourceRect, "sourceRect");
    const SPOINT to = pointArgument(destPoint, "destPoint");
    AvmCore* avm = core();
    // Tested before the bitmaps are, so a negative count on a disposed bitmap raises the
    // RangeError.
    if (numPixels < 0)
        toplevel()->throwRangeError(coreplayer::PlayerErrorId::NegativeParameter,
                                    avm->newStringLatin1("numPixels"), avm->intToString(numPixels));
    BitmapDataCore& destination = validCore();
    BitmapDataCore& source = sourceBitmapData->validCore();
    // The fill colour is stored for the destination's kind, as the pixels are written there: with
    // its alpha when transparent, with alpha 255 when opaque.
    return destination.pixelDissolve(source, from, to, randomSeed, numPixels,
                                     storedColour(destination, fillColor));
}

void BitmapDataObject::scroll(int32_t x, int32_t y) {
    BitmapDataCore& bitmap = validCore();
    // The whole bitmap is then reported as changed, whatever the distance, even 0.
    bitmap.scroll(x, y);
    bitmap.invalidateRect(wholeBitmap(bitmap), true);
}

// The colour is compared in the stored form; null when the search cannot read the pixels.
ScriptObject* BitmapDataObject::getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor) {
    BitmapDataCore& bitmap = validCore();
    SRECT bounds;
    // Only the colour is converted; the mask goes down as given and therefore applies to the bits
    // of the stored form.
    if (!bitmap.colorBounds(mask, storedColour(bitmap, color), findColor, bounds)) return nullptr;
    auto* playerToplevel = static_cast<coreplayer::PlayerToplevel*>(toplevel());
    // The upper edges are exclusive, so bounds of 3 to 8 make a width of 5.
    return atomObject(playerToplevel->createRectangle(bounds.xmin, bounds.ymin, bounds.xmax - bounds.xmin,
                                                      bounds.ymax - bounds.ymin));
}

// Four vectors of 256 counts, red, green, blue and alpha, of the unpremultiplied pixels
// of hRect clipped to the bitmap (the whole bitmap without one).
ScriptObject* BitmapDataObject::histogram(ScriptObject* hRect) {
    BitmapDataCore& bitmap = validCore();
    const SRECT inside =
        hRect ? clippedToBitmap(static_cast<RectangleObject*>(hRect)->toSRECT()) : wholeBitmap(bitmap);
    // Starts at zero, so an area outside the bitmap still gives four full vectors, all zeros.
    uint32_t counts[4][256] = {};
    if (!isEmptyArea(inside))
        for (const uint32_t pixel : pixelsOf(bitmap, inside)) {
            // One pixel adds one to each of the four lists, so each list sums to the number of
            // pixels. Pixel 0x80FF0010 counts at red 255, green 0, blue 16 and alpha 128.
            ++counts[0][(pixel >> 16) & 255];
            ++counts[1][(pixel >> 8) & 255];
            ++counts[2][pixel & 255];
            ++counts[3][pixel >> 24];
        }
    Toplevel* world = toplevel();
    auto* numbers = static_cast<DoubleVectorClass*>(world->builtinClass(DoubleVectorKind::kClassId));
    // The result is a vector of vectors: its class is asked for with the number vector class as
    // element type, so that the four lists fit its elements.
    auto* lists = static_cast<ObjectVectorClass*>(VectorClass::of(world)->getTypedVectorClass(numbers));
    ObjectVectorObject* result = lists->newVector(4);
    for (uint32_t channel = 0; channel < 4; ++channel) {
        DoubleVectorObject* list = numbers->newVector(256);
        for (uint32_t i = 0; i < 256; ++i) list->setNativeUintProperty(i, double(counts[channel][i]));
        result->setUintProperty(channel, list->toAtom());
    }
    return result;
}

// ----- life and locking

// The Bitmaps that share the core redraw the whole bitmap and then show nothing.
void BitmapDataObject::dispose() {
    // Tests the core alone, not its canvas, so an object whose core lost its pixels can still let
    // go of it. A second call on the same object throws, as the first one emptied m_core.
    if (!m_core) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    // The local pointer keeps the core alive to the end of the method while this object already
    // counts as disposed.
    const std::shared_ptr<BitmapDataCore> disposed = std::move(m_core);
    // Must come before the core is disposed, while the bitmap's size can still be asked for the
    // area to redraw.
    disposed->invalidateRect(wholeBitmap(*disposed), true);
    disposed->dispose();
}

void BitmapDataObject::lock() {
    validCore().lock();
}

void BitmapDataObject::unlock(ScriptObject* changeRect) {
    BitmapDataCore& bitmap = validCore();
    // Without a rectangle the whole bitmap counts as changed; a given one is clipped like any
    // other area.
    const SRECT changed = changeRect ? clippedToBitmap(static_cast<RectangleObject*>(changeRect)->toSRECT())
                                     : wholeBitmap(bitmap);
    // Reported while the lock is still held, so the change is known to the core by the time it
    // unlocks. A rectangle outside the bitmap reports nothing, yet the unlock below still takes
    // place.
    if (!isEmptyArea(changed)) bitmap.invalidateRect(changed, true);
    bitmap.unlock();
}

}  // namespace Quenvar
