#include "api/filters/FilterObjects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/DisplayObjectClass.h"
#include "api/display/shader/ShaderObject.h"
#include "api/display/shader/ShaderProgramFactory.h"
#include "api/geom/PointObject.h"
#include "api/geom/RectangleObject.h"
#include "base/geom/ColorARGB.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BlurFilter.h"
#include "render/soft/filters/ColorMatrixFilter.h"
#include "render/soft/filters/ConvolutionFilter.h"
#include "render/soft/filters/DisplacementMapFilter.h"
#include "render/soft/filters/DropShadowFilter.h"
#include "render/soft/filters/FilterParameterLimits.h"
#include "render/soft/filters/GradientFilter.h"
#include "render/soft/filters/ShaderFilter.h"
#include "render/soft/shader/ShaderProgram.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/SaturatingConversions.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

BitmapFilterObject::BitmapFilterObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

BitmapFilterObject::~BitmapFilterObject() = default;

std::unique_ptr<render::BitmapFilter> BitmapFilterObject::copyEngineFilter() const {
    prepareForUse();
    return std::unique_ptr<render::BitmapFilter>(m_filter ? m_filter->clone() : nullptr);
}

namespace {

// The class of each record kind's script objects; 0 for a kind with none.
uint32_t scriptClassIndexOf(const render::BitmapFilter& record) {
    namespace api = abcblock::Api;
    switch (record.getFilterType()) {
        case render::BitmapFilter::kDropShadow:
            return api::vantor_filters_DropShadowFilter::classIndex;
        case render::BitmapFilter::kBlur:
            return api::vantor_filters_BlurFilter::classIndex;
        case render::BitmapFilter::kGlow:
            return api::vantor_filters_GlowFilter::classIndex;
        case render::BitmapFilter::kBevel:
            return api::vantor_filters_BevelFilter::classIndex;
        case render::BitmapFilter::kGradientBevel:
            return api::vantor_filters_GradientBevelFilter::classIndex;
        case render::BitmapFilter::kGradientGlow:
            return api::vantor_filters_GradientGlowFilter::classIndex;
        case render::BitmapFilter::kDisplacementMap:
            return api::vantor_filters_DisplacementMapFilter::classIndex;
        case render::BitmapFilter::kConvolution:
            return api::vantor_filters_ConvolutionFilter::classIndex;
        case render::BitmapFilter::kColorMatrix:
            return api::vantor_filters_ColorMatrixFilter::classIndex;
        case render::BitmapFilter::kShader:
            return api::vantor_filters_ShaderFilter::classIndex;
        default:
            return 0;
    }
}

}  // namespace

