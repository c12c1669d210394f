// The compiled constructors of BitmapData and Bitmap: the base makes the native object
// (a Bitmap with its node), then the native initialiser takes the arguments.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCode.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom vantor_display_BitmapData_iinit(BitmapDataObject* self, int32_t p_width, int32_t p_height,
                                     bool p_transparent, uint32_t p_fillColor, MethodEnv* env) {
    vantor_display_BitmapData::constructBase(self, env);
    vantor_display_BitmapData::instance::call_private_init_(self, p_width, p_height, p_transparent,
                                                            p_fillColor);
    return kUndefinedAtom;
}

Atom vantor_display_Bitmap_iinit(BitmapObject* self, BitmapDataObject* p_bitmapData, String* p_pixelSnapping,
                                 bool p_smoothing, MethodEnv* env) {
    vantor_display_Bitmap::constructBase(self, env);
    vantor_display_Bitmap::instance::call_private_init_(self, p_bitmapData, p_pixelSnapping, p_smoothing);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
