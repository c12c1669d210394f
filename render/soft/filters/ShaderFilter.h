#pragma once
// The shader filter: a compiled shader program run by the interpreter over every
// destination pixel, with the source image as the program's first input (table entry
// 1; entry 0 is the output). The output grows by `extendBy`: left and top move the
// picture right and down, right and bottom only widen it.
//
// The program reads a private copy of the source with a transparent one-pixel border,
// so a sample just outside the source (or anywhere beyond it, as samples clamp to the
// image's edge) reads transparent. Every input's lanes start on the centres of the
// source pixels the pass covers, so a program that samples its input at its own
// coordinates shows the source unchanged. Each band runs its own interpreter; the
// workers share the read-only program and the copy.
//
// No movie record and no legacy script class makes this filter: only the script class
// and code that holds a program do.

#include <memory>

#include "render/soft/filters/BitmapFilter.h"

namespace render {

class ShaderProgram;

class ShaderFilter final : public BitmapFilter {
public:
    // How far the output reaches past the input on each side, in pixels, each 0 or more.
    struct Extension {
        int32_t left = 0, right = 0, top = 0, bottom = 0;
        bool operator==(const Extension&) const = default;
    };

    ShaderFilter() = default;

    // Holds `program` (releasing the one held before) and the shader object it came
    // from, which only identifies the filter.
    void setProgram(const void* shaderObject, std::shared_ptr<const ShaderProgram> program);
    const std::shared_ptr<const ShaderProgram>& program() const { return m_program; }
    const void* shader() const { return m_shader; }

    int32_t getLegacyObjectKind() const override { return 0; }
    int32_t getFilterType() const override { return kShader; }
    const char* getClassName() const override { return "vantor.filters.ShaderFilter"; }
    void generateFilterRect(const Zunder::SRECT& bounds, const Zunder::SRECT& in, Zunder::SRECT& out,
                            int32_t unit, const FilterScale& scale) const override;
    bool applyFilter(const FilterEnvironment& environment, Canvas* source, const Zunder::SRECT& sourceRect,
                     Canvas* destination, const Zunder::SRECT& destinationRect,
                     const Zunder::SRECT& sourceBounds, const FilterScale& scale) const override;
    Zunder::SPOINT leadingMargins(const FilterScale& scale) const override;
    // `source` is the bordered copy and `sourceBand` the band's rows in the coordinates
    // of the source it copies; `destinationBand` is the final area, already moved by the
    // leading margins.
    bool applyFilterBand(Canvas* source, const Zunder::SRECT& sourceBand, Canvas* destination,
                         const Zunder::SRECT& destinationBand, const Zunder::SRECT& sourceBounds,
                         const FilterScale& scale) const override;
    BitmapFilter* clone() const override;
    // The same shader object and the same program.
    bool equals(const BitmapFilter& other) const override;

    Extension extendBy;

private:
    const void* m_shader = nullptr;
    std::shared_ptr<const ShaderProgram> m_program;
};

}  // namespace render
