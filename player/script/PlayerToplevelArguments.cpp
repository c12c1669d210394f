// The argument checks and value builders of the script API's natives.

#include <cstring>

#include "ApiConstants.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapObject.h"
#include "base/geom/ColorTransform.h"
#include "base/geom/CoordinateUnits.h"
#include "base/geom/MATRIX.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/xml/XMLListObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {

namespace Api = abcblock::Api;

namespace {

constexpr double kMultiplierUnit = 1.0 / Zunder::ColorTransform::kUnitMultiplier;

// Character by character against the Latin-1 name.
bool equalsName(Quenvar::String* text, const char* name) {
    return text->equalsLatin1(name, int32_t(std::strlen(name)));
}

}  // namespace

// ----- checks

void PlayerToplevel::checkNullArgument(const void* pointer, const char* parameterName) {
    if (pointer) return;
    builtinClassAt(kTypeErrorClass)
        ->throwError(PlayerErrorId::NullParameter, core()->internStringLatin1(parameterName));
}

void PlayerToplevel::checkNonNegative(int32_t value, const char* parameterName) {
    if (value >= 0) return;
    builtinClassAt(kRangeErrorClass)
        ->throwError(PlayerErrorId::NegativeParameter, core()->internStringLatin1(parameterName),
                     core()->intToString(value));
}

void PlayerToplevel::checkArgumentCount(int32_t given, int32_t expected) {
    if (given >= expected) return;
    builtinClassAt(kArgumentErrorClass)
        ->throwError(PlayerErrorId::TooFewArguments, core()->intToString(given),
                     core()->intToString(expected));
}

// ----- conversions

void PlayerToplevel::throwNotAccepted(const char* parameterName) {
    builtinClassAt(kArgumentErrorClass)
        ->throwError(PlayerErrorId::InvalidEnumeration, core()->internStringLatin1(parameterName));
}

int32_t PlayerToplevel::toBlendMode(Quenvar::String* mode) {
    PlayerAvmCore* avm = playerCore();
    for (int32_t blendMode = 0; blendMode < kBlendModeCount; ++blendMode)
        if (avm->constantString(kFirstBlendModeConstant + uint32_t(blendMode)) == mode) return blendMode;
    throwNotAccepted("blendMode");
}

Quenvar::String* PlayerToplevel::enumValueToString(const EnumName* table, const char* parameterName,
                                                   int32_t value) {
    for (const EnumName* entry = table; entry->name; ++entry)
        if (entry->value == value) return core()->newStringLatin1(entry->name);
    throwNotAccepted(parameterName);
}

int32_t PlayerToplevel::enumStringToValue(const EnumName* table, const char* parameterName,
                                          Quenvar::String* text) {
    checkNullArgument(text, parameterName);
    for (const EnumName* entry = table; entry->name; ++entry)
        if (equalsName(text, entry->name)) return entry->value;
    throwNotAccepted(parameterName);
}

int32_t PlayerToplevel::enumConstantToValue(const EnumConstant* table, const char* parameterName,
                                            Quenvar::String* text) {
    checkNullArgument(text, parameterName);
    Quenvar::String* interned = text->isInterned() ? text : core()->internString(text);
    PlayerAvmCore* avm = playerCore();
    for (const EnumConstant* entry = table; entry->constantIndex != 0; ++entry)
        if (avm->constantString(entry->constantIndex) == interned) return entry->value;
    throwNotAccepted(parameterName);
}

Quenvar::ArrayObject* PlayerToplevel::asArray(Quenvar::Atom value) {
    if (!Quenvar::isObjectAtom(value) || !Quenvar::atomObject(value)) return nullptr;
    return Quenvar::atomObject(value)->asArray();
}

void PlayerToplevel::arrayToFloats(Quenvar::Atom value, float* out, int32_t count) {
    Quenvar::ArrayObject* array = asArray(value);
    if (!array)
        builtinClassAt(kArgumentErrorClass)
            ->throwError(PlayerErrorId::InvalidParameterType, core()->internStringLatin1("0"),
                         core()->internStringLatin1("Array"));
    const uint32_t length = array->getLength();
    for (int32_t i = 0; i < count; ++i)
        out[i] = uint32_t(i) < length ? float(core()->toNumber(array->getUintProperty(uint32_t(i)))) : 0.0f;
}

