// The compiled members of Graphics: circles and ellipses as rounded rectangles whose
// corner ellipses are as wide and high as the rectangle, so the native's rules apply (a
// NaN position becomes 0, a NaN size is ArgumentError 2004).

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/display/GraphicsObject.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Graphics = vantor_display_Graphics;

Atom vantor_display_Graphics_instance_drawCircle(GraphicsObject* self, double p_x, double p_y,
                                                 double p_radius, MethodEnv* /*env*/) {
    const double size = p_radius + p_radius;
    Graphics::instance::call_drawRoundRect(self, p_x - p_radius, p_y - p_radius, size, size, size, size);
    return kUndefinedAtom;
}

Atom vantor_display_Graphics_instance_drawEllipse(GraphicsObject* self, double p_x, double p_y,
                                                  double p_width, double p_height, MethodEnv* /*env*/) {
    Graphics::instance::call_drawRoundRect(self, p_x, p_y, p_width, p_height, p_width, p_height);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
