/*
 * Builds small GL programs on demand and draws one textured rectangle at a time with them.
 * `drawPlaneQuad` turns a video plane into four vertices and a program kind, then calls
 * `drawQuad`, which gets the program, sends changed uniforms, sets blending and draws. The
 * `programs` array, indexed by kind, is the shared state: each entry keeps a GL name with the
 * locations and uniform values that belong to it. Name and cached values must be reset together,
 * or a rebuilt program would miss uniforms that the cache believes were sent.
 */
#include "render/gpu/programs/QuadProgramCache.h"

#include <cstring>
#include <string>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/video/PlaneTexture.h"
#include "render/gpu/video/VideoPlane.h"

namespace render {

namespace {

// `proj` scales by xy and offsets by zw. With proj = (2/640, 2/480, -1, -1), x = 320 maps to 0 and
// x = 640 to 1, so pixel positions become clip coordinates without a matrix.
const char kQuadVertexSource[] =
    "attribute highp vec2 pos;\n"
    "attribute highp vec2 tex0;\n"
    "varying highp vec2 _TexCoord0;\n"
    "uniform highp vec4 proj;\n"
    "void main() {\n"
    "     gl_Position=vec4(pos.x*proj.x+proj.z,pos.y*proj.y+proj.w,0.0,1.0);\n"
    "     _TexCoord0=tex0;\n"
    "}\n";

#define QUAD_FRAGMENT_HEAD "precision mediump float;\nvarying highp vec2 _TexCoord0;\nlowp vec4 r0;\n"
// The columns pair with the channels in the order r, b, g, not r, g, b: column 1 scales blue and
// column 2 scales green. A caller's matrix rows must follow that order. `sendMatrix` sets the
// fourth element of every column to 0, so these shaders write alpha 0 and suit opaque drawing.
#define QUAD_MATRIX_MIX             \
    "     r0 = (r0.rrrr*mat[0])+\n" \
    "          (r0.bbbb*mat[1])+\n" \
    "          (r0.gggg*mat[2]);\n" \
    "     gl_FragColor = r0;\n"

const char kPlainTexture[] = QUAD_FRAGMENT_HEAD
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "     gl_FragColor = texture2D(s0, _TexCoord0);\n"
    "}\n";

const char kSwappedTexture[] = QUAD_FRAGMENT_HEAD
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "     r0 = texture2D(s0, _TexCoord0);\n"
    "     r0 = r0.bgra;\n"
    "     gl_FragColor = r0;\n"
    "}\n";

// Rectangle samplers take coordinates in texels rather than 0 to 1, so the quad's u and v must be
// given in texels for this kind.
const char kRectangleTexture[] = QUAD_FRAGMENT_HEAD
    "uniform sampler2DRect s0;\n"
    "void main() {\n"
    "     gl_FragColor = texture2DRect(s0, _TexCoord0).rgba;\n"
    "}\n";

// The second texture carries two values, in red and alpha. They are copied to green and blue
// before red is overwritten with the sample of `s0`; swapping those two steps would lose the first
// value.
const char kTwoPlanes[] = QUAD_FRAGMENT_HEAD
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform lowp mat4 mat;\n"
    "void main() {\n"
    "     r0    = texture2D(s1, _TexCoord0);\n"
    "     r0.gb = r0.ra;\n"
    "     r0.r  = texture2D(s0, _TexCoord0).r;\n"
    "     r0   += mat[3];\n" QUAD_MATRIX_MIX "}\n";

const char kThreePlanes[] = QUAD_FRAGMENT_HEAD
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "uniform lowp mat4 mat;\n"
    "void main() {\n"
    "     r0.r  = texture2D(s0, _TexCoord0).r;\n"
    "     r0.g  = texture2D(s1, _TexCoord0).r;\n"
    "     r0.b  = texture2D(s2, _TexCoord0).r;\n"
    "     r0   += mat[3];\n" QUAD_MATRIX_MIX "}\n";

const char kMatrixTexture[] = QUAD_FRAGMENT_HEAD
    "uniform sampler2D s0;\n"
    "uniform lowp mat4 mat;\n"
    "void main() {\n"
    "     r0  = texture2D(s0, _TexCoord0);\n"
    "     r0 += mat[3];\n" QUAD_MATRIX_MIX "}\n";

// The extension lines stand before the shared head because GLSL ES wants `#extension` ahead of any
// ordinary shader text.
const char kExternalTexture[] =
    "#extension GL_OES_EGL_image_external : require\n"
    "#extension GL_OES_EGL_image_external : enable\n" QUAD_FRAGMENT_HEAD
    "uniform samplerExternalOES s0;\n"
    "void main() {\n"
    "     gl_FragColor = texture2D(s0, _TexCoord0);\n"
    "}\n";

#undef QUAD_FRAGMENT_HEAD
#undef QUAD_MATRIX_MIX

// Two triangles over the four corners of `makeQuad`.
const GLushort kQuadIndices[6] = {0, 1, 3, 0, 3, 2};

// Guards the index into `programs`, including negative kinds.
bool validKind(int32_t kind) {
    return kind >= 0 && kind < QuadProgramCache::kKindCount;
}

}  // namespace

// Bit 0 of the corner index selects xmax and umax, bit 1 selects ymax and vmax. `kQuadIndices`
// splits the quad along corners 0 and 3, so the two must change together.
void makeQuad(QuadVertex quad[4], float xmin, float ymin, float xmax, float ymax, float umin, float vmin,
              float umax, float vmax) {
    quad[0] = {xmin, ymin, umin, vmin};
    quad[1] = {xmax, ymin, umax, vmin};
    quad[2] = {xmin, ymax, umin, vmax};
    quad[3] = {xmax, ymax, umax, vmax};
}

// The context is held by plain pointer and dereferenced at every GL call, so it has to outlive
// them.
QuadProgramCache::QuadProgramCache(GLContext* context, GpuResourceList* owner)
    : GpuResource(owner), context(context) {}

const GLFunctions& QuadProgramCache::gl() const {
    return context->gl();
}

const char* QuadProgramCache::vertexSource() {
    return kQuadVertexSource;
}

// Kinds 0, 3 and 4 share one text but still get separate programs, because the cache is indexed by
// kind.
const char* QuadProgramCache::fragmentSource(int32_t kind) {
    switch (kind) {
        case 0:
        case 3:
        case 4:
            return kPlainTexture;
        case 1:
            return kSwappedTexture;
        case 2:
            return kRectangleTexture;
        case 9:
            return kTwoPlanes;
        case 12:
            return kThreePlanes;
        case 13:
            return kMatrixTexture;
        case 14:
            return kExternalTexture;
        default:
            return nullptr;
    }
}

int32_t QuadProgramCache::samplerCount(int32_t kind) {
    if (!fragmentSource(kind)) return 0;
    return kind == 9 ? 2 : kind == 12 ? 3 : 1;
}

GLuint QuadProgramCache::getProgram(int32_t kind) {
    if (!validKind(kind)) return 0;
    Program& entry = programs[kind];
    if (entry.program) return entry.program;
    // Clears leftover locations and cached uniforms before a build, so a new program never
    // inherits values sent to another one.
    entry = Program{};
    if (!fragmentSource(kind)) return 0;
    entry.samplerCount = samplerCount(kind);
    entry.program = buildProgram(kind);
    return entry.program;
}

GLuint QuadProgramCache::compileShader(GLenum type, const char* source) {
    const GLuint shader = gl().glCreateShader(type);
    if (!shader) return 0;
    gl().glShaderSource(shader, 1, &source, nullptr);
    gl().glCompileShader(shader);
    return shader;
}

// Compile status is not read: a shader that did not compile fails the link, and the
// link status is the one answer that matters.
GLuint QuadProgramCache::buildProgram(int32_t kind) {
    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, kQuadVertexSource);
    if (!vertexShader) return 0;
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentSource(kind));
    GLuint program = fragmentShader ? gl().glCreateProgram() : 0;
    GLint linked = 0;
    if (program) {
        gl().glAttachShader(program, vertexShader);
        gl().glAttachShader(program, fragmentShader);
        gl().glLinkProgram(program);
        gl().glGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    // The shaders can go once linking is done: GL keeps an attached shader alive until its program
    // is deleted. Doing it here, before the link result is looked at, covers the success and
    // failure paths alike.
    gl().glDeleteShader(vertexShader);
    if (fragmentShader) gl().glDeleteShader(fragmentShader);
    if (program && linked != GL_TRUE) {
        gl().glDeleteProgram(program);
        program = 0;
    }
    return program;
}

