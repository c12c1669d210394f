// The filter natives of legacy scripts: class ids 1101-1103 and 1107-1111, one per
// filter class, and 1112, the clone of any filter object.
//
// A class's properties are a table: property p (from 0) is read by method index 2p + 1
// and written by 2p + 2; index 0 constructs (and 1000 too for class 1108, the gradient
// bevel). The constructor builds the native filter with the class's defaults and then
// takes its arguments in the class's constructor order, each converted and limited as
// its setter does, except where a property says otherwise (the convolution size and
// divisor, the colours of the convolution and displacement-map filters). Nothing is
// reported: a wrong kind, a missing filter, an unknown index or a setter without an
// argument leaves everything as it was.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/LegacyBitmapData.h"
#include "avm1/natives/LegacyFilterArrays.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/NativeObjectBuilders.h"
#include "base/geom/ColorARGB.h"
#include "base/memory/SystemAlloc.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BlurFilter.h"
#include "render/soft/filters/ColorMatrixFilter.h"
#include "render/soft/filters/ConvolutionFilter.h"
#include "render/soft/filters/DisplacementMapFilter.h"
#include "render/soft/filters/DropShadowFilter.h"
#include "render/soft/filters/FilterParameterLimits.h"
#include "render/soft/filters/GradientFilter.h"

