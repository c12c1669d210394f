// The compiled members of the graphics data objects: constructors that store their
// arguments (checking the enumerated ones first, in declaration order), the validating
// accessors, and GraphicsPath's drawing methods, which append a command code and its
// coordinates to the path's two vectors, making them on first use. Nothing else is
// checked: NaN and infinite coordinates are stored as they are.

#include <initializer_list>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.geom.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace GradientFill = vantor_display_GraphicsGradientFill;
namespace Stroke = vantor_display_GraphicsStroke;
namespace Path = vantor_display_GraphicsPath;
namespace TrianglePath = vantor_display_GraphicsTrianglePath;

namespace {

// ArgumentError 2008 naming `name` unless `value` equals one of `accepted`; null is
// never accepted.
String* acceptedValue(MethodEnv* env, String* value, std::initializer_list<const char*> accepted,
                      const char* name) {
    // A null value skips the loop and reaches the same throw as an unknown word. On a match the
    // caller's own String is returned, not the list's word, so callers can store the result
    // directly.
    if (value)
        for (const char* word : accepted)
            if (value->equalsLatin1(word)) return value;
    // This call has to leave by throwing, because no return follows it. The error carries the
    // property name passed in, such as "caps", and not the rejected word.
    env->toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration,
                                        env->core()->newStringLatin1(name));
}

// Each list serves both a constructor and the matching setter, so a word added here is accepted in
// both places. The lists sit at namespace scope as constexpr, which keeps the arrays behind them
// alive for as long as the program runs.
constexpr std::initializer_list<const char*> kGradientTypes = {"linear", "radial"};
constexpr std::initializer_list<const char*> kSpreadMethods = {"none", "pad", "reflect", "repeat"};
constexpr std::initializer_list<const char*> kInterpolationMethods = {"linearRGB", "rgb"};
// Words are shared between lists but not interchangeable: "none" is accepted as a scale mode, a
// spread method, a cap and a culling, yet not as a joint or a winding.
constexpr std::initializer_list<const char*> kScaleModes = {"normal", "none", "vertical", "horizontal"};
constexpr std::initializer_list<const char*> kCaps = {"none", "round", "square"};
constexpr std::initializer_list<const char*> kJoints = {"bevel", "miter", "round"};
constexpr std::initializer_list<const char*> kWindings = {"evenOdd", "nonZero"};
constexpr std::initializer_list<const char*> kCullings = {"none", "positive", "negative"};

// The path's vectors, made empty when missing (commands first).
void ensurePathVectors(ScriptObject* self, MethodEnv* env) {
    Toplevel* toplevel = env->toplevel();
    // The two vectors are tested separately, so a path built with commands but null data keeps its
    // commands and gains only an empty data vector.
    if (!Path::instance::get_commands(self))
        Path::instance::set_commands(
            self, static_cast<IntVectorClass*>(toplevel->builtinClass(IntVectorKind::kClassId))->newVector());
    if (!Path::instance::get_data(self))
        Path::instance::set_data(
            self,
            static_cast<DoubleVectorClass*>(toplevel->builtinClass(DoubleVectorKind::kClassId))->newVector());
}

// One command code and its coordinates, each pushed in one push call.
void appendToPath(ScriptObject* self, MethodEnv* env, int32_t command, std::initializer_list<double> values) {
    // This must come first: the constructor and the slots may leave either vector null, and both
    // are dereferenced below without another test.
    ensurePathVectors(self, env);
    const Atom code = intToAtom(command);
    // The command goes in before its coordinates, and neither vector records where a command's
    // numbers start. A reader has to walk both in step, taking as many numbers as each code calls
    // for.
    static_cast<IntVectorObject*>(Path::instance::get_commands(self))->push(&code, 1);
    AvmCore* core = env->core();
    // Six is the longest list passed in, from cubicCurveTo. The loop below does not test the
    // bound, so a command with more numbers needs a larger array.
    Atom numbers[6];
    uint32_t count = 0;
    // The numbers keep the order of the list, and count ends as its length. With commands {1} and
    // data {0, 0}, lineTo(10, 20) makes count 2 and leaves commands {1, 2} and data {0, 0, 10,
    // 20}.
    for (double value : values) numbers[count++] = core->doubleToAtom(value);
    static_cast<DoubleVectorObject*>(Path::instance::get_data(self))->push(numbers, count);
}

}  // namespace