render::BitmapDataCore* PlayerToplevel::toBitmapData(Quenvar::Atom value) {
    Quenvar::ScriptObject* object = Quenvar::isObjectAtom(value) ? Quenvar::atomObject(value) : nullptr;
    if (auto* bitmap = dynamic_cast<Quenvar::BitmapObject*>(object)) object = bitmap->get_bitmapData();
    auto* bitmapData = dynamic_cast<Quenvar::BitmapDataObject*>(object);
    render::BitmapDataCore* bitmapCore = bitmapData ? bitmapData->sharedCore().get() : nullptr;
    if (!bitmapCore || !bitmapCore->hasCanvas())
        builtinClassAt(kArgumentErrorClass)
            ->throwError(PlayerErrorId::InvalidParameterType, core()->internStringLatin1("0"),
                         core()->internStringLatin1("BitmapData"));
    return bitmapCore;
}

Quenvar::String* PlayerToplevel::toStringOrXMLString(Quenvar::Atom value) {
    Quenvar::AvmCore* avm = core();
    if (avm->isBuiltinType(value, Quenvar::kBuiltinTypeXML))
        return avm->convertToString(
            static_cast<Quenvar::XMLObject*>(Quenvar::atomObject(value))->toXMLString());
    if (avm->isBuiltinType(value, Quenvar::kBuiltinTypeXMLList))
        return avm->convertToString(
            static_cast<Quenvar::XMLListObject*>(Quenvar::atomObject(value))->toXMLString());
    return avm->convertToString(value);
}

// ----- builders

Quenvar::Atom PlayerToplevel::constructApi(uint32_t classPosition, std::initializer_list<double> arguments) {
    Quenvar::Atom argv[1 + 8] = {Quenvar::kNullObjectAtom};
    int32_t argc = 0;
    for (double argument : arguments) argv[++argc] = core()->doubleToAtom(argument);
    return apiClassAt(classPosition)->construct(argc, argv);
}

Quenvar::Atom PlayerToplevel::createRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    return constructApi(Api::vantor_geom_Rectangle::classIndex,
                        {double(x), double(y), double(width), double(height)});
}

Quenvar::Atom PlayerToplevel::createRectangleFromBounds(const Bounds& bounds) {
    return constructApi(Api::vantor_geom_Rectangle::classIndex,
                        {bounds.xMin, bounds.yMin, bounds.xMax - bounds.xMin, bounds.yMax - bounds.yMin});
}

Quenvar::Atom PlayerToplevel::createPoint(double x, double y) {
    return constructApi(Api::vantor_geom_Point::classIndex, {x, y});
}

Quenvar::Atom PlayerToplevel::createColorTransform(const Zunder::ColorTransform& transform) {
    using Channel = Zunder::ColorTransform::Channel;
    auto multiplier = [&](Channel channel) { return transform.pairs[channel].multiplier * kMultiplierUnit; };
    auto offset = [&](Channel channel) { return double(transform.pairs[channel].offset); };
    return constructApi(Api::vantor_geom_ColorTransform::classIndex,
                        {multiplier(Channel::kRed), multiplier(Channel::kGreen), multiplier(Channel::kBlue),
                         multiplier(Channel::kAlpha), offset(Channel::kRed), offset(Channel::kGreen),
                         offset(Channel::kBlue), offset(Channel::kAlpha)});
}

Quenvar::Atom PlayerToplevel::createMatrix(const Zunder::MATRIX& matrix) {
    return constructApi(Api::vantor_geom_Matrix::classIndex,
                        {matrix.getA(), matrix.getB(), matrix.getC(), matrix.getD(),
                         matrix.tx / double(kTwipsPerPixel), matrix.ty / double(kTwipsPerPixel)});
}

}  // namespace coreplayer