namespace avm1 {

namespace {

using render::BitmapFilter;

// What a property is; each names the field and its encoding.
enum class Field : uint8_t {
    kDistance,
    kAngle,
    // kColor and kAlpha are two views of one 32-bit word: the colour in the low 24 bits, the alpha
    // in the top 8.
    kColor,
    kAlpha,
    // The shadow colour and alpha share a second word of the same layout, color2; of the tables
    // below, the bevel's alone names them.
    kShadowColor,
    kShadowAlpha,
    kQuality,
    // Reads and writes record.inner directly. Classes with kType have no kInner in their tables,
    // because the type sets the same flag together with onTop.
    kInner,
    kKnockout,
    kBlurX,
    kBlurY,
    kStrength,
    // Stored inverted, as compositeSource: hiding the object means that the source is not
    // composited.
    kHideObject,
    kType,
    // The colours also set the number of stops, on which the alphas and ratios depend.
    kGradientColors,
    kGradientAlphas,
    kGradientRatios,
    kMatrixX,
    kMatrixY,
    kConvolutionMatrix,
    kDivisor,
    kBias,
    kPreserveAlpha,
    kClamp,
    kColorMatrix,
    kMapBitmap,
    kMapPoint,
    kComponentX,
    kComponentY,
    kScaleX,
    kScaleY,
    kMode,
};

// Describes one script class to runFilterMethod. The two lists name the same fields but serve
// different purposes, and their orders may differ.
struct FilterClass {
    uint8_t firstKind;  // the gradient bevel is one more
    // The position is the method number, so the order must not change. In the drop shadow table
    // kQuality is at position 4 and is therefore read by method 9 and written by method 10.
    std::vector<Field> properties;
    // The position is that of the constructor argument. The drop shadow takes kQuality at position
    // 7, as its eighth argument, although its method numbers come from position 4.
    std::vector<Field> constructorOrder;
};

using F = Field;

const FilterClass kDropShadowClass{28,
                                   {F::kDistance, F::kAngle, F::kColor, F::kAlpha, F::kQuality, F::kInner,
                                    F::kKnockout, F::kBlurX, F::kBlurY, F::kStrength, F::kHideObject},
                                   {F::kDistance, F::kAngle, F::kColor, F::kAlpha, F::kBlurX, F::kBlurY,
                                    F::kStrength, F::kQuality, F::kInner, F::kKnockout, F::kHideObject}};
const FilterClass kBlurClass{29, {F::kBlurX, F::kBlurY, F::kQuality}, {F::kBlurX, F::kBlurY, F::kQuality}};
// Eight properties, so methods 1 to 16. The glow has no distance or angle, and its constructor
// defaults leave those two record fields untouched.
const FilterClass kGlowClass{
    30,
    {F::kColor, F::kAlpha, F::kQuality, F::kInner, F::kKnockout, F::kBlurX, F::kBlurY, F::kStrength},
    {F::kColor, F::kAlpha, F::kBlurX, F::kBlurY, F::kStrength, F::kQuality, F::kInner, F::kKnockout}};
// The type stands in for kInner and also covers the third state, in which the effect lies over the
// object.
const FilterClass kBevelClass{
    31,
    {F::kDistance, F::kAngle, F::kColor, F::kAlpha, F::kShadowColor, F::kShadowAlpha, F::kQuality,
     F::kStrength, F::kKnockout, F::kBlurX, F::kBlurY, F::kType},
    {F::kDistance, F::kAngle, F::kColor, F::kAlpha, F::kShadowColor, F::kShadowAlpha, F::kBlurX, F::kBlurY,
     F::kStrength, F::kQuality, F::kType, F::kKnockout}};
// Serves both the gradient glow and the gradient bevel, which differ in the constructing index and
// the object kind. Colours must come before alphas and ratios in the constructor order, because
// the last two work on the stop count that the colours set.
const FilterClass kGradientClass{
    32,
    {F::kDistance, F::kAngle, F::kGradientColors, F::kGradientAlphas, F::kGradientRatios, F::kBlurX,
     F::kBlurY, F::kQuality, F::kStrength, F::kKnockout, F::kType},
    {F::kDistance, F::kAngle, F::kGradientColors, F::kGradientAlphas, F::kGradientRatios, F::kBlurX,
     F::kBlurY, F::kStrength, F::kQuality, F::kType, F::kKnockout}};
// The first four constructor entries are taken together by constructConvolution; the general loop
// starts at kBias. Moving any of the four means changing both places.
const FilterClass kConvolutionClass{34,
                                    {F::kMatrixX, F::kMatrixY, F::kConvolutionMatrix, F::kDivisor, F::kBias,
                                     F::kPreserveAlpha, F::kClamp, F::kColor, F::kAlpha},
                                    {F::kMatrixX, F::kMatrixY, F::kConvolutionMatrix, F::kDivisor, F::kBias,
                                     F::kPreserveAlpha, F::kClamp, F::kColor, F::kAlpha}};
const FilterClass kColorMatrixClass{35, {F::kColorMatrix}, {F::kColorMatrix}};
// kColor must stay before kAlpha in the constructor order: construct makes a given colour opaque,
// which would overwrite an alpha taken earlier.
const FilterClass kDisplacementClass{36,
                                     {F::kMapBitmap, F::kMapPoint, F::kComponentX, F::kComponentY, F::kScaleX,
                                      F::kScaleY, F::kMode, F::kColor, F::kAlpha},
                                     {F::kMapBitmap, F::kMapPoint, F::kComponentX, F::kComponentY, F::kScaleX,
                                      F::kScaleY, F::kMode, F::kColor, F::kAlpha}};

constexpr uint64_t kConstructFilter = 0;
constexpr uint64_t kConstructGradientBevelFilter = 1000;
// The stored default angle, 45 degrees as the classes have always kept it.
constexpr double kDefaultAngle = 0.785398163;

// ----- pre-coercion

bool isNumberField(Field field) {
    // Lists the exceptions, so a new field counts as a number unless it is added here. Colours are
    // numbers too; the flags are in neither group, and coerceArgument leaves their slots as they
    // are.
    switch (field) {
        case F::kInner:
        case F::kKnockout:
        case F::kHideObject:
        case F::kPreserveAlpha:
        case F::kClamp:
        case F::kType:
        case F::kMode:
        case F::kGradientColors:
        case F::kGradientAlphas:
        case F::kGradientRatios:
        case F::kConvolutionMatrix:
        case F::kColorMatrix:
        case F::kMapBitmap:
        case F::kMapPoint:
            return false;
        default:
            return true;
    }
}

// The slot of one argument normalised for its field; `colorCount` is the length the
// gradient colours copy gave (-1 before it), which limits the alphas and ratios copies.
void coerceArgument(NativeCallInfo& call, ScriptAtom& slot, Field field, int32_t& colorCount) {
    ScriptRuntime& player = *call.player;
    if (isNumberField(field)) {
        // The slot itself is rewritten, so setField later converts a plain value and not the
        // script's object.
        player.convertObjectToNumber(slot);
        return;
    }
    switch (field) {
        case F::kType:
        case F::kMode:
            // Objects become their text now, before the filter is looked up, and setField then
            // reads that text.
            player.convertObjectToStringRep(slot);
            break;
        case F::kGradientColors:
            // The slot is replaced by a copy of numbers, and the count is kept for the alphas and
            // ratios of the same constructor call.
            colorCount = copyNumberArray(player, slot, -1);
            break;
        case F::kGradientAlphas:
        case F::kGradientRatios: {
            ScriptObject* array = objectOf(slot);
            if (!array) break;
            const int32_t length = array->getLength();
            // With 5 colours, an array of 8 alphas is copied to 5 entries and one of 3 to 3. In a
            // setter call there were no colours before it, so the full length is copied.
            copyNumberArray(player, slot, colorCount >= 0 ? std::min(length, colorCount) : length);
            break;
        }
        case F::kConvolutionMatrix:
            copyNumberArray(player, slot, -1);
            break;
        case F::kColorMatrix:
            // Entries beyond the matrix size are not copied; a value that is not an object stays
            // as it is and is ignored by setColorMatrix.
            if (ScriptObject* array = objectOf(slot))
                copyNumberArray(player, slot,
                                std::min(array->getLength(), int32_t(render::ColorMatrixFilter::kEntries)));
            break;
        case F::kMapBitmap:
            pathToClip(call, slot);
            break;
        case F::kMapPoint:
            copyPointNumbers(player, slot);
            break;
        default:
            break;
    }
}

// ----- the fields

render::DropShadowFilter& shadowOf(BitmapFilter& filter) {
    // The cast is unchecked and holds for the drop shadow, glow, bevel and gradient filters, which
    // share this record. Callers rely on runFilterMethod having compared the object's kind with
    // the class.
    return static_cast<render::DropShadowFilter&>(filter);
}

// The colour word a colour or alpha property of the filter's class lives in.
uint32_t* colorWordOf(BitmapFilter& filter, Field field) {
    // The convolution and displacement filters have one colour word of their own. The others use
    // the shadow record, with the second word for the shadow fields. Blur and colour matrix have
    // no colour in their tables and do not come here.
    switch (filter.getFilterType()) {
        case BitmapFilter::kConvolution:
            return &static_cast<render::ConvolutionFilter&>(filter).color;
        case BitmapFilter::kDisplacementMap:
            return &static_cast<render::DisplacementMapFilter&>(filter).color;
        default:
            return field == F::kShadowColor || field == F::kShadowAlpha ? &shadowOf(filter).record.color2
                                                                        : &shadowOf(filter).record.color;
    }
}

// The blur amounts and quality of the blur filter are its own; the others' live in the
// shadow family's record.
double* blurOf(BitmapFilter& filter, Field field) {
    // The result is a pointer into the filter, so getField and setField share one choice of
    // storage. Any field other than kBlurX selects the vertical amount.
    if (filter.getFilterType() == BitmapFilter::kBlur) {
        auto& blur = static_cast<render::BlurFilter&>(filter);
        return field == F::kBlurX ? &blur.blurX : &blur.blurY;
    }
    return field == F::kBlurX ? &shadowOf(filter).record.blurX : &shadowOf(filter).record.blurY;
}

int32_t* qualityOf(BitmapFilter& filter) {
    // The blur filter is not of the shadow family, so it must be told apart before shadowOf is
    // used.
    if (filter.getFilterType() == BitmapFilter::kBlur)
        return &static_cast<render::BlurFilter&>(filter).quality;
    return &shadowOf(filter).record.quality;
}

const char* typeName(const render::ShadowFamilyRecord& record) {
    // onTop is tested first and hides the inner flag: a record with both set reads as "full".
    return record.onTop ? "full" : record.inner ? "inner" : "outer";
}

// "inner" and "outer" exactly; any other text draws the effect over the object.
void setType(render::ShadowFamilyRecord& record, const char* name) {
    // Comparison is by exact case, so "Inner" counts as neither and gives "full". A null name does
    // the same.
    const bool inner = name && std::strcmp(name, "inner") == 0;
    const bool outer = name && std::strcmp(name, "outer") == 0;
    record.inner = inner;
    record.onTop = !inner && !outer;
}

// A new Array of the numbers.
template <typename Number>
void buildArray(NativeCallInfo& call, const Number* values, int32_t count) {
    ScriptRuntime& player = *call.player;
    // A negative count gives an empty array, and the loop below then does not run.
    ScriptObject* array = player.createArray(uint32_t(std::max(count, 0)));
    // The array becomes the call's result before it is filled, while the numbers made in the loop
    // come from the player's collector.
    call.result = array->atom();
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom element;
        element.setNumber(player.collector(), double(values[i]));
        array->setElementAt(i, element);
    }
}

void getField(NativeCallInfo& call, BitmapFilter& filter, Field field) {
    ScriptRuntime& player = *call.player;
    switch (field) {
        case F::kDistance:
            setNumberResult(call, shadowOf(filter).record.distance);
            break;
        case F::kAngle:
            // The angle is kept in radians and read in degrees. The default of 0.785398163 reads
            // as about 44.99999998, because it is slightly less than a quarter of pi.
            setNumberResult(call, shadowOf(filter).record.angle * 180 / std::numbers::pi);
            break;
        case F::kColor:
        case F::kShadowColor:
            setNumberResult(call, *colorWordOf(filter, field) & 0xFFFFFF);
            break;
        case F::kAlpha:
        case F::kShadowAlpha:
            // The byte is divided by 255, so a set alpha may read back slightly changed: byte 128
            // gives about 0.502.
            setNumberResult(call, (*colorWordOf(filter, field) >> 24) / 255.0);
            break;
        case F::kQuality:
            setNumberResult(call, *qualityOf(filter));
            break;
        case F::kInner:
            call.result.setBoolean(shadowOf(filter).record.inner);
            break;
        case F::kKnockout:
            call.result.setBoolean(shadowOf(filter).record.knockout);
            break;
        case F::kBlurX:
        case F::kBlurY:
            setNumberResult(call, *blurOf(filter, field));
            break;
        case F::kStrength:
            // Strength is kept in units of 1/256: a stored 512 reads as 2.
            setNumberResult(call, shadowOf(filter).record.strength * 0.00390625);
            break;
        case F::kHideObject:
            call.result.setBoolean(shadowOf(filter).record.compositeSource == 0);
            break;
        case F::kType:
            call.result.setCString(player.strings(), typeName(shadowOf(filter).record), 7);
            break;
        case F::kGradientColors:
        case F::kGradientAlphas:
        case F::kGradientRatios: {
            const auto& gradient = static_cast<render::GradientFilter&>(filter);
            // The buffer suffices because setGradientColors limits the count to kMaxStops and
            // setGradientRatios can just lower it.
            double values[render::GradientFilter::kMaxStops];
            // One loop serves three properties. Colour and alpha are split out of the same word,
            // and ratios are returned as the stored bytes, 0 to 255.
            for (int32_t i = 0; i < gradient.count; ++i)
                values[i] = field == F::kGradientColors   ? double(gradient.colors[i] & 0xFFFFFF)
                            : field == F::kGradientAlphas ? (gradient.colors[i] >> 24) / 255.0
                                                          : double(gradient.ratios[i]);
            buildArray(call, values, gradient.count);
            break;
        }
        case F::kMatrixX:
            setNumberResult(call, static_cast<render::ConvolutionFilter&>(filter).matrixX);
            break;
        case F::kMatrixY:
            setNumberResult(call, static_cast<render::ConvolutionFilter&>(filter).matrixY);
            break;
        case F::kConvolutionMatrix: {
            const auto& convolution = static_cast<render::ConvolutionFilter&>(filter);
            buildArray(call, convolution.matrix.data(), int32_t(convolution.matrix.size()));
            break;
        }
        case F::kDivisor:
            setNumberResult(call, static_cast<render::ConvolutionFilter&>(filter).divisor);
            break;
        case F::kBias:
            setNumberResult(call, static_cast<render::ConvolutionFilter&>(filter).bias);
            break;
        case F::kPreserveAlpha:
            call.result.setBoolean(static_cast<render::ConvolutionFilter&>(filter).preserveAlpha);
            break;
        case F::kClamp:
            call.result.setBoolean(static_cast<render::ConvolutionFilter&>(filter).clamp);
            break;
        case F::kColorMatrix:
            buildArray(call, static_cast<render::ColorMatrixFilter&>(filter).matrix,
                       render::ColorMatrixFilter::kEntries);
            break;
        case F::kMapBitmap:
            // Without a map the result stays unset and no bitmap object is made.
            if (const auto& map = static_cast<render::DisplacementMapFilter&>(filter).map)
                buildBitmapDataObject(call, map);
            break;
        case F::kMapPoint: {
            const auto& displacement = static_cast<render::DisplacementMapFilter&>(filter);
            buildPointObject(call, displacement.mapPointX, displacement.mapPointY);
            break;
        }
        case F::kComponentX:
            setNumberResult(call, static_cast<render::DisplacementMapFilter&>(filter).componentX);
            break;
        case F::kComponentY:
            setNumberResult(call, static_cast<render::DisplacementMapFilter&>(filter).componentY);
            break;
        case F::kScaleX:
            setNumberResult(call, static_cast<render::DisplacementMapFilter&>(filter).scaleX);
            break;
        case F::kScaleY:
            setNumberResult(call, static_cast<render::DisplacementMapFilter&>(filter).scaleY);
            break;
        case F::kMode:
            call.result.setCString(player.strings(),
                                   render::DisplacementMapFilter::modeName(
                                       static_cast<render::DisplacementMapFilter&>(filter).mode),
                                   7);
            break;
    }
}

// Element i of an array value, undefined past its end.
ScriptAtom filterArrayElement(ScriptObject* array, int32_t index) {
    ScriptAtom element = ScriptAtom::undefined();
    // The element is reset after a failed read, so a caller never sees what the failed call may
    // have left in it.
    if (!array->getElementAt(index, element)) element = ScriptAtom::undefined();
    return element;
}

void setGradientColors(ScriptRuntime& player, render::GradientFilter& gradient, ScriptAtom value) {
    ScriptObject* array = objectOf(value);
    // A value that is not an object changes nothing; an empty array sets the count to 0 and so
    // removes every stop.
    if (!array) return;
    // Sets the count for all three gradient properties. Ratios are not touched here, so a longer
    // colour array brings stops whose ratios are the ones already stored.
    gradient.count = std::clamp(array->getLength(), 0, int32_t(render::GradientFilter::kMaxStops));
    for (int32_t i = 0; i < gradient.count; ++i)
        render::setFilterColorBits(gradient.colors[i],
                                   uint32_t(player.atomToInt(filterArrayElement(array, i))));
}

// Stops past the array's end become opaque.
void setGradientAlphas(ScriptRuntime& player, render::GradientFilter& gradient, ScriptAtom value) {
    ScriptObject* array = objectOf(value);
    if (!array) return;
    const int32_t length = array->getLength();
    // The loop runs over the stops, not the array: surplus alphas are ignored and the count stays
    // the same.
    for (int32_t i = 0; i < gradient.count; ++i) {
        uint32_t alpha = 255;
        if (i < length) {
            // Rounded to the nearest byte: 0.5 gives 128, and 2 is limited to 255. Negative values
            // and NaN both fail the comparison with 0 and give 0, which also keeps them out of the
            // unsigned cast.
            const double scaled = player.atomToNumber(filterArrayElement(array, i), 0) * 255 + 0.5;
            alpha = scaled > 0 ? uint32_t(std::min(scaled, 255.0)) : 0;
        }
        // Replaces the top byte and keeps the colour in the low 24 bits.
        gradient.colors[i] = (gradient.colors[i] & 0xFFFFFF) | alpha << 24;
    }
}

void setGradientRatios(ScriptRuntime& player, render::GradientFilter& gradient, ScriptAtom value) {
    ScriptObject* array = objectOf(value);
    if (!array) return;
    // Ratios can lower the stop count but not raise it. With 4 colours and 3 ratios, 3 stops
    // remain, and the colours then read back as 3 entries too; setting 4 ratios later does not
    // restore the fourth.
    gradient.count = std::clamp(array->getLength(), 0, gradient.count);
    for (int32_t i = 0; i < gradient.count; ++i)
        gradient.ratios[i] = uint8_t(std::clamp(player.atomToInt(filterArrayElement(array, i)), 0, 255));
}

void setConvolutionMatrix(ScriptRuntime& player, render::ConvolutionFilter& convolution, ScriptAtom value) {
    // Cleared before the value is examined, so unlike in the gradient setters a value that is not
    // an object still discards the old entries.
    convolution.matrix.clear();
    if (ScriptObject* array = objectOf(value)) {
        const int32_t length = std::max(array->getLength(), 0);
        // The length comes from the array, not from the width and height.
        convolution.matrix.resize(size_t(length), 0.0f);
        for (int32_t i = 0; i < length; ++i)
            convolution.matrix[size_t(i)] =
                render::narrowFilterFloat(player.atomToNumber(filterArrayElement(array, i), 0));
    }
    // Runs last, with the dimensions unchanged, so that the new entries are taken up under the
    // existing size.
    convolution.setMatrixSize(convolution.matrixX, convolution.matrixY);
}

// The array is a copy of plain numbers by now, so no element's conversion can call
// back into a set of the same matrix.
void setColorMatrix(ScriptRuntime& player, render::ColorMatrixFilter& colorMatrix, ScriptAtom value) {
    ScriptObject* array = objectOf(value);
    if (!array) return;
    // A short array is filled up with zeros, not with the earlier entries, so each set replaces
    // the whole matrix.
    const int32_t length = array->getLength();
    for (int32_t i = 0; i < render::ColorMatrixFilter::kEntries; ++i)
        colorMatrix.matrix[i] =
            i < length ? render::narrowFilterFloat(player.atomToNumber(filterArrayElement(array, i), 0)) : 0;
    // The filter must be prepared again after its matrix changes, here as in newDefaultFilter.
    colorMatrix.prepare();
}

void setField(NativeCallInfo& call, BitmapFilter& filter, Field field, ScriptAtom value) {
    ScriptRuntime& player = *call.player;
    // Converts the value when called, so a case that does not need a number makes no conversion.
    auto number = [&] { return player.atomToNumber(value, 0); };
    switch (field) {
        case F::kDistance:
            shadowOf(filter).record.distance = number();
            break;
        case F::kAngle:
            // The script's degrees become radians here, and getField turns them back.
            shadowOf(filter).record.angle = Zunder::degreesToRadians(number());
            break;
        case F::kColor:
        case F::kShadowColor:
            // The getter masks out the low 24 bits; the alpha of the same word has its own setter
            // below.
            render::setFilterColorBits(*colorWordOf(filter, field), uint32_t(player.atomToInt(value)));
            break;
        case F::kAlpha:
        case F::kShadowAlpha:
            render::setFilterAlphaByte(*colorWordOf(filter, field), number());
            break;
        case F::kQuality:
            *qualityOf(filter) = render::clampFilterQuality(player.atomToInt(value));
            break;
        case F::kInner:
            shadowOf(filter).record.inner = player.atomToBoolean(value);
            break;
        case F::kKnockout:
            shadowOf(filter).record.knockout = player.atomToBoolean(value);
            break;
        case F::kBlurX:
        case F::kBlurY:
            *blurOf(filter, field) = render::clampFilterBlur(number());
            break;
        case F::kStrength:
            shadowOf(filter).record.strength = render::filterStrengthOf(number());
            break;
        case F::kHideObject:
            // The inversion matches the getter, which reports true when compositeSource is 0.
            shadowOf(filter).record.compositeSource = !player.atomToBoolean(value);
            break;
        case F::kType: {
            char* text = player.atomToCString(value);
            setType(shadowOf(filter).record, text);
            // The text is a copy that belongs to this code, so it is freed once setType has
            // compared it.
            Zunder::systemFree(text);
            break;
        }
        case F::kGradientColors:
            setGradientColors(player, static_cast<render::GradientFilter&>(filter), value);
            // The ramp is derived from the stops, so each of the three gradient setters rebuilds
            // it; without that the filter would go on drawing the old colours.
            static_cast<render::GradientFilter&>(filter).buildRamp();
            break;
        case F::kGradientAlphas:
            setGradientAlphas(player, static_cast<render::GradientFilter&>(filter), value);
            static_cast<render::GradientFilter&>(filter).buildRamp();
            break;
        case F::kGradientRatios:
            setGradientRatios(player, static_cast<render::GradientFilter&>(filter), value);
            static_cast<render::GradientFilter&>(filter).buildRamp();
            break;
        case F::kMatrixX:
        case F::kMatrixY: {
            auto& convolution = static_cast<render::ConvolutionFilter&>(filter);
            // Each side is limited to 0 to 15, so 20 becomes 15 and a matrix has at most 225
            // entries.
            const int32_t size = std::clamp(player.atomToInt(value), 0, 15);
            // Just one side changes; the other is passed back as it stands, because the call takes
            // both.
            convolution.setMatrixSize(field == F::kMatrixX ? size : convolution.matrixX,
                                      field == F::kMatrixY ? size : convolution.matrixY);
            break;
        }
        case F::kConvolutionMatrix:
            setConvolutionMatrix(player, static_cast<render::ConvolutionFilter&>(filter), value);
            break;
        case F::kDivisor:
            static_cast<render::ConvolutionFilter&>(filter).divisor = render::narrowFilterFloat(number());
            break;
        case F::kBias:
            static_cast<render::ConvolutionFilter&>(filter).bias = render::narrowFilterFloat(number());
            break;
        case F::kPreserveAlpha:
            static_cast<render::ConvolutionFilter&>(filter).preserveAlpha = player.atomToBoolean(value);
            break;
        case F::kClamp:
            static_cast<render::ConvolutionFilter&>(filter).clamp = player.atomToBoolean(value);
            break;
        case F::kColorMatrix:
            setColorMatrix(player, static_cast<render::ColorMatrixFilter&>(filter), value);
            break;
        case F::kMapBitmap: {
            auto& displacement = static_cast<render::DisplacementMapFilter&>(filter);
            std::shared_ptr<render::BitmapDataCore> map = bitmapDataArgument(call, value, true);
            // A value that is no bitmap, or a bitmap without a canvas, leaves the previous map in
            // place.
            if (!map || !map->hasCanvas()) break;
            displacement.map = std::move(map);
            // Called after the map or a component changes, so that what the filter derives from
            // them follows. The scales, the mode and the point need no such call here.
            displacement.mapChanged();
            break;
        }
        case F::kMapPoint: {
            auto& displacement = static_cast<render::DisplacementMapFilter&>(filter);
            Zunder::SPOINT point{0, 0};
            // A value that cannot be read as a point sets the origin; it does not keep the earlier
            // point.
            if (!readPoint(player, value, point)) point = Zunder::SPOINT{0, 0};
            displacement.mapPointX = point.x;
            displacement.mapPointY = point.y;
            break;
        }
        case F::kComponentX:
        case F::kComponentY: {
            auto& displacement = static_cast<render::DisplacementMapFilter&>(filter);
            (field == F::kComponentX ? displacement.componentX : displacement.componentY) =
                uint32_t(player.atomToInt(value));
            displacement.mapChanged();
            break;
        }
        case F::kScaleX:
            static_cast<render::DisplacementMapFilter&>(filter).scaleX =
                render::DisplacementMapFilter::scaleOf(number());
            break;
        case F::kScaleY:
            static_cast<render::DisplacementMapFilter&>(filter).scaleY =
                render::DisplacementMapFilter::scaleOf(number());
            break;
        case F::kMode: {
            char* text = player.atomToCString(value);
            // A null text is passed as empty text, since parseMode is to receive a string in every
            // case.
            static_cast<render::DisplacementMapFilter&>(filter).mode =
                render::DisplacementMapFilter::parseMode(text ? text : "");
            Zunder::systemFree(text);
            break;
        }
    }
}

// ----- construction

// A native filter of the class with the class's defaults.
std::unique_ptr<BitmapFilter> newDefaultFilter(const FilterClass& filterClass, bool gradientBevel) {
    // Fills the part of the record that the whole shadow family shares. Strength is in 1/256
    // units, so 256 means 1 and the glow's 512 means 2.
    auto shadowDefaults = [](render::DropShadowFilter& filter, uint32_t color, double blur,
                             int32_t strength) {
        render::ShadowFamilyRecord& r = filter.record;
        r.color = color;
        r.blurX = r.blurY = blur;
        r.strength = strength;
        r.quality = 1;
    };
    // Applied to each shadow family class except the glow, which has no offset properties.
    auto offsetDefaults = [](render::DropShadowFilter& filter) {
        filter.record.distance = 4;
        filter.record.angle = kDefaultAngle;
    };
    // Chosen by the first object kind of the class; kind 36, the displacement map, takes the
    // default branch.
    switch (filterClass.firstKind) {
        case 28: {
            auto filter = std::make_unique<render::DropShadowFilter>();
            shadowDefaults(*filter, 0xFF000000u, 4, 256);
            offsetDefaults(*filter);
            return filter;
        }
        case 29:
            return std::make_unique<render::BlurFilter>();
        case 30: {
            auto filter = std::make_unique<render::GlowFilter>();
            shadowDefaults(*filter, 0xFFFF0000u, 6, 512);
            return filter;
        }
        case 31: {
            auto filter = std::make_unique<render::BevelFilter>();
            shadowDefaults(*filter, 0xFFFFFFFFu, 4, 256);
            offsetDefaults(*filter);
            filter->record.color2 = 0xFF000000u;
            // With inner set, and onTop not set here, the type of a new bevel reads "inner".
            filter->record.inner = 1;
            return filter;
        }
        case 32: {
            auto filter = std::make_unique<render::GradientFilter>(gradientBevel);
            shadowDefaults(*filter, 0xFF000000u, 4, 256);
            offsetDefaults(*filter);
            filter->record.inner = 1;
            // Built once here, so a gradient constructed without arguments also has a ramp; the
            // setters rebuild it for each gradient argument.
            filter->buildRamp();
            return filter;
        }
        case 34: {
            auto filter = std::make_unique<render::ConvolutionFilter>();
            // Colour and alpha both start at 0. construct adds an opaque alpha when a colour is
            // given.
            filter->color = 0;
            return filter;
        }
        case 35: {
            auto filter = std::make_unique<render::ColorMatrixFilter>();
            std::fill(std::begin(filter->matrix), std::end(filter->matrix), 0.0f);
            // Each row has five entries, so the diagonal lies at every sixth position: 0, 6, 12
            // and 18. The ones there make the identity, which leaves colours unchanged.
            for (int i : {0, 6, 12, 18}) filter->matrix[i] = 1.0f;
            filter->prepare();
            return filter;
        }
        default: {
            auto filter = std::make_unique<render::DisplacementMapFilter>();
            filter->color = 0;
            return filter;
        }
    }
}

// The convolution divisor without its own argument is the sum of the matrix entries.
void constructConvolution(NativeCallInfo& call, render::ConvolutionFilter& convolution) {
    ScriptRuntime& player = *call.player;
    // Without arguments the filter's own defaults stay, including its divisor.
    if (call.argc == 0) return;
    const int32_t x = std::clamp(player.atomToInt(call.args[0]), 0, 15);
    // A width given without a height gives a height of 0, and so an empty matrix.
    const int32_t y = call.argc > 1 ? std::clamp(player.atomToInt(call.args[1]), 0, 15) : 0;
    convolution.matrixX = x;
    convolution.matrixY = y;
    // The size comes from the two dimensions, not from the array as in setConvolutionMatrix. For 3
    // by 3 there are 9 entries: an array of 12 gives its first 9, one of 4 leaves the last five at
    // 0.
    convolution.matrix.assign(size_t(x) * size_t(y), 0.0f);
    if (ScriptObject* array = call.argc > 2 ? objectOf(call.args[2]) : nullptr) {
        const int32_t length = array->getLength();
        for (int32_t i = 0; i < std::min(length, x * y); ++i)
            convolution.matrix[size_t(i)] =
                render::narrowFilterFloat(player.atomToNumber(filterArrayElement(array, i), 0));
    }
    if (call.argc > 3) {
        convolution.divisor = render::narrowFilterFloat(player.atomToNumber(call.args[3], 0));
    } else {
        float sum = 0;
        // The sum covers the stored entries alone. A 3 by 3 matrix of ones gives a divisor of 9.
        // With no matrix argument the divisor is 0.
        for (float entry : convolution.matrix) sum += entry;
        convolution.divisor = call.argc > 2 ? sum : 0.0f;
    }
}

void construct(NativeCallInfo& call, const FilterClass& filterClass) {
    ScriptObject* self = objectOf(call.thisValue);
    // An object that already carries a filter is no longer plain, so calling the constructor on it
    // again does not replace the filter.
    if (!call.constructing || !self || !self->isPlainObject()) return;
    const bool gradientBevel = call.nativeData == kConstructGradientBevelFilter;
    std::unique_ptr<BitmapFilter> filter = newDefaultFilter(filterClass, gradientBevel);
    // Surplus arguments are ignored.
    const uint32_t count = std::min<uint32_t>(call.argc, uint32_t(filterClass.constructorOrder.size()));
    uint32_t first = 0;
    if (filterClass.firstKind == 34) {
        constructConvolution(call, static_cast<render::ConvolutionFilter&>(*filter));
        // Width, height, matrix and divisor are done, so the loop goes on with the fifth argument.
        // With four arguments or fewer it does not run.
        first = 4;
    }
    for (uint32_t i = first; i < count; ++i) {
        const Field field = filterClass.constructorOrder[i];
        // Arguments are applied in constructor order, to a filter that the script object does not
        // hold yet, so no script can see it half built.
        setField(call, *filter, field, call.args[i]);
        // A given colour of these classes comes with an opaque alpha, which a later alpha
        // argument may change.
        if (field == F::kColor && (filterClass.firstKind == 34 || filterClass.firstKind == 36))
            *colorWordOf(*filter, field) |= 0xFF000000u;
    }
    // Ownership passes to the script object: release gives up the pointer without deleting the
    // filter.
    adoptLegacyFilter(self, filter.release());
}

void runFilterMethod(NativeCallInfo& call, const FilterClass& filterClass) {
    const uint64_t index = call.nativeData;
    const bool constructing =
        index == kConstructFilter || (filterClass.firstKind == 32 && index == kConstructGradientBevelFilter);
    // Arguments of the called index are normalised first, in order.
    int32_t colorCount = -1;
    if (constructing) {
        const uint32_t count = std::min<uint32_t>(call.argc, uint32_t(filterClass.constructorOrder.size()));
        for (uint32_t i = 0; i < count; ++i)
            coerceArgument(call, call.args[i], filterClass.constructorOrder[i], colorCount);
    } else if (index >= 2 && index % 2 == 0 && index / 2 <= filterClass.properties.size() && call.argc >= 1) {
        // The even index n writes property n / 2 - 1: index 2 gives position 0, index 6 position
        // 2.
        coerceArgument(call, call.args[0], filterClass.properties[index / 2 - 1], colorCount);
    }
    if (!objectOf(call.thisValue)) return;
    if (constructing) {
        construct(call, filterClass);
        return;
    }
    // Looked up after the arguments are normalised, because converting an object may run script
    // code that changes things.
    BitmapFilter* filter = legacyFilterOf(call.thisValue);
    // Index 0 and everything past the table are refused before the table is read. The blur class
    // has 3 properties and accepts 1 to 6.
    if (!filter || index == 0 || index > 2 * filterClass.properties.size()) return;
    const uint8_t kind = objectOf(call.thisValue)->kind;
    // Keeps the unchecked casts in getField and setField valid: a blur method called on a glow
    // object returns here. The gradient class accepts two kinds, 32 and 33.
    if (kind != filterClass.firstKind && !(filterClass.firstKind == 32 && kind == 33)) return;
    // One formula serves both directions: indexes 3 and 4 both give position 1.
    const Field field = filterClass.properties[(index - 1) / 2];
    if (index % 2 == 1) {
        getField(call, *filter, field);
    } else if (call.argc >= 1) {
        setField(call, *filter, field, call.args[0]);
    }
}

}  // namespace