Atom vantor_display_GraphicsBitmapFill_iinit(ScriptObject* self, ScriptObject* p_bitmapData,
                                             ScriptObject* p_matrix, bool p_repeat, bool p_smooth,
                                             MethodEnv* env) {
    namespace Instance = vantor_display_GraphicsBitmapFill::instance;
    // The defaults and the base constructor run before any argument is stored; defaults written
    // later would replace the caller's values. The other constructors here keep the same order.
    Instance::storeSlotDefaults(self, env);
    vantor_display_GraphicsBitmapFill::constructBase(self, env);
    // Neither the bitmap data nor the matrix is tested for null here, so a fill can be built
    // without them.
    Instance::set_bitmapData(self, p_bitmapData);
    Instance::set_matrix(self, p_matrix);
    Instance::set_repeat(self, p_repeat);
    Instance::set_smooth(self, p_smooth);
    return kUndefinedAtom;
}

Atom vantor_display_GraphicsSolidFill_iinit(ScriptObject* self, uint32_t p_color, double p_alpha,
                                            MethodEnv* env) {
    namespace Instance = vantor_display_GraphicsSolidFill::instance;
    Instance::storeSlotDefaults(self, env);
    vantor_display_GraphicsSolidFill::constructBase(self, env);
    // The color is passed on with all 32 bits, with no mask for the upper byte, and alpha is not
    // clamped: 1.5 goes to the slot as 1.5.
    Instance::set_color(self, p_color);
    Instance::set_alpha(self, p_alpha);
    return kUndefinedAtom;
}

Atom vantor_display_GraphicsShaderFill_iinit(ScriptObject* self, ScriptObject* p_shader,
                                             ScriptObject* p_matrix, MethodEnv* env) {
    namespace Instance = vantor_display_GraphicsShaderFill::instance;
    Instance::storeSlotDefaults(self, env);
    vantor_display_GraphicsShaderFill::constructBase(self, env);
    // Both objects may be null. The matrix already arrives as an object pointer, so it needs none
    // of the coercion that the gradient fill's constructor performs on its untyped one.
    Instance::set_shader(self, p_shader);
    Instance::set_matrix(self, p_matrix);
    return kUndefinedAtom;
}

// The matrix is coerced to Matrix (TypeError 1034 for another kind of object) and the
// spread method converted to a String before the three enumerated values are checked.
Atom vantor_display_GraphicsGradientFill_iinit(ScriptObject* self, String* p_type, ScriptObject* p_colors,
                                               ScriptObject* p_alphas, ScriptObject* p_ratios, Atom p_matrix,
                                               Atom p_spreadMethod, String* p_interpolationMethod,
                                               double p_focalPointRatio, MethodEnv* env) {
    namespace Instance = GradientFill::instance;
    Instance::storeSlotDefaults(self, env);
    GradientFill::constructBase(self, env);
    Toplevel* toplevel = env->toplevel();
    // The class lookup can give null, and then the matrix atom is used as it came, without a type
    // check.
    ClassClosure* matrixClass = apiClass(toplevel, vantor_geom_Matrix::classIndex);
    const Atom matrix = matrixClass ? toplevel->coerce(p_matrix, matrixClass->ivtable()->traits()) : p_matrix;
    // The conversion happens even when the type is about to be rejected, so an error raised while
    // converting comes before the error for a bad type. A null result is refused later by
    // acceptedValue.
    String* spreadMethod = env->core()->coerceToString(p_spreadMethod);
    // With both a bad type and a bad spread method, the error names "type", since this check runs
    // first and its throw skips every store below.
    Instance::set_private_type_(self, acceptedValue(env, p_type, kGradientTypes, "type"));
    Instance::set_colors(self, p_colors);
    Instance::set_alphas(self, p_alphas);
    Instance::set_ratios(self, p_ratios);
    // The slot takes an object pointer, so the atom is unwrapped here; one that holds no object is
    // stored as a null matrix.
    Instance::set_matrix(self, isObjectAtom(matrix) ? atomObject(matrix) : nullptr);
    Instance::set_private_spreadMethod_(self,
                                        acceptedValue(env, spreadMethod, kSpreadMethods, "spreadMethod"));
    Instance::set_private_interpolationMethod_(
        self, acceptedValue(env, p_interpolationMethod, kInterpolationMethods, "interpolationMethod"));
    // The ratio is not limited to a range here, and it is stored only once all three words have
    // passed.
    Instance::set_focalPointRatio(self, p_focalPointRatio);
    return kUndefinedAtom;
}

