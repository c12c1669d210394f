// The compiled half of Context3D: setTextureAt and setRenderToTexture sort a texture by
// its class, tested in the order Texture, CubeTexture, RectangleTexture (VideoTexture
// too for samplers), and hand it to the native of that class. A texture of no listed
// class is ignored by setTextureAt and refused by setRenderToTexture with an
// ArgumentError of id 0 whose message is its own, not the error table's.

#include "ApiCallsPackage.vantor.display3D.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/display3D/Context3DObject.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace {

// The render-target kinds of setRenderToTextureInternal.
constexpr int32_t kNoTexture = 0, kTexture2D = 1, kCubeTexture = 2, kRectangleTexture = 3;

bool isInstance(MethodEnv* env, ScriptObject* texture, uint32_t classIndex) {
    return isApiInstance(env->toplevel(), texture, classIndex);
}

}  // namespace

Atom vantor_display3D_Context3D_instance_setTextureAt(Context3DObject* self, int32_t sampler,
                                                      ScriptObject* texture, MethodEnv* env) {
    if (!texture || isInstance(env, texture, vantor_display3D_textures_Texture::classIndex))
        self->setTextureInternal(sampler, texture);
    else if (isInstance(env, texture, vantor_display3D_textures_CubeTexture::classIndex))
        self->setCubeTextureInternal(sampler, texture);
    else if (isInstance(env, texture, vantor_display3D_textures_RectangleTexture::classIndex))
        self->setRectangleTextureInternal(sampler, texture);
    else if (isInstance(env, texture, vantor_display3D_textures_VideoTexture::classIndex))
        self->setVideoTextureInternal(sampler, texture);
    return kUndefinedAtom;
}

Atom vantor_display3D_Context3D_instance_setRenderToTexture(Context3DObject* self, ScriptObject* texture,
                                                            bool enableDepthAndStencil, int32_t antiAlias,
                                                            int32_t surfaceSelector, int32_t colorOutputIndex,
                                                            MethodEnv* env) {
    int32_t kind = kNoTexture;
    if (texture) {
        if (isInstance(env, texture, vantor_display3D_textures_Texture::classIndex))
            kind = kTexture2D;
        else if (isInstance(env, texture, vantor_display3D_textures_CubeTexture::classIndex))
            kind = kCubeTexture;
        else if (isInstance(env, texture, vantor_display3D_textures_RectangleTexture::classIndex))
            kind = kRectangleTexture;
        else
            bodies::throwWithMessage(env, Toplevel::kArgumentErrorClass,
                                     bodies::poolString(env, strings::renderTargetNotTexture));
    }
    self->setRenderToTextureInternal(texture, kind, enableDepthAndStencil, antiAlias, surfaceSelector,
                                     colorOutputIndex);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
