#pragma once
// The native half of a Graphics: the drawing interface of its owner, a Shape or a
// Sprite. Each native checks and converts its script arguments (pixels as Numbers to
// twips, option strings to flag bits) and appends to the owner node's command list
// (display/draw/GraphicsCommandList.h), which it creates on first use.
//
// A coordinate v becomes round(v × 20) twips, halves to even; NaN gives 0 and values
// beyond the 32-bit range saturate at its ends.

#include "base/geom/ContentVersionSource.h"
#include "base/memory/GCMember.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
class GraphicsCommandList;
struct SObject;
}  // namespace coreplayer

namespace Quenvar {

class DisplayObject;

class GraphicsObject : public ScriptObject {
public:
    GraphicsObject(VTable* vtable, ScriptObject* delegate);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void setOwner(DisplayObject* owner);
    DisplayObject* owner() const { return m_owner; }

    static int32_t toTwips(double pixels);

    // ----- natives
    void clear();
    void beginFill(uint32_t color, double alpha);
    // TypeError 2007 for a null type or colours, ArgumentError 2008 for a type neither
    // "linear" nor "radial"; alphas or ratios not as long as the colours append nothing.
    void beginGradientFill(String* type, ScriptObject* colors, ScriptObject* alphas, ScriptObject* ratios,
                           ScriptObject* matrix, String* spreadMethod, String* interpolationMethod,
                           double focalPointRatio);
    void lineGradientStyle(String* type, ScriptObject* colors, ScriptObject* alphas, ScriptObject* ratios,
                           ScriptObject* matrix, String* spreadMethod, String* interpolationMethod,
                           double focalPointRatio);
    // TypeError 2007 for a null bitmap, ArgumentError 2015 for a disposed one.
    void beginBitmapFill(ScriptObject* bitmap, ScriptObject* matrix, bool repeat, bool smooth);
    void lineBitmapStyle(ScriptObject* bitmap, ScriptObject* matrix, bool repeat, bool smooth);
    // Shader fills are not drawn on this platform: no check, no command.
    void beginShaderFill(ScriptObject* shader, ScriptObject* matrix);
    void lineShaderStyle(ScriptObject* shader, ScriptObject* matrix);
    void lineStyle(double thickness, uint32_t color, double alpha, bool pixelHinting, String* scaleMode,
                   String* caps, String* joints, double miterLimit);
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double controlX, double controlY, double anchorX, double anchorY);
    void cubicCurveTo(double controlX1, double controlY1, double controlX2, double controlY2, double anchorX,
                      double anchorY);
    // Nothing for null or empty inputs; ArgumentError 2004 for an odd number of
    // coordinates, 2008 for a winding neither "evenOdd" nor "nonZero".
    void drawPath(ScriptObject* commands, ScriptObject* data, String* winding);
    // Nothing without vertices; ArgumentError 2004 for indices not three a triangle,
    // vertices not six numbers a triangle without indices, or texture coordinates not
    // two or three a vertex; then 2008 for a culling not "none", "positive" or
    // "negative".
    void drawTriangles(ScriptObject* vertices, ScriptObject* indices, ScriptObject* uvtData, String* culling);
    void endFill();
    // ArgumentError 2004 for a NaN size, before the list is touched.
    void drawRect(double x, double y, double width, double height);
    void drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                       double ellipseHeight);
    void drawRoundRectComplex(double x, double y, double width, double height, double topLeftRadius,
                              double topRightRadius, double bottomLeftRadius, double bottomRightRadius);
    // Replaces the drawing with a copy of the source's; a null source leaves it empty.
    void copyFrom(GraphicsObject* source);
    // Appends the owner's drawing, as painted, to `result` as graphics data objects:
    // fills, strokes (with the fill of their line), paths of move, line and quadratic
    // segments in pixels, and the end fills and strokes that close them. With
    // `recurse`, the drawings of the children the calling code may access follow, in the
    // owner's space. An invisible owner appends nothing.
    void nativeGetGraphicsData(ScriptObject* result, bool recurse);

private:
    coreplayer::SObject* node() const;
    void gradient(String* type, ScriptObject* colors, ScriptObject* alphas, ScriptObject* ratios,
                  ScriptObject* matrix, String* spreadMethod, String* interpolationMethod,
                  double focalPointRatio, bool lineFill);
    void bitmapFill(ScriptObject* bitmap, ScriptObject* matrix, bool repeat, bool smooth, bool lineFill);
    // The player when the owner is on a display list (its matrices take the player's
    // form), else null (fixed form).
    const Zunder::ContentVersionSource* matrixForm();
    // The owner's list, made on first use; null without an owner node.
    coreplayer::GraphicsCommandList* list();

    Zunder::RCMember<DisplayObject> m_owner;
    // gcTrace names m_owner.
};

}  // namespace Quenvar