// The private slot read here is written by the constructor and the setter only after acceptedValue
// has passed the word, so reading needs no check of its own.
String* vantor_display_GraphicsGradientFill_instance_get_type(ScriptObject* self, MethodEnv*) {
    return GradientFill::instance::get_private_type_(self);
}
Atom vantor_display_GraphicsGradientFill_instance_set_type(ScriptObject* self, String* p_value,
                                                           MethodEnv* env) {
    // The check runs while the argument is evaluated, before the store. Setting "conic" on a
    // "linear" fill therefore throws and the type still reads "linear". The other setters in these
    // classes rely on the same order.
    GradientFill::instance::set_private_type_(self, acceptedValue(env, p_value, kGradientTypes, "type"));
    return kUndefinedAtom;
}
String* vantor_display_GraphicsGradientFill_instance_get_spreadMethod(ScriptObject* self, MethodEnv*) {
    return GradientFill::instance::get_private_spreadMethod_(self);
}
Atom vantor_display_GraphicsGradientFill_instance_set_spreadMethod(ScriptObject* self, String* p_value,
                                                                   MethodEnv* env) {
    // The value is already a String here, while the constructor receives an atom and has to
    // convert it first.
    GradientFill::instance::set_private_spreadMethod_(
        self, acceptedValue(env, p_value, kSpreadMethods, "spreadMethod"));
    return kUndefinedAtom;
}
String* vantor_display_GraphicsGradientFill_instance_get_interpolationMethod(ScriptObject* self, MethodEnv*) {
    return GradientFill::instance::get_private_interpolationMethod_(self);
}
Atom vantor_display_GraphicsGradientFill_instance_set_interpolationMethod(ScriptObject* self, String* p_value,
                                                                          MethodEnv* env) {
    GradientFill::instance::set_private_interpolationMethod_(
        self, acceptedValue(env, p_value, kInterpolationMethods, "interpolationMethod"));
    return kUndefinedAtom;
}

Atom vantor_display_GraphicsStroke_iinit(ScriptObject* self, double p_thickness, bool p_pixelHinting,
                                         String* p_scaleMode, String* p_caps, String* p_joints,
                                         double p_miterLimit, ScriptObject* p_fill, MethodEnv* env) {
    namespace Instance = Stroke::instance;
    Instance::storeSlotDefaults(self, env);
    Stroke::constructBase(self, env);
    Instance::set_thickness(self, p_thickness);
    Instance::set_pixelHinting(self, p_pixelHinting);
    // The three words are checked in the order scale mode, caps, joints, and the first bad one is
    // the one reported. Each is stored as soon as it passes, so a bad joint is found after the
    // scale mode and caps are already set.
    Instance::set_private_scaleMode_(self, acceptedValue(env, p_scaleMode, kScaleModes, "scaleMode"));
    Instance::set_private_caps_(self, acceptedValue(env, p_caps, kCaps, "caps"));
    Instance::set_private_joints_(self, acceptedValue(env, p_joints, kJoints, "joints"));
    Instance::set_miterLimit(self, p_miterLimit);
    // The fill is stored without a test of its kind or for null.
    Instance::set_fill(self, p_fill);
    return kUndefinedAtom;
}

String* vantor_display_GraphicsStroke_instance_get_caps(ScriptObject* self, MethodEnv*) {
    return Stroke::instance::get_private_caps_(self);
}
Atom vantor_display_GraphicsStroke_instance_set_caps(ScriptObject* self, String* p_value, MethodEnv* env) {
    // Caps and joints share only "round": "square" passes here but is refused as a joint, and
    // "bevel" the other way round.
    Stroke::instance::set_private_caps_(self, acceptedValue(env, p_value, kCaps, "caps"));
    return kUndefinedAtom;
}
String* vantor_display_GraphicsStroke_instance_get_joints(ScriptObject* self, MethodEnv*) {
    return Stroke::instance::get_private_joints_(self);
}
Atom vantor_display_GraphicsStroke_instance_set_joints(ScriptObject* self, String* p_value, MethodEnv* env) {
    Stroke::instance::set_private_joints_(self, acceptedValue(env, p_value, kJoints, "joints"));
    return kUndefinedAtom;
}
String* vantor_display_GraphicsStroke_instance_get_scaleMode(ScriptObject* self, MethodEnv*) {
    return Stroke::instance::get_private_scaleMode_(self);
}
Atom vantor_display_GraphicsStroke_instance_set_scaleMode(ScriptObject* self, String* p_value,
                                                          MethodEnv* env) {
    Stroke::instance::set_private_scaleMode_(self, acceptedValue(env, p_value, kScaleModes, "scaleMode"));
    return kUndefinedAtom;
}

Atom vantor_display_GraphicsPath_iinit(ScriptObject* self, ScriptObject* p_commands, ScriptObject* p_data,
                                       String* p_winding, MethodEnv* env) {
    namespace Instance = Path::instance;
    Instance::storeSlotDefaults(self, env);
    Path::constructBase(self, env);
    // Null vectors are accepted and kept as null until the first drawing call, when
    // ensurePathVectors replaces them. Vectors given by the caller are not compared with each
    // other, so their lengths need not agree with the command codes.
    Instance::set_commands(self, p_commands);
    Instance::set_data(self, p_data);
    // A null winding is refused like an unknown word, unlike the two vectors above.
    Instance::set_private_winding_(self, acceptedValue(env, p_winding, kWindings, "winding"));
    return kUndefinedAtom;
}