// The constructor runs with its defaults, then the record replaces the one it made.
BitmapFilterObject* BitmapFilterObject::createScriptFilter(Toplevel* toplevel,
                                                           const render::BitmapFilter& record) {
    const uint32_t classIndex = scriptClassIndexOf(record);
    if (!classIndex) return nullptr;
    auto* object =
        dynamic_cast<BitmapFilterObject*>(constructBlockClass(toplevel, ClassBlock::Api, classIndex, {}));
    if (object) object->m_filter.reset(record.clone());
    return object;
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
    blur().blurX = render::clampFilterBlur(value);
}
double BlurFilterObject::get_blurY() {
    return blur().blurY;
}
void BlurFilterObject::set_blurY(double value) {
    blur().blurY = render::clampFilterBlur(value);
}
int32_t BlurFilterObject::get_quality() {
    return blur().quality;
}
void BlurFilterObject::set_quality(int32_t value) {
    blur().quality = render::clampFilterQuality(value);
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
    render::setFilterColorBits(shadow().record.color, value);
}
double ShadowFamilyFilterObject::get_alpha() {
    return (shadow().record.color >> 24) / 255.0;
}
void ShadowFamilyFilterObject::set_alpha(double value) {
    render::setFilterAlphaByte(shadow().record.color, value);
}
double ShadowFamilyFilterObject::get_blurX() {
    return shadow().record.blurX;
}
void ShadowFamilyFilterObject::set_blurX(double value) {
    shadow().record.blurX = render::clampFilterBlur(value);
}
double ShadowFamilyFilterObject::get_blurY() {
    return shadow().record.blurY;
}
void ShadowFamilyFilterObject::set_blurY(double value) {
    shadow().record.blurY = render::clampFilterBlur(value);
}
double ShadowFamilyFilterObject::get_strength() {
    return shadow().record.strength / 256.0;
}
void ShadowFamilyFilterObject::set_strength(double value) {
    shadow().record.strength = render::filterStrengthOf(value);
}
int32_t ShadowFamilyFilterObject::get_quality() {
    return shadow().record.quality;
}
void ShadowFamilyFilterObject::set_quality(int32_t value) {
    shadow().record.quality = render::clampFilterQuality(value);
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

String* ShadowFamilyFilterObject::get_type() {
    const render::ShadowFamilyRecord& r = shadow().record;
    return core()->internStringLatin1(r.onTop ? "full" : r.inner ? "inner" : "outer");
}
void ShadowFamilyFilterObject::set_type(String* value) {
    if (!value) toplevel()->throwNullArgumentError("type");
    render::ShadowFamilyRecord& r = shadow().record;
    String* name = core()->internString(value);
    const bool inner = name == core()->internStringLatin1("inner");
    const bool outer = name == core()->internStringLatin1("outer");
    r.inner = inner;
    r.onTop = !inner && !outer;
}

DropShadowFilterObject::DropShadowFilterObject(VTable* vtable, ScriptObject* delegate)
    : ShadowFamilyFilterObject(vtable, delegate, std::make_unique<render::DropShadowFilter>()) {}

GlowFilterObject::GlowFilterObject(VTable* vtable, ScriptObject* delegate)
    : ShadowFamilyFilterObject(vtable, delegate, std::make_unique<render::GlowFilter>()) {}

// ----- the gradient filters

GradientFilterObject::GradientFilterObject(VTable* vtable, ScriptObject* delegate, bool bevelForm)
    : ShadowFamilyFilterObject(vtable, delegate, std::make_unique<render::GradientFilter>(bevelForm)) {
    gradient().buildRamp();
}

render::GradientFilter& GradientFilterObject::gradient() const {
    return static_cast<render::GradientFilter&>(*m_filter);
}

ScriptObject* GradientFilterObject::get_colors() {
    const render::GradientFilter& g = gradient();
    ArrayObject* array = ArrayClass::of(toplevel())->newArray(uint32_t(g.count));
    for (int32_t i = 0; i < g.count; ++i)
        array->setUintProperty(uint32_t(i), uintToAtom(g.colors[i] & 0xFFFFFF));
    return array;
}

void GradientFilterObject::set_colors(ScriptObject* value) {
    if (!value) toplevel()->throwNullArgumentError("colors Array");
    render::GradientFilter& g = gradient();
    const uint32_t count = std::min<uint32_t>(value->getLengthProperty(), render::GradientFilter::kMaxStops);
    for (uint32_t i = 0; i < count; ++i)
        render::setFilterColorBits(g.colors[i], uint32_t(core()->toInt32(value->getUintProperty(i))));
    g.count = int32_t(count);
    g.buildRamp();
}

ScriptObject* GradientFilterObject::get_alphas() {
    const render::GradientFilter& g = gradient();
    ArrayObject* array = ArrayClass::of(toplevel())->newArray(uint32_t(g.count));
    for (int32_t i = 0; i < g.count; ++i)
        array->setUintProperty(uint32_t(i), core()->doubleToAtom((g.colors[i] >> 24) / 255.0));
    return array;
}

// Stops past the Array's end become opaque.
void GradientFilterObject::set_alphas(ScriptObject* value) {
    if (!value) toplevel()->throwNullArgumentError("alphas Array");
    render::GradientFilter& g = gradient();
    const uint32_t length = value->getLengthProperty();
    for (int32_t i = 0; i < g.count; ++i) {
        if (uint32_t(i) < length)
            render::setFilterAlphaByte(g.colors[i], core()->toNumber(value->getUintProperty(uint32_t(i))));
        else
            g.colors[i] |= 0xFF000000u;
    }
    g.buildRamp();
}

ScriptObject* GradientFilterObject::get_ratios() {
    const render::GradientFilter& g = gradient();
    ArrayObject* array = ArrayClass::of(toplevel())->newArray(uint32_t(g.count));
    for (int32_t i = 0; i < g.count; ++i) array->setUintProperty(uint32_t(i), intToAtom(g.ratios[i]));
    return array;
}

void GradientFilterObject::set_ratios(ScriptObject* value) {
    if (!value) toplevel()->throwNullArgumentError("ratios");
    render::GradientFilter& g = gradient();
    const uint32_t count = std::min<uint32_t>(value->getLengthProperty(), uint32_t(g.count));
    for (uint32_t i = 0; i < count; ++i)
        g.ratios[i] = uint8_t(std::clamp(core()->toInt32(value->getUintProperty(i)), 0, 255));
    g.count = int32_t(count);
    g.buildRamp();
}

// ----- the displacement map

DisplacementMapFilterObject::DisplacementMapFilterObject(VTable* vtable, ScriptObject* delegate)
    : BitmapFilterObject(vtable, delegate) {
    m_filter = std::make_unique<render::DisplacementMapFilter>();
}

render::DisplacementMapFilter& DisplacementMapFilterObject::displacement() const {
    return static_cast<render::DisplacementMapFilter&>(*m_filter);
}

BitmapDataObject* DisplacementMapFilterObject::get_mapBitmap() {
    const std::shared_ptr<render::BitmapDataCore>& map = displacement().map;
    return map ? BitmapDataObject::createForCore(toplevel(), map) : nullptr;
}

// The argument was coerced to BitmapData.
void DisplacementMapFilterObject::set_mapBitmap(ScriptObject* argument) {
    auto* value = static_cast<BitmapDataObject*>(argument);
    if (!value) toplevel()->throwNullArgumentError("mapBitmap");
    if (!value->sharedCore() || !value->sharedCore()->hasCanvas())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    displacement().map = value->sharedCore();
    displacement().mapChanged();
}

PointObject* DisplacementMapFilterObject::get_mapPoint() {
    auto* playerToplevel = static_cast<coreplayer::PlayerToplevel*>(toplevel());
    return static_cast<PointObject*>(
        atomObject(playerToplevel->createPoint(displacement().mapPointX, displacement().mapPointY)));
}

// The argument was coerced to Point.
void DisplacementMapFilterObject::set_mapPoint(ScriptObject* argument) {
    auto* value = static_cast<PointObject*>(argument);
    if (!value) toplevel()->throwNullArgumentError("mapPoint");
    displacement().mapPointX = saturatingInt32(value->m_slots.x);
    displacement().mapPointY = saturatingInt32(value->m_slots.y);
}

uint32_t DisplacementMapFilterObject::get_componentX() {
    return displacement().componentX;
}
void DisplacementMapFilterObject::set_componentX(uint32_t value) {
    displacement().componentX = value;
    displacement().mapChanged();
}
uint32_t DisplacementMapFilterObject::get_componentY() {
    return displacement().componentY;
}
void DisplacementMapFilterObject::set_componentY(uint32_t value) {
    displacement().componentY = value;
    displacement().mapChanged();
}

double DisplacementMapFilterObject::get_scaleX() {
    return displacement().scaleX;
}
void DisplacementMapFilterObject::set_scaleX(double value) {
    displacement().scaleX = render::DisplacementMapFilter::scaleOf(value);
}
double DisplacementMapFilterObject::get_scaleY() {
    return displacement().scaleY;
}
void DisplacementMapFilterObject::set_scaleY(double value) {
    displacement().scaleY = render::DisplacementMapFilter::scaleOf(value);
}

String* DisplacementMapFilterObject::get_mode() {
    return core()->internStringLatin1(render::DisplacementMapFilter::modeName(displacement().mode));
}

// Exact, case-sensitive names; the constant strings are interned, so one comparison of
// the interned value decides.
void DisplacementMapFilterObject::set_mode(String* value) {
    if (!value) toplevel()->throwNullArgumentError("mode");
    String* name = core()->internString(value);
    static const uint32_t kModes[] = {
        render::DisplacementMapFilter::kClamp, render::DisplacementMapFilter::kColor,
        render::DisplacementMapFilter::kIgnore, render::DisplacementMapFilter::kWrap};
    for (uint32_t mode : kModes)
        if (name == core()->internStringLatin1(render::DisplacementMapFilter::modeName(mode))) {
            displacement().mode = mode;
            return;
        }
    toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration,
                                   core()->newStringLatin1("mode"));
}

