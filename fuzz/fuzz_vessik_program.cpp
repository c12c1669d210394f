// A Vessik program pair from outside through everything that runs before GL: validation
// of both programs, their usage and linkage, the native limits of the baseline
// profiles, and the lowering and GLSL translation of each valid program. The first byte
// picks the run's switches (bits 0-2 the profile level, values above 5 as 5; bit 3
// "baselineConstrained" for the native model; bit 4 separate alpha; bit 5 GLSL level 3;
// bit 6 a Tegra renderer, bit 7 an Adreno one); then two chunks, each a 16-bit
// big-endian length and its bytes: the fragment program and the vertex program.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/LengthPrefixedChunks.h"
#include "stage3d/shaders/NativeShaderModel.h"
#include "stage3d/shaders/VessikGLSLTranslation.h"
#include "stage3d/shaders/VessikValidation.h"

using namespace stage3d;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t switches = data[0];
    const int level = (switches & 7) > 5 ? 5 : switches & 7;
    std::vector<std::vector<uint8_t>> programs;
    forEachLengthPrefixedChunk(data, size, 1, [&](const std::vector<uint8_t>& chunk, size_t) {
        if (programs.size() < 2) programs.push_back(chunk);
    });
    programs.resize(2);

    VessikUsage usages[2]{};
    bool valid[2];
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t>& program = programs[i];
        valid[i] =
            validateVessikProgram(program.data(), program.size(), false, level, nullptr, nullptr, nullptr);
        if (valid[i]) computeVessikUsage(program.data(), program.size(), usages[i]);
    }
    if (valid[0] && valid[1]) checkVessikLinkage(usages[0], usages[1], nullptr, nullptr);

    NativeShaderModel model((switches & 8) != 0, false);
    VessikTranslationTarget target;
    target.separateAlpha = (switches & 16) != 0;
    target.glslLevel = (switches & 32) ? 3 : 2;
    if (switches & 64) {
        target.vendor = "NVIDIA Corporation";
        target.renderer = "NVIDIA Tegra";
    } else if (switches & 128) {
        target.renderer = "Adreno (TM) 330";
    }
    for (int i = 0; i < 2; ++i) {
        if (!valid[i]) continue;
        const std::vector<uint8_t>& program = programs[i];
        const uint8_t type = program[6];
        VessikUsage nativeUsage = usages[i];
        if (model.build(type, program.data(), program.size(), nativeUsage))
            checkNativeLimits(model.counts, nullptr, type == 0);
        VessikUsage translationUsage = usages[i];
        VessikShaderText text;
        translateVessikToGLSL(type, program.data(), program.size(), translationUsage, target, text);
    }
    return 0;
}
