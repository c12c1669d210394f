#include "api/filters/FilterObjects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ApiConstants.h"
#include "api/display/DisplayObjectClass.h"
#include "base/geom/ColorARGB.h"
#include "render/soft/filters/BlurFilter.h"
#include "render/soft/filters/DropShadowFilter.h"
#include "vm/exec/SaturatingConversions.h"

namespace Quenvar {

namespace {

// Blur amounts are held to 0..255; NaN is kept as it is (and blurs nothing).
double clampBlur(double value) {
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

int32_t clampQuality(int32_t value) {
    return std::clamp(value, 0, 15);
}

// The 8.8 strength: value x 256 truncated (saturating, NaN 0), held to 0..65280.
int32_t strengthOf(double value) {
    return std::clamp(saturatingInt32(value * 256), 0, 65280);
}

// The alpha byte of a value of 0..1: below 0 (or NaN) is 0, above 1 is 255.
uint32_t alphaByteOf(double value) {
    if (!(value >= 0)) return 0;
    return uint32_t(std::min(value, 1.0) * 255);
}

}  // namespace

BitmapFilterObject::BitmapFilterObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

BitmapFilterObject::~BitmapFilterObject() = default;

std::unique_ptr<render::BitmapFilter> BitmapFilterObject::copyEngineFilter() const {
    return std::unique_ptr<render::BitmapFilter>(m_filter ? m_filter->clone() : nullptr);
}

BitmapFilterClass::BitmapFilterClass(VTable* classVTable)
    : ClassClosure(
          classVTable,
          &DisplayObjectClass::createUnlessAbstract<BitmapFilterObject,
                                                    abcblock::Api::vantor_filters_BitmapFilter::classIndex>) {
    createVanillaPrototype();
}

// ----- BlurFilter

BlurFilterObject::BlurFilterObject(VTable* vtable, ScriptObject* delegate)
    : BitmapFilterObject(vtable, delegate) {
    m_filter = std::make_unique<render::BlurFilter>();
}

render::BlurFilter& BlurFilterObject::blur() const {
    return static_cast<render::BlurFilter&>(*m_filter);
}

double BlurFilterObject::get_blurX() {
    return blur().blurX;
}
void BlurFilterObject::set_blurX(double value) {
    blur().blurX = clampBlur(value);
}
double BlurFilterObject::get_blurY() {
    return blur().blurY;
}
void BlurFilterObject::set_blurY(double value) {
    blur().blurY = clampBlur(value);
}
int32_t BlurFilterObject::get_quality() {
    return blur().quality;
}
void BlurFilterObject::set_quality(int32_t value) {
    blur().quality = clampQuality(value);
}

// ----- the drop shadow family

ShadowFamilyFilterObject::ShadowFamilyFilterObject(VTable* vtable, ScriptObject* delegate,
                                                   std::unique_ptr<render::BitmapFilter> filter)
    : BitmapFilterObject(vtable, delegate) {
    m_filter = std::move(filter);
}

render::DropShadowFilter& ShadowFamilyFilterObject::shadow() const {
    return static_cast<render::DropShadowFilter&>(*m_filter);
}

double ShadowFamilyFilterObject::get_distance() {
    return shadow().record.distance;
}
void ShadowFamilyFilterObject::set_distance(double value) {
    shadow().record.distance = value;
}
double ShadowFamilyFilterObject::get_angle() {
    return shadow().record.angle * 180 / std::numbers::pi;
}
void ShadowFamilyFilterObject::set_angle(double value) {
    shadow().record.angle = Zunder::degreesToRadians(value);
}
uint32_t ShadowFamilyFilterObject::get_color() {
    return shadow().record.color & 0xFFFFFF;
}
void ShadowFamilyFilterObject::set_color(uint32_t value) {
    uint32_t& color = shadow().record.color;
    color = (color & 0xFF000000u) | (value & 0xFFFFFF);
}
double ShadowFamilyFilterObject::get_alpha() {
    return (shadow().record.color >> 24) / 255.0;
}
void ShadowFamilyFilterObject::set_alpha(double value) {
    uint32_t& color = shadow().record.color;
    color = (color & 0xFFFFFF) | alphaByteOf(value) << 24;
}
double ShadowFamilyFilterObject::get_blurX() {
    return shadow().record.blurX;
}
void ShadowFamilyFilterObject::set_blurX(double value) {
    shadow().record.blurX = clampBlur(value);
}
double ShadowFamilyFilterObject::get_blurY() {
    return shadow().record.blurY;
}
void ShadowFamilyFilterObject::set_blurY(double value) {
    shadow().record.blurY = clampBlur(value);
}
double ShadowFamilyFilterObject::get_strength() {
    return shadow().record.strength / 256.0;
}
void ShadowFamilyFilterObject::set_strength(double value) {
    shadow().record.strength = strengthOf(value);
}
int32_t ShadowFamilyFilterObject::get_quality() {
    return shadow().record.quality;
}
void ShadowFamilyFilterObject::set_quality(int32_t value) {
    shadow().record.quality = clampQuality(value);
}
bool ShadowFamilyFilterObject::get_inner() {
    return shadow().record.inner != 0;
}
void ShadowFamilyFilterObject::set_inner(bool value) {
    shadow().record.inner = value;
}
bool ShadowFamilyFilterObject::get_knockout() {
    return shadow().record.knockout != 0;
}
void ShadowFamilyFilterObject::set_knockout(bool value) {
    shadow().record.knockout = value;
}
bool ShadowFamilyFilterObject::get_hideObject() {
    return shadow().record.compositeSource == 0;
}
void ShadowFamilyFilterObject::set_hideObject(bool value) {
    shadow().record.compositeSource = !value;
}

DropShadowFilterObject::DropShadowFilterObject(VTable* vtable, ScriptObject* delegate)
    : ShadowFamilyFilterObject(vtable, delegate, std::make_unique<render::DropShadowFilter>()) {}

GlowFilterObject::GlowFilterObject(VTable* vtable, ScriptObject* delegate)
    : ShadowFamilyFilterObject(vtable, delegate, std::make_unique<render::GlowFilter>()) {}

}  // namespace Quenvar