uint32_t DisplacementMapFilterObject::get_color() {
    return displacement().color & 0xFFFFFF;
}
void DisplacementMapFilterObject::set_color(uint32_t value) {
    render::setFilterColorBits(displacement().color, value);
}
double DisplacementMapFilterObject::get_alpha() {
    return (displacement().color >> 24) / 255.0;
}
void DisplacementMapFilterObject::set_alpha(double value) {
    render::setFilterAlphaByte(displacement().color, value);
}

// ----- the shader filter

ShaderFilterObject::ShaderFilterObject(VTable* vtable, ScriptObject* delegate)
    : BitmapFilterObject(vtable, delegate) {
    m_filter = std::make_unique<render::ShaderFilter>();
}

render::ShaderFilter& ShaderFilterObject::shaderFilter() const {
    return static_cast<render::ShaderFilter&>(*m_filter);
}

bool ShaderFilterObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_shader);
    return BitmapFilterObject::gcTrace(gc, cursor);
}

void ShaderFilterObject::prepareForUse() const {
    const std::shared_ptr<const render::ShaderProgram>& held = shaderFilter().program();
    if (held && held->hasCode()) return;
    if (!m_shader || !m_shader->get_data())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::ShaderWithoutByteCode);
    std::shared_ptr<const render::ShaderProgram> program =
        createShaderProgram(m_shader->get_data(), true, m_shader->precision());
    if (!program || !program->hasCode()) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    shaderFilter().setProgram(m_shader.get(), std::move(program));
}