String* vantor_display_GraphicsPath_instance_get_winding(ScriptObject* self, MethodEnv*) {
    return Path::instance::get_private_winding_(self);
}
Atom vantor_display_GraphicsPath_instance_set_winding(ScriptObject* self, String* p_value, MethodEnv* env) {
    Path::instance::set_private_winding_(self, acceptedValue(env, p_value, kWindings, "winding"));
    return kUndefinedAtom;
}

// The codes of GraphicsPathCommand.
Atom vantor_display_GraphicsPath_instance_moveTo(ScriptObject* self, double p_x, double p_y, MethodEnv* env) {
    // Codes 1 and 2 take two numbers each, so a moveTo followed by a lineTo adds two commands and
    // four numbers.
    appendToPath(self, env, 1, {p_x, p_y});
    return kUndefinedAtom;
}
Atom vantor_display_GraphicsPath_instance_lineTo(ScriptObject* self, double p_x, double p_y, MethodEnv* env) {
    appendToPath(self, env, 2, {p_x, p_y});
    return kUndefinedAtom;
}
Atom vantor_display_GraphicsPath_instance_curveTo(ScriptObject* self, double p_controlX, double p_controlY,
                                                  double p_anchorX, double p_anchorY, MethodEnv* env) {
    // The control point comes before the anchor. Swapping the pairs would still give four numbers,
    // but the curve would end at its control point.
    appendToPath(self, env, 3, {p_controlX, p_controlY, p_anchorX, p_anchorY});
    return kUndefinedAtom;
}
Atom vantor_display_GraphicsPath_instance_cubicCurveTo(ScriptObject* self, double p_controlX1,
                                                       double p_controlY1, double p_controlX2,
                                                       double p_controlY2, double p_anchorX, double p_anchorY,
                                                       MethodEnv* env) {
    // The cubic curve has code 6 because 4 and 5 belong to the wide commands below. Its two
    // control points precede the anchor, filling all six places in appendToPath's array.
    appendToPath(self, env, 6, {p_controlX1, p_controlY1, p_controlX2, p_controlY2, p_anchorX, p_anchorY});
    return kUndefinedAtom;
}
// A wide command takes four numbers, a zero control point before its point.
Atom vantor_display_GraphicsPath_instance_wideMoveTo(ScriptObject* self, double p_x, double p_y,
                                                     MethodEnv* env) {
    // wideMoveTo(10, 20) appends code 4 and the numbers 0, 0, 10, 20. The point is therefore in
    // the last pair, where curveTo keeps its anchor, and a reader must not take it from the first
    // pair.
    appendToPath(self, env, 4, {0, 0, p_x, p_y});
    return kUndefinedAtom;
}
Atom vantor_display_GraphicsPath_instance_wideLineTo(ScriptObject* self, double p_x, double p_y,
                                                     MethodEnv* env) {
    // Code 5 uses the same layout as code 4, so changing between the two wide codes leaves the
    // data vector's length as it is.
    appendToPath(self, env, 5, {0, 0, p_x, p_y});
    return kUndefinedAtom;
}

Atom vantor_display_GraphicsTrianglePath_iinit(ScriptObject* self, ScriptObject* p_vertices,
                                               ScriptObject* p_indices, ScriptObject* p_uvtData,
                                               String* p_culling, MethodEnv* env) {
    namespace Instance = TrianglePath::instance;
    Instance::storeSlotDefaults(self, env);
    TrianglePath::constructBase(self, env);
    // The three vectors are stored without a null test or any comparison of their lengths, and
    // unlike GraphicsPath nothing here creates a missing one later.
    Instance::set_vertices(self, p_vertices);
    Instance::set_indices(self, p_indices);
    Instance::set_uvtData(self, p_uvtData);
    // The culling word is checked last, after the vectors are stored; null is refused here too.
    Instance::set_private_culling_(self, acceptedValue(env, p_culling, kCullings, "culling"));
    return kUndefinedAtom;
}

String* vantor_display_GraphicsTrianglePath_instance_get_culling(ScriptObject* self, MethodEnv*) {
    return TrianglePath::instance::get_private_culling_(self);
}
Atom vantor_display_GraphicsTrianglePath_instance_set_culling(ScriptObject* self, String* p_value,
                                                              MethodEnv* env) {
    // A refused word leaves the earlier culling in place, as the throw comes before the store.
    TrianglePath::instance::set_private_culling_(self, acceptedValue(env, p_value, kCullings, "culling"));
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
