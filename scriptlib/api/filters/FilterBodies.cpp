// The script halves of the vantor.filters classes: each constructor hands its arguments
// to the property setters in a fixed order (quality before strength), so the setters do
// all converting and clamping; each `clone` reads the properties back through the
// getters and constructs a new filter of its class from them.

#include "ApiCallsPackage.vantor.filters.h"
#include "ApiCallsPackage.vantor.geom.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/display/BitmapDataObject.h"
#include "api/filters/FilterObjects.h"
#include "api/geom/PointObject.h"
#include "api/geom/RectangleObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace BitmapFilter = vantor_filters_BitmapFilter;
namespace BlurFilter = vantor_filters_BlurFilter;
namespace DropShadowFilter = vantor_filters_DropShadowFilter;
namespace GlowFilter = vantor_filters_GlowFilter;
namespace BevelFilter = vantor_filters_BevelFilter;
namespace ColorMatrixFilter = vantor_filters_ColorMatrixFilter;
namespace DisplacementMapFilter = vantor_filters_DisplacementMapFilter;
namespace GradientBevelFilter = vantor_filters_GradientBevelFilter;
namespace GradientGlowFilter = vantor_filters_GradientGlowFilter;
namespace ConvolutionFilter = vantor_filters_ConvolutionFilter;
namespace ShaderFilter = vantor_filters_ShaderFilter;
namespace Rectangle = vantor_geom_Rectangle;

namespace {

// Turns script-level construction and cloning of filters into sets and gets on filter objects. A
// constructor runs its base constructor, then feeds the setters, skipping an array, map, point,
// matrix or shader that is null. Most clones go the other way: they box the property values as
// atoms in the constructor's parameter order and pass them to this helper, which builds an
// instance by class index. The displacement map clone copies the engine record instead, and the
// base class clone answers null. The four shader extensions are views of one rectangle, read
// afresh on each access and written back on each set.
BitmapFilterObject* constructFilter(MethodEnv* env, uint32_t classIndex,
                                    std::initializer_list<Atom> arguments) {
    // The cast is unchecked, so classIndex must name a class whose instances are
    // BitmapFilterObjects. The index is looked up in the Api block, and an index taken from
    // another block would select a different class.
    return static_cast<BitmapFilterObject*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, classIndex, arguments));
}

// Both gradient classes take the same arguments in the same order; the arrays are set
// only when given, colours first, since they alone make the stops. Both classes are
// final, so their natives are called directly.
void initGradientFilter(GradientFilterObject* self, double distance, double angle, ScriptObject* colors,
                        ScriptObject* alphas, ScriptObject* ratios, double blurX, double blurY,
                        double strength, int32_t quality, ::Quenvar::String* type, bool knockout) {
    // These two are plain sets with no null test, unlike the arrays below, because numbers arrive
    // with a value in every call.
    self->set_distance(distance);
    self->set_angle(angle);
    // A null array is not passed on, which leaves whatever the filter already holds from its base
    // construction. Each array is tested separately, so a call may give colours alone and keep the
    // existing alphas and ratios.
    if (colors) self->set_colors(colors);
    if (alphas) self->set_alphas(alphas);
    if (ratios) self->set_ratios(ratios);
    self->set_blurX(blurX);
    self->set_blurY(blurY);
    // The parameters come as strength then quality, but the sets run the other way round. Both are
    // numeric, so swapping them in a call would still compile and quietly put each value in the
    // wrong property.
    self->set_quality(quality);
    self->set_strength(strength);
    // The type is handed over even when it is null, so the setter decides what a null string
    // means.
    self->set_type(type);
    self->set_knockout(knockout);
}

// Serves both gradient classes, with classIndex alone deciding which one is built. The list must
// match the constructor's parameters position by position, so strength stands before quality here
// although the constructor sets them in the opposite order.
BitmapFilterObject* cloneGradientFilter(GradientFilterObject* self, uint32_t classIndex, MethodEnv* env) {
    AvmCore* core = env->core();
    // The braced list is evaluated from left to right, so the getters run in the order written.
    // toAtom is called directly on the three array results, so those getters have to return an
    // object.
    return constructFilter(
        env, classIndex,
        {core->doubleToAtom(self->get_distance()), core->doubleToAtom(self->get_angle()),
         self->get_colors()->toAtom(), self->get_alphas()->toAtom(), self->get_ratios()->toAtom(),
         core->doubleToAtom(self->get_blurX()), core->doubleToAtom(self->get_blurY()),
         core->doubleToAtom(self->get_strength()), intToAtom(self->get_quality()),
         stringToAtom(self->get_type()), boolToAtom(self->get_knockout())});
}