ScriptObject* ShaderFilterObject::get_shader() {
    return m_shader;
}

// The argument was coerced to Shader.
void ShaderFilterObject::set_shader(ScriptObject* value) {
    if (!value) toplevel()->throwNullArgumentError("shader");
    auto* shader = dynamic_cast<ShaderObject*>(value);
    if (!shader || !shader->get_data())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::ShaderWithoutByteCode);
    m_shader = shader;
}

ScriptObject* ShaderFilterObject::get__extendBy() {
    const render::ShaderFilter::Extension& e = shaderFilter().extendBy;
    auto* playerToplevel = static_cast<coreplayer::PlayerToplevel*>(toplevel());
    return atomObject(playerToplevel->createRectangle(e.left, e.top, e.right - e.left, e.bottom - e.top));
}

// The argument was coerced to Rectangle. Its edges are whole pixels within +-2^30, so
// the widths read back above fit an int.
void ShaderFilterObject::set__extendBy(ScriptObject* value) {
    render::ShaderFilter::Extension extension;
    if (value) {
        const Zunder::SRECT edges = static_cast<RectangleObject*>(value)->toSRECT();
        if (edges.xmin < 0 || edges.xmax < 0 || edges.ymin < 0 || edges.ymax < 0)
            toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
        extension = {edges.xmin, edges.xmax, edges.ymin, edges.ymax};
    }
    shaderFilter().extendBy = extension;
}

// ----- the matrix filters

bool MatrixFilterObject::readMatrix(ScriptObject* array, float* into, uint32_t count) {
    if (!array) toplevel()->throwNullArgumentError("matrix");
    if (m_setInProgress) return false;
    struct Lowering {
        bool& flag;
        ~Lowering() { flag = false; }
    } lowering{m_setInProgress};
    m_setInProgress = true;
    const uint32_t length = array->getLengthProperty();
    for (uint32_t i = 0; i < count; ++i)
        into[i] = i < length ? render::narrowFilterFloat(core()->toNumber(array->getUintProperty(i))) : 0.0f;
    return true;
}

ScriptObject* MatrixFilterObject::matrixArray(const float* values, uint32_t count) {
    ArrayObject* array = ArrayClass::of(toplevel())->newArray(count);
    for (uint32_t i = 0; i < count; ++i) array->setUintProperty(i, core()->doubleToAtom(values[i]));
    return array;
}

ColorMatrixFilterObject::ColorMatrixFilterObject(VTable* vtable, ScriptObject* delegate)
    : MatrixFilterObject(vtable, delegate) {
    m_filter = std::make_unique<render::ColorMatrixFilter>();
    colorMatrix().prepare();
}

