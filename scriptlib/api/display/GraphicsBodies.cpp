// The compiled members of Graphics: circles and ellipses as rounded rectangles whose
// corner ellipses are as wide and high as the rectangle, so the native's rules apply (a
// NaN position becomes 0, a NaN size is ArgumentError 2004); and the bridge to the
// graphics data objects, which replays each object as the native call it stands for
// and reads the drawing back through the native collector.

#include <limits>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/display/GraphicsObject.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Graphics = vantor_display_Graphics;

// The centre and radius become the top-left corner and the diameter: centre (50, 40) with radius
// 10 gives a rectangle at (40, 30), 20 wide and 20 high, with 20 by 20 corner ellipses. A NaN
// radius makes both the position and the size NaN, so it ends in the size's error and not in a
// circle at 0.
Atom vantor_display_Graphics_instance_drawCircle(GraphicsObject* self, double p_x, double p_y,
                                                 double p_radius, MethodEnv* /*env*/) {
    const double size = p_radius + p_radius;
    Graphics::instance::call_drawRoundRect(self, p_x - p_radius, p_y - p_radius, size, size, size, size);
    return kUndefinedAtom;
}

// Unlike drawCircle, the point given here is the top-left corner of the bounding box, not the
// centre, so it passes through unchanged. An ellipse at (10, 20) of 60 by 30 spans x 10 to 70 and
// y 20 to 50.
Atom vantor_display_Graphics_instance_drawEllipse(GraphicsObject* self, double p_x, double p_y,
                                                  double p_width, double p_height, MethodEnv* /*env*/) {
    Graphics::instance::call_drawRoundRect(self, p_x, p_y, p_width, p_height, p_width, p_height);
    return kUndefinedAtom;
}

namespace {

namespace GradientFill = vantor_display_GraphicsGradientFill;
namespace BitmapFill = vantor_display_GraphicsBitmapFill;
namespace SolidFill = vantor_display_GraphicsSolidFill;
namespace ShaderFill = vantor_display_GraphicsShaderFill;

// Answers false for a null object before the class lookup, so callers may pass null without a test
// of their own. The index may name an interface or a concrete class; both are used below.
bool isA(MethodEnv* env, ScriptObject* object, uint32_t classIndex) {
    return object && isApiInstance(env->toplevel(), object, classIndex);
}

}  // namespace

// Every element in turn, the length read again after each, so elements appended while
// drawing are drawn too; an element of no drawing kind is skipped.
Atom vantor_display_Graphics_instance_drawGraphicsData(GraphicsObject* self, ScriptObject* p_graphicsData,
                                                       MethodEnv* env) {
    // A null vector draws nothing and raises no error.
    if (!p_graphicsData) return kUndefinedAtom;
    for (uint32_t i = 0; i < p_graphicsData->getLengthProperty(); ++i) {
        const Atom item = p_graphicsData->getUintProperty(i);
        // An atom can be unwrapped only when it holds an object. Any other element becomes null,
        // fails all three tests below and is skipped; it must not reach beginFillObject, where a
        // null would end the current fill.
        ScriptObject* object = isObjectAtom(item) ? atomObject(item) : nullptr;
        // The first matching interface decides, so each element is replayed at most once, as a
        // path, a fill or a stroke in that order of preference.
        if (isA(env, object, vantor_display_IGraphicsPath::classIndex))
            vantor_display_Graphics_instance_private_drawPathObject(self, object, env);
        else if (isA(env, object, vantor_display_IGraphicsFill::classIndex))
            vantor_display_Graphics_instance_private_beginFillObject(self, object, env);
        else if (isA(env, object, vantor_display_IGraphicsStroke::classIndex))
            vantor_display_Graphics_instance_private_beginStrokeObject(self, object, env);
    }
    return kUndefinedAtom;
}

ScriptObject* vantor_display_Graphics_instance_readGraphicsData(GraphicsObject* self, bool p_recurse,
                                                                MethodEnv* env) {
    Toplevel* toplevel = env->toplevel();
    // The vector is typed to the IGraphicsData interface and created empty here; the native
    // collector receives it as its output.
    ScriptObject* result =
        VectorClass::of(toplevel)->newVector(apiClass(toplevel, vantor_display_IGraphicsData::classIndex));
    Graphics::instance::call_private_nativeGetGraphicsData(self, result, p_recurse);
    return result;
}

// Tells the two concrete path classes apart. A null path, or one of another class, matches neither
// and draws nothing, without an error.
Atom vantor_display_Graphics_instance_private_drawPathObject(GraphicsObject* self, ScriptObject* p_path,
                                                             MethodEnv* env) {
    if (isA(env, p_path, vantor_display_GraphicsPath::classIndex)) {
        namespace Path = vantor_display_GraphicsPath::instance;
        Graphics::instance::call_drawPath(self, Path::get_commands(p_path), Path::get_data(p_path),
                                          Path::call_get_winding(p_path));
    } else if (isA(env, p_path, vantor_display_GraphicsTrianglePath::classIndex)) {
        namespace Triangles = vantor_display_GraphicsTrianglePath::instance;
        Graphics::instance::call_drawTriangles(self, Triangles::get_vertices(p_path),
                                               Triangles::get_indices(p_path), Triangles::get_uvtData(p_path),
                                               Triangles::call_get_culling(p_path));
    }
    return kUndefinedAtom;
}