// Selects which edge of the shared rectangle the two helpers below work on. The numeric values
// carry no meaning; only the switch cases use them.
enum class Extension { kLeft, kTop, kRight, kBottom };

// `_extendBy` is internal to the package, which scripts cannot add to, so its natives
// are called directly.
// One edge of `_extendBy`, read through the Rectangle's getter, as an int.
int32_t readExtension(ShaderFilterObject* self, Extension edge) {
    // The cast is unchecked and relies on the property holding a Rectangle.
    auto* r = static_cast<RectangleObject*>(self->get__extendBy());
    namespace R = Rectangle::instance;
    // The result is the edge's coordinate, not a distance from zero, so no sign is flipped. For a
    // rectangle with x = -4 and width = 10, kLeft gives -4 and kRight gives 6. A fractional edge
    // loses its fraction in the conversion to int.
    switch (edge) {
        case Extension::kLeft:
            return AvmCore::doubleToInt32(R::call_get_left(r));
        case Extension::kTop:
            return AvmCore::doubleToInt32(R::call_get_top(r));
        case Extension::kRight:
            return AvmCore::doubleToInt32(R::call_get_right(r));
        case Extension::kBottom:
            return AvmCore::doubleToInt32(R::call_get_bottom(r));
    }
    // Reached only for a value outside the four enumerators, which no caller here passes; it gives
    // the function a result on that path.
    return 0;
}

// `_extendBy` with one edge moved through the Rectangle's setter, which keeps the
// opposite edge in place, so only that extension changes.
void writeExtension(ShaderFilterObject* self, Extension edge, int32_t value) {
    // Starts from the current rectangle so that the three other extensions keep their values.
    // Building a new one from a single edge would lose them.
    auto* r = static_cast<RectangleObject*>(self->get__extendBy());
    namespace R = Rectangle::instance;
    switch (edge) {
        case Extension::kLeft:
            // With left = -4 and right = 6, a value of -10 moves left to -10 while right stays 6,
            // so the width grows from 10 to 16.
            R::call_set_left(r, value);
            break;
        case Extension::kTop:
            R::call_set_top(r, value);
            break;
        case Extension::kRight:
            R::call_set_right(r, value);
            break;
        case Extension::kBottom:
            R::call_set_bottom(r, value);
            break;
    }
    // Storing the rectangle again makes the change count whether the getter returned the filter's
    // own object or a copy, and it sends the new extents through the property's setter.
    self->set__extendBy(r);
}

}  // namespace

// The base class has no properties to copy, so it answers null. The concrete filters below that
// can be cloned supply their own version, and code holding a plain BitmapFilter must expect null.
BitmapFilterObject* vantor_filters_BitmapFilter_instance_clone(BitmapFilterObject* /*self*/,
                                                               MethodEnv* /*env*/) {
    return nullptr;
}

// The arguments arrive already converted to double and int32, and any range limit is left to the
// setters, so a new limit belongs there and not here.
Atom vantor_filters_BlurFilter_iinit(BlurFilterObject* self, double p_blurX, double p_blurY,
                                     int32_t p_quality, MethodEnv* env) {
    // Base construction comes first because the sets that follow act on the constructed filter.
    BlurFilter::constructBase(self, env);
    namespace I = BlurFilter::instance;
    I::call_set_blurX(self, p_blurX);
    I::call_set_blurY(self, p_blurY);
    I::call_set_quality(self, p_quality);
    return kUndefinedAtom;
}

// The class index is fixed, so a subclass instance also clones into a plain BlurFilter. The values
// read back have passed the setters once and pass them again in the new object.
BitmapFilterObject* vantor_filters_BlurFilter_instance_clone(BlurFilterObject* self, MethodEnv* env) {
    namespace I = BlurFilter::instance;
    AvmCore* core = env->core();
    return constructFilter(
        env, BlurFilter::classIndex,
        {core->doubleToAtom(I::call_get_blurX(self)), core->doubleToAtom(I::call_get_blurY(self)),
         intToAtom(I::call_get_quality(self))});
}

