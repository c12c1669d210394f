/*
 * Assembles GLSL text for the vertex and fragment stages by appending fixed snippets to a builder
 * according to flags and mode numbers. The vertex emitter computes `world_pos`, may push it out
 * along a normal, derives `v_texCoord` and ends with `gl_Position`. Fragment snippets pass one
 * variable along, `cur_color`: sampling fills it, the colour transform leaves it premultiplied,
 * and the blend step, which expects premultiplied colour, combines it with the destination. The
 * emitters keep no state, so call order decides statement order, and later snippets rely on names
 * that earlier ones declared.
 */
#include "render/gpu/programs/ShaderSnippets.h"

#include "render/gpu/programs/ShaderKey.h"

namespace render {

namespace {

using stage3d::GLSLProgramBuilder;
constexpr int kVertex = GLSLProgramBuilder::kVertexStage;
constexpr int kFragment = GLSLProgramBuilder::kFragmentStage;

const char kScale9Declarations[] =
    "uniform\tvec4 s9_inner;\t\t\n"
    "uniform\tmat4 s9_slice[9];\t\n"
    "uniform\tmat4 s9_toRoot;\t\t\n"
    "uniform\tmat4 s9_composite;\t\n";

// Picks one of nine matrices by row and column: each y step adds 3, each x step adds 1. A point
// between `s9_inner.y` and `.w` but right of both x lines gets 3 + 0 + 1 + 1 = 5. `step` gives 1
// on equality, so a point on a line belongs to the cell beyond it. The comparison happens after
// `s9_composite`, so `s9_inner` must be given in that space.
const char kScale9Body[] =
    "// <scale9>9  \n"
    "vec4 pt9 = s9_composite * vec4( a_position.x, a_position.y, 0.0, 1.0 );\n"
    "float slice = 3.0*step( s9_inner.y, pt9.y ) + 3.0*step( s9_inner.w, pt9.y );\n"
    "slice += step( s9_inner.x, pt9.x ) + step( s9_inner.z, pt9.x );\n"
    "pt9 = s9_slice[int(slice)] * pt9;\n"
    "world_pos = s9_toRoot * pt9;\n"
    "// </scale9> \n";

const char kStrokeNormalBody[] =
    "vec2 world_norm = vec2(dot(u_normalMatrix.xy,a_normal), dot(u_normalMatrix.zw,a_normal));\n";

// Under a grid the normal turns with the matrix of the vertex's own cell.
const char kScale9StrokeNormalBody[] =
    "mat4 cell9 = s9_toRoot * s9_slice[int(slice)] * s9_composite;\n"
    "float det9 = cell9[0].x*cell9[1].y - cell9[1].x*cell9[0].y;\n"
    "det9 = det9 < 0.0 ? min(det9, -1.0e-20) : max(det9, 1.0e-20);\n"
    "vec4 normal9 = vec4(cell9[1].y, -cell9[0].y, -cell9[1].x, cell9[0].x) / det9;\n"
    "vec2 world_norm = vec2(dot(normal9.xy,a_normal), dot(normal9.zw,a_normal));\n";

// Brings `world_norm` to about half the stroke width whatever its length was. The small constant
// keeps `inversesqrt` finite for a zero normal, which then leaves the vertex where it is.
const char kStrokeExtrusionBody[] =
    "float len = dot(world_norm,world_norm);\n"
    "len = inversesqrt(len+(0.000062));\n"
    "len *= u_halfStrokeWidth;\n"
    "world_norm *= len;\n"
    "world_pos += vec4(vec3(world_norm,0.0),0.0);\n";

const char kPremultiplyLine[] = "cur_color.rgb *= cur_color.a;\n";

// With S and D as premultiplied source and destination, k1 is S + D(1 - Sa) and k0 is D + S(1 -
// Da): each colour laid over the other. Their alphas are equal in theory; the copy stops rounding
// from separating them.
const char kLightenDarkenHead[] =
    "vec4 t = gl_LastFragColor + cur_color;\n"
    "vec4 k1 = t - gl_LastFragColor * cur_color.a;\n"
    "vec4 k0 = t - cur_color * gl_LastFragColor.a;\n"
    "k0.a = k1.a;\n";

// k0 is the multiplying branch, k1 the screening one. For opaque D = 0.25 and S = 0.8, k0 is 2 ×
// 0.25 × 0.8 = 0.4 and k1 is 1.05 - (0.25 × 0.6 + 0.2) = 0.7.
const char kOverlayHardLightHead[] =
    "vec4 k0 = (1.0 - cur_color.a)*gl_LastFragColor + ( (1.0-gl_LastFragColor.a) + 2.0*gl_LastFragColor   ) "
    "* "
    "cur_color;\n"
    "vec4 k1 = gl_LastFragColor + cur_color - ( gl_LastFragColor * ( 2.0 * cur_color - cur_color.a ) + "
    "gl_LastFragColor.a * ( cur_color.a - cur_color) );\n";

// Takes k0 per channel where `selk` is true. An alpha above zero is never at most half of itself,
// so the alpha channel comes from k1 as Sa + Da - Sa·Da; k0's alpha would be Sa + Da.
const char kOverlayHardLightTail[] = "cur_color = mix ( k1,k0,vec4(selk) );\n";

// The blend of the premultiplied source with the destination for modes 1 to 14.
void emitFetchBlendBody(GLSLProgramBuilder& builder, uint8_t blendMode) {
    auto body = [&](const char* text) { builder.appendBody(kFragment, text); };
    switch (blendMode) {
        case 1:
        case 2:
            body("float a = 1.0 - cur_color.a;\ncur_color = gl_LastFragColor * a + cur_color;\n");
            break;
        case 3:
            body(
                "float sa = 1.0 - cur_color.a;\nfloat da = 1.0 - gl_LastFragColor.a;\n"
                "cur_color = sa * gl_LastFragColor + (da + gl_LastFragColor) * cur_color;\n");
            break;
        case 4:
            body("cur_color = ( gl_LastFragColor + cur_color ) - ( gl_LastFragColor * cur_color );\n");
            break;
        case 5:
            body(kLightenDarkenHead);
            body("cur_color = max(k0,k1);\n");
            break;
        case 6:
            body(kLightenDarkenHead);
            body("cur_color = min(k0,k1);\n");
            break;
        case 7:
            // Only rgb is doubled, so alpha stays Sa + Da - Sa·Da; opaque 0.75 and 0.25 give 1 - 2
            // × 0.25 = 0.5.
            body(
                "vec4 k1 = cur_color * gl_LastFragColor.a;\nvec4 k0 = gl_LastFragColor * cur_color.a;\n"
                "vec4 t = min(k0,k1);\nt.a = k1.a;\nt.rgb += t.rgb;\ncur_color = gl_LastFragColor + "
                "cur_color - t;\n");
            break;
        case 8:
            body("cur_color += gl_LastFragColor;\n");
            break;
        case 9:
            body(
                "cur_color.rgb = gl_LastFragColor.rgb - cur_color.rgb;\ncur_color.a += "
                "gl_LastFragColor.a;\n");
            break;
        case 10:
            // Of the source only alpha counts: an opaque 0.3 under full source alpha becomes 0.3 +
            // 1 - 0.6 = 0.7.
            body(
                "{\n    vec4 tf = gl_LastFragColor * cur_color.a;\n    tf.rgb += tf.rgb;\n"
                "    cur_color = gl_LastFragColor + cur_color.a - tf;\n}\n");
            break;
        case 11:
            body("cur_color = gl_LastFragColor * cur_color.a;\n");
            break;
        case 12:
            body("cur_color = gl_LastFragColor * ( 1.0 - cur_color.a );\n");
            break;
        case 13:
            body(kOverlayHardLightHead);
            // This mode tests the destination, the next one the source. Comparing with half the
            // alpha puts the threshold at 0.5 of the unpremultiplied colour.
            body("bvec4 selk = lessThanEqual ( gl_LastFragColor, vec4(gl_LastFragColor.a*0.5) );\n");
            body(kOverlayHardLightTail);
            break;
        case 14:
            body(kOverlayHardLightHead);
            body("bvec4 selk = lessThanEqual ( cur_color, vec4(cur_color.a*0.5) );\n");
            body(kOverlayHardLightTail);
            break;
        default:
            break;
    }
}

}  // namespace

// Transforms, scale-9 slicing, stroke extrusion and texture coordinates, ending with
// the clip-space position at the context's depth.
void emitVertexProgram(GLSLProgramBuilder& builder, const VertexProgramInputs& inputs) {
    if (inputs.scale9) {
        builder.appendDeclarations(
            kVertex,
            "uniform vec4 u_viewTransform;\nuniform float u_screenDepth;\nattribute vec2 a_position;\n");
    } else {
        builder.appendDeclarations(
            kVertex,
            "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 "
            "u_modelOffset;\nuniform float u_screenDepth;\nattribute vec2 a_position;\n");
    }
    builder.addAttributeBinding(kPositionAttribute, "a_position");

    builder.appendBody(kVertex,
                       "vec4 world_pos;\nvec4 object_pos;\nobject_pos = vec4(vec3(a_position, 0.0), 1.0);\n");
    // Masks the flag, so that a mapping requested without `scale9` cannot produce text that names
    // an undeclared `s9_mapping`.
    bool mapping = inputs.scale9 && inputs.scale9Mapping;
    if (inputs.scale9) {
        builder.appendDeclarations(kVertex, kScale9Declarations);
        builder.appendBody(kVertex, kScale9Body);
        if (mapping) builder.appendDeclarations(kVertex, "uniform mat4 s9_mapping; \n");
    } else {
        builder.appendBody(kVertex,
                           "world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + "
                           "object_pos.yx*u_modelTransform.zy, 0)+u_modelOffset.xyz,1.0);\n");
    }

    // Extrusion has to come after `world_pos` is set and before the texture coordinates, which for
    // strokes are taken from the moved position.
    if (inputs.strokeKind == kStrokeExtruded) {
        builder.appendDeclarations(
            kVertex, inputs.scale9 ? "uniform float u_halfStrokeWidth;\nattribute vec2 a_normal;\n"
                                   : "uniform vec4 u_normalMatrix;\nuniform float "
                                     "u_halfStrokeWidth;\nattribute vec2 a_normal;\n");
        // The grid text rebuilds the chosen cell's matrix and applies its inverse transpose, so
        // normals stay perpendicular under uneven scaling. It needs `slice` from the grid body;
        // holding the determinant away from zero keeps the division finite for a collapsed cell.
        builder.appendBody(kVertex, inputs.scale9 ? kScale9StrokeNormalBody : kStrokeNormalBody);
        builder.appendBody(kVertex, kStrokeExtrusionBody);
        builder.addAttributeBinding(kNormalAttribute, "a_normal");
    }

    if (inputs.textured) {
        builder.appendDeclarations(kVertex, "uniform mat4 u_textureMatrix;\n");
        builder.appendDeclarations(
            kVertex, inputs.projective ? "varying highp vec4 v_texCoord;\n" : "varying vec2 v_texCoord;\n");
        bool stroked = inputs.strokeKind == kStrokeHairline || inputs.strokeKind == kStrokeExtruded;
        // Strokes and grids feed `world_pos` to `u_textureMatrix`, so the matrix must map from
        // world space there; a plain fill feeds it the untransformed `object_pos`.
        if (stroked || inputs.scale9) {
            builder.appendBody(kVertex, mapping
                                            ? "v_texCoord = ( u_textureMatrix * s9_mapping * world_pos).xy;\n"
                                            : "v_texCoord = (u_textureMatrix * world_pos).xy;\n");
        } else if (!inputs.projective) {
            builder.appendBody(kVertex, "v_texCoord = (u_textureMatrix * object_pos).xy;\n");
        } else if (inputs.uvt) {
            builder.appendDeclarations(kVertex, "attribute vec3 a_uvt;\n");
            builder.addAttributeBinding(kUVTAttribute, "a_uvt");
            // `gl_Position.w` is 1, so varyings interpolate without perspective. Multiplying u and
            // v by the third component lets the fragment stage's division by z restore it: under
            // an identity matrix, u = 0.5 with 0.25 travels as 0.125 and returns as 0.5.
            builder.appendBody(
                kVertex,
                "vec4 tmpuvt = vec4(a_uvt,1.0);\ntmpuvt.xy *= tmpuvt.z;\nv_texCoord = u_textureMatrix * "
                "tmpuvt;\n");
        } else {
            builder.appendBody(kVertex, "v_texCoord = u_textureMatrix * object_pos;\n");
        }
    }

    builder.appendBody(kVertex,
                       "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + "
                       "u_viewTransform.zw,u_screenDepth),1.0);\n");
}

// `projective` has to match the vertex program's flag, because both stages declare `v_texCoord`
// and GLSL requires the types to agree.
void emitBitmapSampling(GLSLProgramBuilder& builder, const BitmapSamplingInputs& inputs) {
    builder.appendDeclarations(
        kFragment, inputs.projective ? "varying highp vec4 v_texCoord;\n" : "varying vec2 v_texCoord;\n");
    // Only the two texture-pair codes choose this path, and the opaque one wins if both are set.
    // The full-range bit changes no text; a different range can only come in through the matrix
    // and offset uniforms.
    if (inputs.yuv & (kYUVOpaque | kYUVWithAlpha)) {
        builder.appendDeclarations(
            kFragment,
            "uniform sampler2D u_ytexture;\nuniform sampler2D u_uvtexture;\nuniform mat3 "
            "u_yuvtorgb;\nuniform vec3 u_yuvoffset;\n");
        builder.addSamplerBinding(0, "u_ytexture", 1);
        builder.addSamplerBinding(1, "u_uvtexture", 1);
        if (inputs.yuv & kYUVOpaque)
            builder.appendBody(kFragment,
                               "cur_color.r = texture2D(u_ytexture, v_texCoord).r;\ncur_color.a = 1.0;\n");
        else
            builder.appendBody(kFragment, "cur_color.ra = texture2D(u_ytexture, v_texCoord).ra;\n");
        builder.appendBody(kFragment, "cur_color.gb = texture2D(u_uvtexture, v_texCoord).ra;\n");
        builder.appendBody(
            kFragment,
            "cur_color.rgb = (cur_color.rgb + u_yuvoffset) * u_yuvtorgb;\ncur_color.rgb = clamp( "
            "cur_color.rgb, 0.0, 1.0 );\n");
    } else {
        builder.appendDeclarations(kFragment, "uniform sampler2D u_texture;\n");
        builder.addSamplerBinding(0, "u_texture", 1);
        // `texture2DProj` divides by z itself and leaves no place to wrap. Repeating needs the
        // divided coordinate for `fract`, which takes 1.25 to 0.25.
        if (inputs.projective && !inputs.repeat && inputs.useTextureProj)
            builder.appendBody(kFragment, "cur_color = texture2DProj(u_texture, v_texCoord.xyz);\n");
        else if (inputs.projective)
            builder.appendBody(
                kFragment,
                "vec2 tmptexCoord = fract(v_texCoord.xy/v_texCoord.z);\ncur_color = texture2D(u_texture, "
                "tmptexCoord);\n");
        else if (inputs.repeat)
            builder.appendBody(
                kFragment,
                "vec2 tmptexCoord = fract(v_texCoord);\ncur_color = texture2D(u_texture, tmptexCoord);\n");
        else
            builder.appendBody(kFragment, "cur_color = texture2D(u_texture, v_texCoord);\n");
    }
    if (inputs.swapRedBlue) builder.appendBody(kFragment, "cur_color = cur_color.zyxw;\n");
}

void emitGradientSampling(GLSLProgramBuilder& builder, uint8_t gradientType) {
    builder.appendDeclarations(kFragment, "varying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
    builder.addSamplerBinding(0, "u_texture", 1);
    switch (gradientType) {
        case kGradientLinear:
            builder.appendBody(kFragment, "cur_color = texture2D(u_texture, v_texCoord);\n");
            break;
        case kGradientRadial:
            builder.appendBody(
                kFragment,
                "float len = length( v_texCoord );\ncur_color = texture2D(u_texture, vec2(len, 0.0));\n");
            break;
        case kGradientFocal:
            // With focal 0.5 and denominator 0.75, the rim point (1, 0) gives x = 0.5 and then
            // (0.25 + 0.5) / 0.75 = 1, the end of the ramp. Focal 0 with denominator 1 reduces to
            // the radial length. The denominator must not be zero.
            builder.appendDeclarations(kFragment, "uniform float u_focal;\nuniform float u_focalDenom;\n");
            builder.appendBody(kFragment,
                               "float x = (v_texCoord.x - u_focal);\nx = ((x*u_focal) + sqrt( x*x + "
                               "(v_texCoord.y*v_texCoord.y)*u_focalDenom)) / u_focalDenom;\ncur_color = "
                               "texture2D(u_texture, vec2(x, 0.0));\n");
            break;
        default:
            break;
    }
}

void emitColorTransform(GLSLProgramBuilder& builder, bool hasTransform, bool alphaOnly,
                        bool premultipliedInput) {
    // Each path ends with premultiplied colour, whichever form came in. `alphaOnly` counts only
    // together with `hasTransform`.
    if (hasTransform && alphaOnly) {
        builder.appendDeclarations(kFragment, "uniform float u_alpha_scale;\n");
        if (premultipliedInput) {
            builder.appendBody(kFragment, "  cur_color *= u_alpha_scale;\n");
        } else {
            builder.appendBody(kFragment, "  cur_color.a *= u_alpha_scale;\n");
            builder.appendBody(kFragment, kPremultiplyLine);
        }
        return;
    }
    if (hasTransform) {
        builder.appendDeclarations(kFragment, "uniform vec4 u_ct_scale;\nuniform vec4 u_ct_bias;\n");
        // Scale and bias work on straight colour, so premultiplied input is divided by alpha
        // first: 0.2 at alpha 0.5 becomes 0.4, a colour bias of 0.1 makes it 0.5, and the closing
        // line stores 0.25. The zero test prevents a division by zero and also means that fully
        // transparent pixels receive no bias.
        if (premultipliedInput)
            builder.appendBody(
                kFragment,
                "if ( cur_color.a!=0.0 ) {\n  cur_color.rgb *= 1.0/cur_color.a;\n  cur_color = clamp( "
                "((cur_color * u_ct_scale) + u_ct_bias), 0.0, 1.0 );\n}\n");
        else
            builder.appendBody(
                kFragment,
                "if ( cur_color.a!=0.0 ) cur_color = clamp( ((cur_color * u_ct_scale) + u_ct_bias), 0.0, "
                "1.0 );\n");
        builder.appendBody(kFragment, kPremultiplyLine);
        return;
    }
    if (!premultipliedInput) builder.appendBody(kFragment, kPremultiplyLine);
}

void emitBlend(GLSLProgramBuilder& builder, uint8_t blendMode, bool framebufferFetch) {
    if (framebufferFetch) {
        if (blendMode == 0) return;
        builder.appendDeclarations(kFragment, "#extension GL_NV_shader_framebuffer_fetch : enable\n");
        emitFetchBlendBody(builder, blendMode);
        return;
    }
    // Inversion depends on source alpha alone, so rgb carries that alpha to the blend stage.
    if (blendMode == 10) builder.appendBody(kFragment, "cur_color.rgb = cur_color.aaa;\n");
}

}  // namespace render