// GL answers -1 for a name the program does not use, such as "mat" in a plain texture kind.
// `kUnknownLocation` is -2, so that answer is stored and not asked for again.
void QuadProgramCache::lookUpLocations(Program& entry) {
    if (entry.posLocation == kUnknownLocation)
        entry.posLocation = gl().glGetAttribLocation(entry.program, "pos");
    if (entry.tex0Location == kUnknownLocation)
        entry.tex0Location = gl().glGetAttribLocation(entry.program, "tex0");
    if (entry.projLocation == kUnknownLocation)
        entry.projLocation = gl().glGetUniformLocation(entry.program, "proj");
    if (entry.matLocation == kUnknownLocation)
        entry.matLocation = gl().glGetUniformLocation(entry.program, "mat");
}

// The 3 x 3 rows become the first three columns (fourth element 0); the fourth column
// moves luma by the offset and centres both chroma channels.
void QuadProgramCache::sendMatrix(Program& entry, const float* matrix, float lumaOffset) {
    // The rows are padded to four floats: matrix[5], row 1 and column 2, lands in columns[6]. The
    // offset goes in the last column, which the shaders add before mixing; a `lumaOffset` of 16
    // gives -16 / 256 = -0.0625.
    float columns[16];
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 3; ++column) columns[row * 4 + column] = matrix[row * 3 + column];
        columns[row * 4 + 3] = 0.0f;
    }
    columns[12] = lumaOffset * (-1.0f / 256.0f);
    columns[13] = -0.5f;
    columns[14] = -0.5f;
    columns[15] = 0.0f;
    if (entry.matSent && std::memcmp(columns, entry.cachedMat, sizeof columns) == 0) return;
    std::memcpy(entry.cachedMat, columns, sizeof columns);
    entry.matSent = true;
    gl().glUniformMatrix4fv(entry.matLocation, 1, GL_FALSE, columns);
}