// Eleven arguments, of which many neighbours share a type, so a swapped pair would not be caught
// by the compiler.
Atom vantor_filters_DropShadowFilter_iinit(DropShadowFilterObject* self, double p_distance, double p_angle,
                                           uint32_t p_color, double p_alpha, double p_blurX, double p_blurY,
                                           double p_strength, int32_t p_quality, bool p_inner,
                                           bool p_knockout, bool p_hideObject, MethodEnv* env) {
    DropShadowFilter::constructBase(self, env);
    namespace I = DropShadowFilter::instance;
    I::call_set_distance(self, p_distance);
    I::call_set_angle(self, p_angle);
    I::call_set_color(self, p_color);
    I::call_set_alpha(self, p_alpha);
    I::call_set_blurX(self, p_blurX);
    I::call_set_blurY(self, p_blurY);
    // Set ahead of strength, although p_strength comes first in the parameter list.
    I::call_set_quality(self, p_quality);
    I::call_set_strength(self, p_strength);
    I::call_set_inner(self, p_inner);
    I::call_set_knockout(self, p_knockout);
    I::call_set_hideObject(self, p_hideObject);
    return kUndefinedAtom;
}

// The list follows the constructor's parameters and not the order of its sets: strength, then
// quality, then the three flags. A property added to the constructor has to be added here at the
// same position, or the clone loses it.
BitmapFilterObject* vantor_filters_DropShadowFilter_instance_clone(DropShadowFilterObject* self,
                                                                   MethodEnv* env) {
    namespace I = DropShadowFilter::instance;
    AvmCore* core = env->core();
    // The colour is boxed with uintToAtom to match its uint32_t type. Boxed as a signed int, a
    // value such as 0xFFFFFFFF would become -1.
    return constructFilter(
        env, DropShadowFilter::classIndex,
        {core->doubleToAtom(I::call_get_distance(self)), core->doubleToAtom(I::call_get_angle(self)),
         uintToAtom(I::call_get_color(self)), core->doubleToAtom(I::call_get_alpha(self)),
         core->doubleToAtom(I::call_get_blurX(self)), core->doubleToAtom(I::call_get_blurY(self)),
         core->doubleToAtom(I::call_get_strength(self)), intToAtom(I::call_get_quality(self)),
         boolToAtom(I::call_get_inner(self)), boolToAtom(I::call_get_knockout(self)),
         boolToAtom(I::call_get_hideObject(self))});
}

// Takes the colour and alpha first, as there is no distance or angle to set. Otherwise the steps
// run as in the drop shadow, without hideObject.
Atom vantor_filters_GlowFilter_iinit(GlowFilterObject* self, uint32_t p_color, double p_alpha, double p_blurX,
                                     double p_blurY, double p_strength, int32_t p_quality, bool p_inner,
                                     bool p_knockout, MethodEnv* env) {
    GlowFilter::constructBase(self, env);
    namespace I = GlowFilter::instance;
    I::call_set_color(self, p_color);
    I::call_set_alpha(self, p_alpha);
    I::call_set_blurX(self, p_blurX);
    I::call_set_blurY(self, p_blurY);
    I::call_set_quality(self, p_quality);
    I::call_set_strength(self, p_strength);
    I::call_set_inner(self, p_inner);
    I::call_set_knockout(self, p_knockout);
    return kUndefinedAtom;
}

// Eight atoms in the constructor's parameter order, starting with the colour. Copying the drop
// shadow's list here would shift every value by two places.
BitmapFilterObject* vantor_filters_GlowFilter_instance_clone(GlowFilterObject* self, MethodEnv* env) {
    namespace I = GlowFilter::instance;
    AvmCore* core = env->core();
    return constructFilter(
        env, GlowFilter::classIndex,
        {uintToAtom(I::call_get_color(self)), core->doubleToAtom(I::call_get_alpha(self)),
         core->doubleToAtom(I::call_get_blurX(self)), core->doubleToAtom(I::call_get_blurY(self)),
         core->doubleToAtom(I::call_get_strength(self)), intToAtom(I::call_get_quality(self)),
         boolToAtom(I::call_get_inner(self)), boolToAtom(I::call_get_knockout(self))});
}

