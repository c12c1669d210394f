#pragma once
// Vessik programs as GLSL ES text. Each register becomes a fixed GLSL name ("a0", "vc3",
// "fc1", "t2", "v0", "s0", "intt0", ...) so that the backend finds uniforms, attributes
// and samplers by name; each token becomes one statement from its opcode's template.
// Two dialects: GLSL ES 1.00, and GLSL ES 3.00 for programs of version 2 or later on a
// GLSL ES 3 context. A few workarounds follow the GL vendor and renderer strings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stage3d/shaders/VessikUsage.h"

namespace stage3d {

class GLSLProgramBuilder;

// What the translation of one program gives its stage of the program builder.
struct VessikShaderText {
    struct Binding {
        int value;  // the attribute location or the sampler's texture unit
        std::string name;
    };
    std::string declarations;
    std::string body;
    std::vector<Binding> attributes;
    std::vector<Binding> samplers;
    int samplerList = 0;  // 1 for the fragment list
    bool constantsAsArray = false;
    bool multipleOutputs = false;
    bool normalizeWorkaround = false;

    // Appends the texts to stage `programType` of `builder` and records the bindings.
    void applyTo(GLSLProgramBuilder& builder, int programType) const;
};

struct VessikTranslationTarget {
    const char* vendor = nullptr;    // GL_VENDOR, or null
    const char* renderer = nullptr;  // GL_RENDERER, or null
    bool separateAlpha = false;      // compressed textures with alpha come as two textures
    int glslLevel = 2;               // 2 or 3: the GLSL ES generation of the context
};

// Translates a validated program; false only when its lowering fails, and then `text`
// is left empty. `usage` becomes the usage of the lowered program.
bool translateVessikToGLSL(uint8_t programType, const uint8_t* bytes, size_t length, VessikUsage& usage,
                           const VessikTranslationTarget& target, VessikShaderText& text);

}  // namespace stage3d