void dropShadowFilterNativeHandler(NativeCallInfo& call) {
    runFilterMethod(call, kDropShadowClass);
}
void blurFilterNativeHandler(NativeCallInfo& call) {
    runFilterMethod(call, kBlurClass);
}
void glowFilterNativeHandler(NativeCallInfo& call) {
    runFilterMethod(call, kGlowClass);
}
void bevelFilterNativeHandler(NativeCallInfo& call) {
    runFilterMethod(call, kBevelClass);
}
void gradientFilterNativeHandler(NativeCallInfo& call) {
    runFilterMethod(call, kGradientClass);
}
void convolutionFilterNativeHandler(NativeCallInfo& call) {
    runFilterMethod(call, kConvolutionClass);
}
void colorMatrixFilterNativeHandler(NativeCallInfo& call) {
    runFilterMethod(call, kColorMatrixClass);
}
void displacementMapFilterNativeHandler(NativeCallInfo& call) {
    runFilterMethod(call, kDisplacementClass);
}

// A new object with the __proto__ this one finds, the same kind and a clone of the
// filter; without a filter (or when the clone fails) the new object stays plain.
void filterCloneNativeHandler(NativeCallInfo& call) {
    ScriptObject* self = objectOf(call.thisValue);
    // Any object whose kind lies in the filter range is accepted, so one handler serves all the
    // classes.
    if (call.nativeData != 1 || !self || self->kind < kFirstFilterObjectKind ||
        self->kind > kLastFilterObjectKind)
        return;
    ScriptRuntime& player = *call.player;
    ScriptObject* made = player.createObject(0);
    // Set before the filter is copied, so the script gets the new object even when there is
    // nothing to clone.
    call.result = made->atom();
    // The prototype becomes an own member of the new object, hidden from enumeration and not
    // deletable. If none is found, the object keeps the one it was created with.
    if (ScriptObject* prototype = objectOf(player.findMemberValue(self, player.interned().proto)))
        made->setMember(player.interned().proto, prototype->atom(), kMemberDontEnum | kMemberDontDelete);
    const BitmapFilter* filter = legacyFilterOf(call.thisValue);
    // The clone is a raw pointer whose ownership goes to the new object, so the original and the
    // copy each have a filter of their own.
    if (BitmapFilter* copy = filter ? filter->clone() : nullptr) adoptLegacyFilter(made, copy);
}

}  // namespace avm1