// Two colour and alpha pairs, highlight before shadow. The pairs have identical types, so
// exchanging them would compile and light the bevel from the wrong side.
Atom vantor_filters_BevelFilter_iinit(BevelFilterObject* self, double p_distance, double p_angle,
                                      uint32_t p_highlightColor, double p_highlightAlpha,
                                      uint32_t p_shadowColor, double p_shadowAlpha, double p_blurX,
                                      double p_blurY, double p_strength, int32_t p_quality,
                                      ::Quenvar::String* p_type, bool p_knockout, MethodEnv* env) {
    BevelFilter::constructBase(self, env);
    namespace I = BevelFilter::instance;
    I::call_set_distance(self, p_distance);
    I::call_set_angle(self, p_angle);
    I::call_set_highlightColor(self, p_highlightColor);
    I::call_set_highlightAlpha(self, p_highlightAlpha);
    I::call_set_shadowColor(self, p_shadowColor);
    I::call_set_shadowAlpha(self, p_shadowAlpha);
    I::call_set_blurX(self, p_blurX);
    I::call_set_blurY(self, p_blurY);
    I::call_set_quality(self, p_quality);
    I::call_set_strength(self, p_strength);
    // Passed on without a null test, so a missing or unknown type is the setter's to handle.
    I::call_set_type(self, p_type);
    I::call_set_knockout(self, p_knockout);
    return kUndefinedAtom;
}

// Twelve atoms, with the highlight pair before the shadow pair and the type string between quality
// and knockout, as the constructor expects them.
BitmapFilterObject* vantor_filters_BevelFilter_instance_clone(BevelFilterObject* self, MethodEnv* env) {
    namespace I = BevelFilter::instance;
    AvmCore* core = env->core();
    return constructFilter(
        env, BevelFilter::classIndex,
        {core->doubleToAtom(I::call_get_distance(self)), core->doubleToAtom(I::call_get_angle(self)),
         uintToAtom(I::call_get_highlightColor(self)), core->doubleToAtom(I::call_get_highlightAlpha(self)),
         uintToAtom(I::call_get_shadowColor(self)), core->doubleToAtom(I::call_get_shadowAlpha(self)),
         core->doubleToAtom(I::call_get_blurX(self)), core->doubleToAtom(I::call_get_blurY(self)),
         core->doubleToAtom(I::call_get_strength(self)), intToAtom(I::call_get_quality(self)),
         stringToAtom(I::call_get_type(self)), boolToAtom(I::call_get_knockout(self))});
}

// Only the base constructor differs from the glow version below; a change to how the arguments are
// applied belongs in initGradientFilter, where it reaches both classes.
Atom vantor_filters_GradientBevelFilter_iinit(GradientBevelFilterObject* self, double p_distance,
                                              double p_angle, ScriptObject* p_colors, ScriptObject* p_alphas,
                                              ScriptObject* p_ratios, double p_blurX, double p_blurY,
                                              double p_strength, int32_t p_quality, ::Quenvar::String* p_type,
                                              bool p_knockout, MethodEnv* env) {
    GradientBevelFilter::constructBase(self, env);
    initGradientFilter(self, p_distance, p_angle, p_colors, p_alphas, p_ratios, p_blurX, p_blurY, p_strength,
                       p_quality, p_type, p_knockout);
    return kUndefinedAtom;
}

// The new object goes through the constructor above, and since the arrays are passed as non-null
// atoms, colours, alphas and ratios are all set again in that order.
BitmapFilterObject* vantor_filters_GradientBevelFilter_instance_clone(GradientBevelFilterObject* self,
                                                                      MethodEnv* env) {
    return cloneGradientFilter(self, GradientBevelFilter::classIndex, env);
}

// Keeps the same parameter order as the bevel version, which the shared clone helper depends on,
// because it builds one argument list for either class.
Atom vantor_filters_GradientGlowFilter_iinit(GradientGlowFilterObject* self, double p_distance,
                                             double p_angle, ScriptObject* p_colors, ScriptObject* p_alphas,
                                             ScriptObject* p_ratios, double p_blurX, double p_blurY,
                                             double p_strength, int32_t p_quality, ::Quenvar::String* p_type,
                                             bool p_knockout, MethodEnv* env) {
    GradientGlowFilter::constructBase(self, env);
    initGradientFilter(self, p_distance, p_angle, p_colors, p_alphas, p_ratios, p_blurX, p_blurY, p_strength,
                       p_quality, p_type, p_knockout);
    return kUndefinedAtom;
}

