#pragma once
// The native halves of the vantor.filters classes. Every filter object owns one engine
// filter record, which its accessors convert script values into and out of; display
// objects and bitmaps never keep the script object, only a copy of its record. The
// class objects are plain class objects with a new empty Object as their prototype.

#include <cstdint>
#include <memory>

#include "base/memory/GCMember.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/ScriptObject.h"

namespace render {
class BitmapFilter;
class BlurFilter;
class ColorMatrixFilter;
class ConvolutionFilter;
class DisplacementMapFilter;
class DropShadowFilter;
class GradientFilter;
class ShaderFilter;
}  // namespace render

namespace Quenvar {

class ShaderObject;

class BitmapFilterObject : public ScriptObject {
public:
    BitmapFilterObject(VTable* vtable, ScriptObject* delegate);
    ~BitmapFilterObject() override;

    // The engine record this object's properties live in.
    render::BitmapFilter* engineFilter() const { return m_filter.get(); }
    // A copy of the record, for a display object or a bitmap operation to keep or use,
    // made ready first (`prepareForUse`, which may throw).
    std::unique_ptr<render::BitmapFilter> copyEngineFilter() const;
    // Makes the record ready to be copied or applied; nothing to do for most kinds.
    virtual void prepareForUse() const {}
    // A new filter object of the record's class holding a copy of the record; null for a
    // kind with no class here.
    static BitmapFilterObject* createScriptFilter(Toplevel* toplevel, const render::BitmapFilter& record);

protected:
    std::unique_ptr<render::BitmapFilter> m_filter;
};

class BlurFilterObject : public BitmapFilterObject {
public:
    BlurFilterObject(VTable* vtable, ScriptObject* delegate);

    // ----- natives
    double get_blurX();
    void set_blurX(double value);
    double get_blurY();
    void set_blurY(double value);
    int32_t get_quality();
    void set_quality(int32_t value);

private:
    render::BlurFilter& blur() const;
};

// The accessors the drop shadow and the glow share, over their family's record.
class ShadowFamilyFilterObject : public BitmapFilterObject {
public:
    ShadowFamilyFilterObject(VTable* vtable, ScriptObject* delegate,
                             std::unique_ptr<render::BitmapFilter> filter);

    // ----- natives
    double get_distance();
    void set_distance(double value);
    double get_angle();
    void set_angle(double value);
    uint32_t get_color();
    void set_color(uint32_t value);
    double get_alpha();
    void set_alpha(double value);
    double get_blurX();
    void set_blurX(double value);
    double get_blurY();
    void set_blurY(double value);
    double get_strength();
    void set_strength(double value);
    int32_t get_quality();
    void set_quality(int32_t value);
    bool get_inner();
    void set_inner(bool value);
    bool get_knockout();
    void set_knockout(bool value);
    bool get_hideObject();
    void set_hideObject(bool value);
    // "inner", "outer", or "full" (drawn over the object) for any other String.
    String* get_type();
    void set_type(String* value);

protected:
    render::DropShadowFilter& shadow() const;
};

class DropShadowFilterObject : public ShadowFamilyFilterObject {
public:
    DropShadowFilterObject(VTable* vtable, ScriptObject* delegate);
};

class GlowFilterObject : public ShadowFamilyFilterObject {
public:
    GlowFilterObject(VTable* vtable, ScriptObject* delegate);
};

// The highlight is the family's main colour; the shadow its second one.
class BevelFilterObject : public ShadowFamilyFilterObject {
public:
    BevelFilterObject(VTable* vtable, ScriptObject* delegate);

    // ----- natives
    uint32_t get_highlightColor() { return get_color(); }
    void set_highlightColor(uint32_t value) { set_color(value); }
    double get_highlightAlpha() { return get_alpha(); }
    void set_highlightAlpha(double value) { set_alpha(value); }
    uint32_t get_shadowColor();
    void set_shadowColor(uint32_t value);
    double get_shadowAlpha();
    void set_shadowAlpha(double value);
};

// The gradient glow and bevel: the family's accessors plus the colour stops. `colors`
// alone sets how many stops there are (at most 16); `alphas` and `ratios` fill in the
// stops it made, and `ratios` may drop stops but never adds any. Every change rebuilds
// the record's colour ramp.
class GradientFilterObject : public ShadowFamilyFilterObject {
public:
    GradientFilterObject(VTable* vtable, ScriptObject* delegate, bool bevelForm);

    // ----- natives
    ScriptObject* get_colors();
    void set_colors(ScriptObject* value);
    ScriptObject* get_alphas();
    void set_alphas(ScriptObject* value);
    ScriptObject* get_ratios();
    void set_ratios(ScriptObject* value);

private:
    render::GradientFilter& gradient() const;
};

class GradientBevelFilterObject : public GradientFilterObject {
public:
    GradientBevelFilterObject(VTable* vtable, ScriptObject* delegate)
        : GradientFilterObject(vtable, delegate, true) {}
};

class GradientGlowFilterObject : public GradientFilterObject {
public:
    GradientGlowFilterObject(VTable* vtable, ScriptObject* delegate)
        : GradientFilterObject(vtable, delegate, false) {}
};

// The matrix setters read an Array's elements with ToNumber, which can run script that
// sets the matrix (or the kernel size) again: such a nested change is ignored. The flag
// that tells is lowered however the outer read ends, also when a conversion throws.
class MatrixFilterObject : public BitmapFilterObject {
public:
    using BitmapFilterObject::BitmapFilterObject;

protected:
    // Reads `count` floats from `array` (0 past its end) unless a read is in progress;
    // false when it was.
    bool readMatrix(ScriptObject* array, float* into, uint32_t count);
    ScriptObject* matrixArray(const float* values, uint32_t count);
    bool m_setInProgress = false;
};

class ColorMatrixFilterObject : public MatrixFilterObject {
public:
    ColorMatrixFilterObject(VTable* vtable, ScriptObject* delegate);

