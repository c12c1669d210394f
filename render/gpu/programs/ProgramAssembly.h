#pragma once
// Puts together, links and caches the programs a drawing context draws with, by key:
// the fill programs (solid, bitmap and gradient kinds), the two texture-blit variants
// and the vertex-coloured alpha-texture program of glyph runs. A program is assembled
// from the snippets of `ShaderSnippets.h` in a fixed order: the vertex stage, the fragment
// sampling of the kind, the colour transform where the kind applies one, the blend,
// and the final colour write.
//
// Linking leaves the new program current in GL, so the drawing context forgets its
// record of the program in use after every build. A key whose program does not compile
// or link answers null and nothing is cached, so the next draw with that key tries again.

#include <string>

#include "render/gpu/context/GLFunctions.h"
#include "render/gpu/programs/ProgramCache.h"
#include "render/gpu/programs/ShaderKey.h"
#include "stage3d/GLSLProgramBuilder.h"

namespace render {

struct ProgramSettings {
    bool framebufferFetch = false;  // the drawing context blends in the fragment stage
    bool useTextureProj = false;    // the GL context's `useTextureProj`
};

// Appends the sources of the key's program to an empty builder; false for a kind that
// has no program here.
bool assembleProgram(stage3d::GLSLProgramBuilder& builder, const ShaderKey& key,
                     const ProgramSettings& settings);

// Assembles and links the program of a fill key (kinds 1 to 3) and caches it under a
// copy of the key; null (with the driver's log in `error` when given) when it fails.
stage3d::GLSLProgram* buildFillProgram(const GLFunctions& gl, ProgramCache& cache, const ShaderKey& key,
                                       const ProgramSettings& settings, std::string* error = nullptr);

// The cached program of any kind above, built and cached on its first use.
stage3d::GLSLProgram* programFor(const GLFunctions& gl, ProgramCache& cache, const ShaderKey& key,
                                 const ProgramSettings& settings, std::string* error = nullptr);

}  // namespace render