// The class index is the sole difference from the bevel clone; passing the wrong one would
// silently give a filter of the other kind.
BitmapFilterObject* vantor_filters_GradientGlowFilter_instance_clone(GradientGlowFilterObject* self,
                                                                     MethodEnv* env) {
    return cloneGradientFilter(self, GradientGlowFilter::classIndex, env);
}

// The map and the point are set only when given; the mode is checked like any set.
Atom vantor_filters_DisplacementMapFilter_iinit(DisplacementMapFilterObject* self, ScriptObject* p_mapBitmap,
                                                ScriptObject* p_mapPoint, uint32_t p_componentX,
                                                uint32_t p_componentY, double p_scaleX, double p_scaleY,
                                                ::Quenvar::String* p_mode, uint32_t p_color, double p_alpha,
                                                MethodEnv* env) {
    DisplacementMapFilter::constructBase(self, env);
    // A disposed map is refused at this point, before any other property is set. With null, the
    // filter keeps the map state left by base construction.
    if (p_mapBitmap) self->set_mapBitmap(p_mapBitmap);
    if (p_mapPoint) self->set_mapPoint(p_mapPoint);
    self->set_componentX(p_componentX);
    self->set_componentY(p_componentY);
    self->set_scaleX(p_scaleX);
    self->set_scaleY(p_scaleY);
    // The mode string goes in after the map, components and scales, so if it is refused with an
    // error, colour and alpha have not been set.
    self->set_mode(p_mode);
    self->set_color(p_color);
    self->set_alpha(p_alpha);
    return kUndefinedAtom;
}

// A copy of the record in a new object: a map disposed since it was set is kept as it is
// instead of being refused by the constructor.
BitmapFilterObject* vantor_filters_DisplacementMapFilter_instance_clone(DisplacementMapFilterObject* self,
                                                                        MethodEnv* env) {
    // No constructor or setter runs for the copy, so nothing is converted or checked again. No
    // class index is passed either: the kind of filter to create has to come from the record.
    // engineFilter() is dereferenced at once and must not be null.
    return BitmapFilterObject::createScriptFilter(env->toplevel(), *self->engineFilter());
}

// With no matrix given, the object stays as base construction left it.
Atom vantor_filters_ColorMatrixFilter_iinit(ColorMatrixFilterObject* self, ScriptObject* p_matrix,
                                            MethodEnv* env) {
    ColorMatrixFilter::constructBase(self, env);
    if (p_matrix) ColorMatrixFilter::instance::call_set_matrix(self, p_matrix);
    return kUndefinedAtom;
}

BitmapFilterObject* vantor_filters_ColorMatrixFilter_instance_clone(ColorMatrixFilterObject* self,
                                                                    MethodEnv* env) {
    // The one-element list matches the constructor's single parameter. Since the getter's result
    // is an object, the new filter always takes the path that sets the matrix.
    return constructFilter(env, ColorMatrixFilter::classIndex,
                           {ColorMatrixFilter::instance::call_get_matrix(self)->toAtom()});
}

// Null is tested for the matrix alone, the only object among the arguments; the numbers and flags
// are always set.
Atom vantor_filters_ConvolutionFilter_iinit(ConvolutionFilterObject* self, double p_matrixX, double p_matrixY,
                                            ScriptObject* p_matrix, double p_divisor, double p_bias,
                                            bool p_preserveAlpha, bool p_clamp, uint32_t p_color,
                                            double p_alpha, MethodEnv* env) {
    ConvolutionFilter::constructBase(self, env);
    namespace I = ConvolutionFilter::instance;
    // Both dimensions are set before the matrix, so the filter already knows its column and row
    // counts when the values arrive. For a 3 by 3 kernel, 3 and 3 go in first and the nine values
    // follow.
    I::call_set_matrixX(self, p_matrixX);
    I::call_set_matrixY(self, p_matrixY);
    if (p_matrix) I::call_set_matrix(self, p_matrix);
    I::call_set_divisor(self, p_divisor);
    I::call_set_bias(self, p_bias);
    I::call_set_preserveAlpha(self, p_preserveAlpha);
    I::call_set_clamp(self, p_clamp);
    I::call_set_color(self, p_color);
    I::call_set_alpha(self, p_alpha);
    return kUndefinedAtom;
}