bool QuadProgramCache::drawQuad(const float proj[4], const QuadVertex vertices[4], const float* matrix,
                                uint32_t blend, int32_t kind, float lumaOffset) {
    if (!getProgram(kind)) return false;
    Program& entry = programs[kind];
    lookUpLocations(entry);
    // Must come before the uniform calls, since `glUniform*` writes to the program in use.
    gl().glUseProgram(entry.program);

    const bool hasPos = entry.posLocation >= 0, hasTex0 = entry.tex0Location >= 0;
    if (hasPos) {
        // This is an address in client memory, as is the index pointer given to `glDrawElements`.
        // GL would read both as buffer offsets if an array or element buffer were bound, so none
        // may be bound here. The stride skips the u and v that share each vertex.
        gl().glVertexAttribPointer(GLuint(entry.posLocation), 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                                   &vertices[0].x);
        gl().glEnableVertexAttribArray(GLuint(entry.posLocation));
    }
    if (hasTex0) {
        gl().glVertexAttribPointer(GLuint(entry.tex0Location), 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                                   &vertices[0].u);
        gl().glEnableVertexAttribArray(GLuint(entry.tex0Location));
    }

    if (!entry.projSent || std::memcmp(proj, entry.cachedProj, sizeof entry.cachedProj) != 0) {
        std::memcpy(entry.cachedProj, proj, sizeof entry.cachedProj);
        entry.projSent = true;
        gl().glUniform4fv(entry.projLocation, 1, proj);
    }
    // Without a matrix the uniform keeps its last value, so kinds that use "mat" should be given
    // one. Kinds without it have location -1 and skip the upload.
    if (matrix && entry.matLocation >= 0) sendMatrix(entry, matrix, lumaOffset);

    for (int32_t unit = 0; unit < entry.samplerCount; ++unit) {
        if (entry.samplerLocations[unit] == kUnknownLocation) {
            // Builds the names "s0" to "s3" used in the shader texts; sampler n reads texture unit
            // n, so callers bind their planes to units counted from 0.
            const char name[3] = {'s', char('0' + unit), 0};
            entry.samplerLocations[unit] = gl().glGetUniformLocation(entry.program, name);
        }
        // With one sampler, the first draw stores unit 0 and later draws send nothing. With two,
        // the stored unit ends at 1, so the next draw sends 0 and 1 again.
        if (unit != entry.lastSamplerSet) {
            entry.lastSamplerSet = unit;
            gl().glUniform1i(entry.samplerLocations[unit], unit);
        }
    }

    if (blend & 1) {
        // The source colour is added unscaled because it is already multiplied by its alpha: (0.5,
        // 0, 0, 0.5) over opaque white gives (1, 0.5, 0.5, 1).
        gl().glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl().glEnable(GL_BLEND);
    } else {
        gl().glDisable(GL_BLEND);
    }
    gl().glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kQuadIndices);

    // The arrays point into the caller's vertices: none stays enabled past the draw.
    if (hasPos) gl().glDisableVertexAttribArray(GLuint(entry.posLocation));
    if (hasTex0) gl().glDisableVertexAttribArray(GLuint(entry.tex0Location));
    return true;
}