// Replays a fill object as the matching begin call. The concrete classes are tested one by one,
// and a fill that matches none of them leaves the current fill as it was.
Atom vantor_display_Graphics_instance_private_beginFillObject(GraphicsObject* self, ScriptObject* p_fill,
                                                              MethodEnv* env) {
    // Null means the same as an end-fill object here. Since drawGraphicsData never passes null,
    // that case serves other callers only.
    if (!p_fill || isA(env, p_fill, vantor_display_GraphicsEndFill::classIndex)) {
        Graphics::instance::call_endFill(self);
    } else if (isA(env, p_fill, vantor_display_GraphicsSolidFill::classIndex)) {
        Graphics::instance::call_beginFill(self, SolidFill::instance::get_color(p_fill),
                                           SolidFill::instance::get_alpha(p_fill));
    } else if (isA(env, p_fill, vantor_display_GraphicsGradientFill::classIndex)) {
        namespace Fill = GradientFill::instance;
        Graphics::instance::call_beginGradientFill(
            self, Fill::call_get_type(p_fill), Fill::get_colors(p_fill), Fill::get_alphas(p_fill),
            Fill::get_ratios(p_fill), Fill::get_matrix(p_fill), Fill::call_get_spreadMethod(p_fill),
            Fill::call_get_interpolationMethod(p_fill), Fill::get_focalPointRatio(p_fill));
    } else if (isA(env, p_fill, vantor_display_GraphicsBitmapFill::classIndex)) {
        namespace Fill = BitmapFill::instance;
        Graphics::instance::call_beginBitmapFill(self, Fill::get_bitmapData(p_fill), Fill::get_matrix(p_fill),
                                                 Fill::get_repeat(p_fill), Fill::get_smooth(p_fill));
    } else if (isA(env, p_fill, vantor_display_GraphicsShaderFill::classIndex)) {
        Graphics::instance::call_beginShaderFill(self, ShaderFill::instance::get_shader(p_fill),
                                                 ShaderFill::instance::get_matrix(p_fill));
    }
    return kUndefinedAtom;
}

// A stroke with a fill sets the line and then, for a gradient, bitmap or shader fill,
// its line fill; one whose fill is of another kind changes nothing; no stroke, or one
// without a fill, turns the line off.
Atom vantor_display_Graphics_instance_private_beginStrokeObject(GraphicsObject* self, ScriptObject* p_stroke,
                                                                MethodEnv* env) {
    namespace Stroke = vantor_display_GraphicsStroke::instance;
    // A stroke of any other class is treated like no stroke at all, so it turns the line off
    // instead of being ignored.
    ScriptObject* stroke = isA(env, p_stroke, vantor_display_GraphicsStroke::classIndex) ? p_stroke : nullptr;
    ScriptObject* fill = stroke ? Stroke::get_fill(stroke) : nullptr;
    // A null stroke leaves the fill null too, so this one test covers a missing stroke, a missing
    // fill and a fill outside the interface. Past this point both stroke and fill are non-null,
    // which the code below relies on.
    if (!fill || !isA(env, fill, vantor_display_IGraphicsFill::classIndex)) {
        // The NaN thickness is what turns the line off; the remaining arguments are the defaults
        // of lineStyle and have no visible effect without a line.
        Graphics::instance::call_lineStyle(self, std::numeric_limits<double>::quiet_NaN(), 0, 1.0, false,
                                           env->core()->newStringLatin1("normal"), nullptr, nullptr, 3);
        return kUndefinedAtom;
    }
    // Applies the stroke's own thickness, hinting, scale mode, caps, joints and miter limit; only
    // colour and alpha differ by fill kind. It dereferences the stroke, so it may run only after
    // the check above.
    auto line = [&](uint32_t color, double alpha) {
        Graphics::instance::call_lineStyle(self, Stroke::get_thickness(stroke), color, alpha,
                                           Stroke::get_pixelHinting(stroke),
                                           Stroke::call_get_scaleMode(stroke), Stroke::call_get_caps(stroke),
                                           Stroke::call_get_joints(stroke), Stroke::get_miterLimit(stroke));
    };
    // A solid colour fits in the line style itself, so this is the one kind that needs a single
    // call.
    if (isA(env, fill, vantor_display_GraphicsSolidFill::classIndex)) {
        line(SolidFill::instance::get_color(fill), SolidFill::instance::get_alpha(fill));
    } else if (isA(env, fill, vantor_display_GraphicsGradientFill::classIndex)) {
        namespace Fill = GradientFill::instance;
        // The line style must come first: lineStyle replaces the whole style, so calling it after
        // the gradient would discard the gradient. Black at full alpha merely fills the colour
        // arguments until the gradient takes over.
        line(0, 1.0);
        Graphics::instance::call_lineGradientStyle(
            self, Fill::call_get_type(fill), Fill::get_colors(fill), Fill::get_alphas(fill),
            Fill::get_ratios(fill), Fill::get_matrix(fill), Fill::call_get_spreadMethod(fill),
            Fill::call_get_interpolationMethod(fill), Fill::get_focalPointRatio(fill));
    } else if (isA(env, fill, vantor_display_GraphicsBitmapFill::classIndex)) {
        namespace Fill = BitmapFill::instance;
        // Same order as for the gradient: the bitmap style paints the line that this call sets up.
        line(0, 1.0);
        Graphics::instance::call_lineBitmapStyle(self, Fill::get_bitmapData(fill), Fill::get_matrix(fill),
                                                 Fill::get_repeat(fill), Fill::get_smooth(fill));
    } else if (isA(env, fill, vantor_display_GraphicsShaderFill::classIndex)) {
        // Again the line first, so that the shader has a line of the stroke's thickness to paint.
        line(0, 1.0);
        Graphics::instance::call_lineShaderStyle(self, ShaderFill::instance::get_shader(fill),
                                                 ShaderFill::instance::get_matrix(fill));
    }
    // A fill that passed the interface test but matched no branch arrives here with no native call
    // made, so the previous line style stays in force.
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
