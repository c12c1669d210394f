#pragma once
// The small programs the GL display contexts draw single textured rectangles with: the
// direct mode's screen texture, planes in several pixel layouts, and copies of one
// texture into another. There are 15 program kinds; some have no program (5 to 8, 10,
// 11) and draw nothing. Each kind is built on first use, and its attribute and uniform
// locations are looked up once; its "proj" and colour-matrix uniforms and the sampler
// last set are cached, so a repeated draw sends only what changed.
//
// Uniforms belong to a program, so the caches do too: whenever a kind's program name
// goes back to 0 (a failed link, a release, a lost context) its locations and cached
// values are forgotten with it, and the rebuilt program gets every uniform again.
//
// As a `GpuResource` a release deletes every program; a restore only forgets the names,
// which died with the old context.

#include <cstdint>

#include "render/gpu/context/GLFunctions.h"
#include "render/gpu/context/GpuResource.h"

namespace render {

class GLContext;
class VideoPlane;

// One corner of a quad: position, then texture coordinates.
struct QuadVertex {
    float x, y, u, v;
};

// The four corners in the order (xmin, ymin), (xmax, ymin), (xmin, ymax), (xmax, ymax).
void makeQuad(QuadVertex quad[4], float xmin, float ymin, float xmax, float ymax, float umin, float vmin,
              float umax, float vmax);

class QuadProgramCache : public GpuResource {
public:
    static constexpr int32_t kKindCount = 15;
    static constexpr int32_t kMaxSamplers = 4;
    // Locations not looked up yet.
    static constexpr int32_t kUnknownLocation = -2;

    // Registers with `owner` when one is given; GL calls go through `context`.
    QuadProgramCache(GLContext* context, GpuResourceList* owner);
    ~QuadProgramCache() override = default;

    void release() override { releaseGL(); }
    bool restore() override { return forget(); }

    // The kind's program, built on first use; 0 for kinds without one or when the build
    // failed (the next call tries again).
    GLuint getProgram(int32_t kind);
    // Draws the quad through the kind's program. `proj` is (scaleX, scaleY, offsetX,
    // offsetY); `matrix`, when given, a row-major 3 x 3 colour matrix in the first nine
    // of 16 floats; bit 0 of `blend` blends premultiplied colour. False when the kind
    // has no program.
    bool drawQuad(const float proj[4], const QuadVertex vertices[4], const float* matrix, uint32_t blend,
                  int32_t kind, float lumaOffset);
    // Draws a stage plane's frame over its landing rectangle through the plane's colour
    // matrix, from its frame source when it has one, else from its texture; then the
    // texture learns where it landed. False when there is no texture or it cannot be
    // drawn; true when the frame source has nothing to draw.
    bool drawPlaneQuad(VideoPlane& plane, const float proj[4]);
    // Forgets every program name without deleting it; true.
    bool forget();
    // Deletes every program and forgets it.
    void releaseGL();

    // The kind's fragment program text; null for kinds without a program.
    static const char* fragmentSource(int32_t kind);
    static const char* vertexSource();
    static int32_t samplerCount(int32_t kind);

    struct Program {
        GLuint program = 0;
        int32_t samplerCount = 0;
        int32_t posLocation = kUnknownLocation;
        int32_t tex0Location = kUnknownLocation;
        int32_t projLocation = kUnknownLocation;
        int32_t matLocation = kUnknownLocation;
        int32_t samplerLocations[kMaxSamplers] = {kUnknownLocation, kUnknownLocation, kUnknownLocation,
                                                  kUnknownLocation};
        int32_t lastSamplerSet = kUnknownLocation;
        bool projSent = false;
        float cachedProj[4] = {};
        bool matSent = false;
        float cachedMat[16] = {};
    };
    Program programs[kKindCount];

private:
    const GLFunctions& gl() const;
    GLuint buildProgram(int32_t kind);
    GLuint compileShader(GLenum type, const char* source);
    void lookUpLocations(Program& entry);
    void sendMatrix(Program& entry, const float* matrix, float lumaOffset);

    GLContext* context;
};

}  // namespace render