// A subclass clones into a plain ConvolutionFilter.
BitmapFilterObject* vantor_filters_ConvolutionFilter_instance_clone(ConvolutionFilterObject* self,
                                                                    MethodEnv* env) {
    namespace I = ConvolutionFilter::instance;
    AvmCore* core = env->core();
    // Nine atoms in parameter order, so the dimensions again reach the new filter before the
    // matrix. toAtom is called on the matrix result directly, which needs the getter to return an
    // object.
    return constructFilter(
        env, ConvolutionFilter::classIndex,
        {core->doubleToAtom(I::call_get_matrixX(self)), core->doubleToAtom(I::call_get_matrixY(self)),
         I::call_get_matrix(self)->toAtom(), core->doubleToAtom(I::call_get_divisor(self)),
         core->doubleToAtom(I::call_get_bias(self)), boolToAtom(I::call_get_preserveAlpha(self)),
         boolToAtom(I::call_get_clamp(self)), uintToAtom(I::call_get_color(self)),
         core->doubleToAtom(I::call_get_alpha(self))});
}

// The shader is set only when given.
Atom vantor_filters_ShaderFilter_iinit(ShaderFilterObject* self, ScriptObject* p_shader, MethodEnv* env) {
    ShaderFilter::constructBase(self, env);
    // Goes through the property setter, so a shader given here is treated like one assigned later.
    // With null the property is not touched.
    if (p_shader) ShaderFilter::instance::call_set_shader(self, p_shader);
    return kUndefinedAtom;
}

// Nothing is cached: the rectangle is fetched on each read, so a change made through any of the
// extension setters is seen at once.
int32_t vantor_filters_ShaderFilter_instance_get_leftExtension(ShaderFilterObject* self, MethodEnv*) {
    return readExtension(self, Extension::kLeft);
}
// The value is forwarded with its sign and without a limit, so negative extensions reach the
// rectangle as given.
Atom vantor_filters_ShaderFilter_instance_set_leftExtension(ShaderFilterObject* self, int32_t p_value,
                                                            MethodEnv*) {
    writeExtension(self, Extension::kLeft, p_value);
    return kUndefinedAtom;
}
int32_t vantor_filters_ShaderFilter_instance_get_topExtension(ShaderFilterObject* self, MethodEnv*) {
    return readExtension(self, Extension::kTop);
}
// Moves the top edge only. With top = 0 and bottom = 5, setting -3 leaves bottom at 5 and makes
// the height 8.
Atom vantor_filters_ShaderFilter_instance_set_topExtension(ShaderFilterObject* self, int32_t p_value,
                                                           MethodEnv*) {
    writeExtension(self, Extension::kTop, p_value);
    return kUndefinedAtom;
}
// Gives the right edge's position and not the width: with x = -4 and width = 10 the answer is 6.
int32_t vantor_filters_ShaderFilter_instance_get_rightExtension(ShaderFilterObject* self, MethodEnv*) {
    return readExtension(self, Extension::kRight);
}
// With left = -4 and right = 6, setting 10 keeps left at -4 and widens the rectangle from 10 to
// 14.
Atom vantor_filters_ShaderFilter_instance_set_rightExtension(ShaderFilterObject* self, int32_t p_value,
                                                             MethodEnv*) {
    writeExtension(self, Extension::kRight, p_value);
    return kUndefinedAtom;
}
// As with the right edge, this is a position, y plus height, so it also changes when the rectangle
// is moved as a whole.
int32_t vantor_filters_ShaderFilter_instance_get_bottomExtension(ShaderFilterObject* self, MethodEnv*) {
    return readExtension(self, Extension::kBottom);
}
// The last of the four setters over the shared rectangle. Setting all four takes four separate
// read and write-back rounds, each of which keeps the edges set before it.
Atom vantor_filters_ShaderFilter_instance_set_bottomExtension(ShaderFilterObject* self, int32_t p_value,
                                                              MethodEnv*) {
    writeExtension(self, Extension::kBottom, p_value);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