bool QuadProgramCache::drawPlaneQuad(VideoPlane& plane, const float proj[4]) {
    // Cleared before any early return, so the flag drops even when nothing is drawn.
    plane.framePending = 0;
    PlaneTexture* texture = nullptr;
    if (PlaneFrameSource* source = plane.frameSource()) {
        const int32_t prepared =
            source->prepareFrame(plane.destRect, plane.sourceRect, plane.colorMatrix, plane.blackLevel);
        // Both early exits come before `bindPlanes`, so there is nothing to unbind on them.
        if (prepared < 0) return false;
        if (prepared == 0) return true;
        texture = source->frameTexture();
    } else {
        texture = plane.getTexture();
    }
    if (!texture || !texture->bindPlanes(0)) return false;
    const float* scale = texture->planeTexCoordScale();
    const Zunder::SRECT& to = plane.destRect;
    const Zunder::SRECT& from = plane.sourceRect;
    QuadVertex quad[4];
    // The source rectangle is multiplied by the texture's own scale: with a scale of 1/1280, an
    // xmax of 1280 becomes u = 1.
    makeQuad(quad, float(to.xmin), float(to.ymin), float(to.xmax), float(to.ymax),
             float(from.xmin) * scale[0], float(from.ymin) * scale[1], float(from.xmax) * scale[0],
             float(from.ymax) * scale[1]);
    // Blend 0 draws the plane opaque, which the alpha 0 of the matrix shaders depends on.
    const bool drawn =
        drawQuad(proj, quad, plane.colorMatrix, 0, texture->quadProgramKind(), plane.blackLevel);
    // Runs whether or not the draw succeeded, so every successful bind is undone.
    texture->unbindPlanes(0);
    texture->planeDrawn(plane.destRect);
    return drawn;
}

bool QuadProgramCache::forget() {
    // Makes no GL call, so it also works after the context that held the names is gone.
    for (Program& entry : programs) entry = Program{};
    return true;
}

void QuadProgramCache::releaseGL() {
    // Deletion needs the names, so it comes before `forget` resets them; a second call finds only
    // zeros and deletes nothing.
    for (Program& entry : programs)
        if (entry.program) gl().glDeleteProgram(entry.program);
    forget();
}

}  // namespace render