    // ----- natives
    ScriptObject* get_matrix();
    void set_matrix(ScriptObject* value);

private:
    render::ColorMatrixFilter& colorMatrix() const;
};

class ConvolutionFilterObject : public MatrixFilterObject {
public:
    ConvolutionFilterObject(VTable* vtable, ScriptObject* delegate);

    // ----- natives
    double get_matrixX();
    void set_matrixX(double value);
    double get_matrixY();
    void set_matrixY(double value);
    ScriptObject* get_matrix();
    void set_matrix(ScriptObject* value);
    double get_divisor();
    void set_divisor(double value);
    double get_bias();
    void set_bias(double value);
    bool get_preserveAlpha();
    void set_preserveAlpha(bool value);
    bool get_clamp();
    void set_clamp(bool value);
    uint32_t get_color();
    void set_color(uint32_t value);
    double get_alpha();
    void set_alpha(double value);

private:
    render::ConvolutionFilter& convolution() const;
};

class BitmapDataObject;
class PointObject;

// The map bitmap's pixel store is held by the record, not the BitmapData object: reading
// `mapBitmap` gives a new BitmapData over the same store each time.
class DisplacementMapFilterObject : public BitmapFilterObject {
public:
    DisplacementMapFilterObject(VTable* vtable, ScriptObject* delegate);

    // ----- natives
    BitmapDataObject* get_mapBitmap();
    void set_mapBitmap(ScriptObject* value);
    PointObject* get_mapPoint();
    void set_mapPoint(ScriptObject* value);
    uint32_t get_componentX();
    void set_componentX(uint32_t value);
    uint32_t get_componentY();
    void set_componentY(uint32_t value);
    double get_scaleX();
    void set_scaleX(double value);
    double get_scaleY();
    void set_scaleY(double value);
    // "wrap", "clamp", "ignore" or "color"; any other String is refused with 2008.
    String* get_mode();
    void set_mode(String* value);
    uint32_t get_color();
    void set_color(uint32_t value);
    double get_alpha();
    void set_alpha(double value);

private:
    render::DisplacementMapFilter& displacement() const;
};

// A script Shader carries no byte code on this platform, so the `shader` setter refuses
// every Shader (2171) and `shader` reads null. The record runs only once code that holds
// a compiled program has given it one (`render::ShaderFilter::setProgram`); until then
// assigning the filter to `filters` or applying it to a bitmap throws 2171. The
// extension rectangle `_extendBy` keeps the left, right, top and bottom extensions as
// its xmin, xmax, ymin and ymax edges.
class ShaderFilterObject : public BitmapFilterObject {
public:
    ShaderFilterObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // A program set by engine code is used as it is; otherwise the Shader's data must be
    // there (ArgumentError 2171) and the shader program factory must make a program of it
    // (ArgumentError 2004, always on this platform).
    void prepareForUse() const override;

    // ----- natives
    ScriptObject* get_shader();
    void set_shader(ScriptObject* value);
    ScriptObject* get__extendBy();
    void set__extendBy(ScriptObject* value);

    render::ShaderFilter& shaderFilter() const;

private:
    Zunder::RCMember<ShaderObject> m_shader;
    // gcTrace names m_shader.
};

template <class Instance>
class FilterClass : public ClassClosure {
public:
    explicit FilterClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<Instance>) {
        createVanillaPrototype();
    }
};

class BitmapFilterClass : public ClassClosure {
public:
    explicit BitmapFilterClass(VTable* classVTable);
};
class BlurFilterClass final : public FilterClass<BlurFilterObject> {
public:
    using FilterClass::FilterClass;
};
class DropShadowFilterClass final : public FilterClass<DropShadowFilterObject> {
public:
    using FilterClass::FilterClass;
};
class GlowFilterClass final : public FilterClass<GlowFilterObject> {
public:
    using FilterClass::FilterClass;
};
class BevelFilterClass final : public FilterClass<BevelFilterObject> {
public:
    using FilterClass::FilterClass;
};
class GradientBevelFilterClass final : public FilterClass<GradientBevelFilterObject> {
public:
    using FilterClass::FilterClass;
};
class GradientGlowFilterClass final : public FilterClass<GradientGlowFilterObject> {
public:
    using FilterClass::FilterClass;
};
class DisplacementMapFilterClass final : public FilterClass<DisplacementMapFilterObject> {
public:
    using FilterClass::FilterClass;
};
class ColorMatrixFilterClass final : public FilterClass<ColorMatrixFilterObject> {
public:
    using FilterClass::FilterClass;
};
class ConvolutionFilterClass final : public FilterClass<ConvolutionFilterObject> {
public:
    using FilterClass::FilterClass;
};
class ShaderFilterClass final : public FilterClass<ShaderFilterObject> {
public:
    using FilterClass::FilterClass;
};

}  // namespace Quenvar