render::ColorMatrixFilter& ColorMatrixFilterObject::colorMatrix() const {
    return static_cast<render::ColorMatrixFilter&>(*m_filter);
}

ScriptObject* ColorMatrixFilterObject::get_matrix() {
    return matrixArray(colorMatrix().matrix, render::ColorMatrixFilter::kEntries);
}

// The values are read into a copy first, so a conversion that throws changes nothing.
void ColorMatrixFilterObject::set_matrix(ScriptObject* value) {
    float values[render::ColorMatrixFilter::kEntries];
    if (!readMatrix(value, values, render::ColorMatrixFilter::kEntries)) return;
    std::copy(std::begin(values), std::end(values), colorMatrix().matrix);
    colorMatrix().prepare();
}

ConvolutionFilterObject::ConvolutionFilterObject(VTable* vtable, ScriptObject* delegate)
    : MatrixFilterObject(vtable, delegate) {
    m_filter = std::make_unique<render::ConvolutionFilter>();
}

render::ConvolutionFilter& ConvolutionFilterObject::convolution() const {
    return static_cast<render::ConvolutionFilter&>(*m_filter);
}

double ConvolutionFilterObject::get_matrixX() {
    return convolution().matrixX;
}
void ConvolutionFilterObject::set_matrixX(double value) {
    if (m_setInProgress) return;
    convolution().setMatrixSize(std::clamp(saturatingInt32(value), 0, 15), convolution().matrixY);
}
double ConvolutionFilterObject::get_matrixY() {
    return convolution().matrixY;
}
void ConvolutionFilterObject::set_matrixY(double value) {
    if (m_setInProgress) return;
    convolution().setMatrixSize(convolution().matrixX, std::clamp(saturatingInt32(value), 0, 15));
}
ScriptObject* ConvolutionFilterObject::get_matrix() {
    const std::vector<float>& matrix = convolution().matrix;
    return matrixArray(matrix.data(), uint32_t(matrix.size()));
}
void ConvolutionFilterObject::set_matrix(ScriptObject* value) {
    std::vector<float> values(convolution().matrix.size());
    if (!readMatrix(value, values.data(), uint32_t(values.size()))) return;
    std::copy(values.begin(), values.end(), convolution().matrix.begin());
}
double ConvolutionFilterObject::get_divisor() {
    return convolution().divisor;
}
void ConvolutionFilterObject::set_divisor(double value) {
    convolution().divisor = render::narrowFilterFloat(value);
}
double ConvolutionFilterObject::get_bias() {
    return convolution().bias;
}
void ConvolutionFilterObject::set_bias(double value) {
    convolution().bias = render::narrowFilterFloat(value);
}
bool ConvolutionFilterObject::get_preserveAlpha() {
    return convolution().preserveAlpha != 0;
}
void ConvolutionFilterObject::set_preserveAlpha(bool value) {
    convolution().preserveAlpha = value;
}
bool ConvolutionFilterObject::get_clamp() {
    return convolution().clamp != 0;
}
void ConvolutionFilterObject::set_clamp(bool value) {
    convolution().clamp = value;
}
uint32_t ConvolutionFilterObject::get_color() {
    return convolution().color & 0xFFFFFF;
}
void ConvolutionFilterObject::set_color(uint32_t value) {
    render::setFilterColorBits(convolution().color, value);
}
double ConvolutionFilterObject::get_alpha() {
    return (convolution().color >> 24) / 255.0;
}
void ConvolutionFilterObject::set_alpha(double value) {
    render::setFilterAlphaByte(convolution().color, value);
}

BevelFilterObject::BevelFilterObject(VTable* vtable, ScriptObject* delegate)
    : ShadowFamilyFilterObject(vtable, delegate, std::make_unique<render::BevelFilter>()) {}

uint32_t BevelFilterObject::get_shadowColor() {
    return shadow().record.color2 & 0xFFFFFF;
}
void BevelFilterObject::set_shadowColor(uint32_t value) {
    render::setFilterColorBits(shadow().record.color2, value);
}
double BevelFilterObject::get_shadowAlpha() {
    return (shadow().record.color2 >> 24) / 255.0;
}
void BevelFilterObject::set_shadowAlpha(double value) {
    render::setFilterAlphaByte(shadow().record.color2, value);
}

}  // namespace Quenvar
