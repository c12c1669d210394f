// The GPU filters on Mesa: each filter type drawn through its passes against the
// software filter on the same seeded image (PSNR at least 40 dB), the pass plans as
// tables, and the chains that must fail with nothing drawn: a filter with no GPU form,
// a pass whose program does not link, and a target larger than the driver's largest
// surface, refused before any storage is made.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/geom/ColorARGB.h"
#include "base/geom/ColorTransform.h"
#include "base/geom/SRECT.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLLayerSurface.h"
#include "render/gpu/filters/GLBlurFilterShaders.h"
#include "render/gpu/filters/GLFilterShader.h"
#include "render/gpu/filters/GLSimpleFilterShaders.h"
#include "render/gpu/textures/TextureSource.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/DisplacementMapFilter.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/ShaderFilter.h"
#include "render/soft/shader/ShaderProgram.h"
#include "tests/gpu/CanvasTextureWorld.h"
#include "tests/gpu/MesaLayerWorld.h"
#include "tests/render/MemoryCanvas.h"
#include "tests/render/ShaderProgramBuilder.h"

using namespace render;

namespace {

// A texture of premultiplied ARGB words uploaded with its rows reversed, as a target
// drawn with the y axis flipped holds them.
class GpuFiltersImageTexture final : public TextureSource {
public:
    GpuFiltersImageTexture(const GLFunctions& gl, int32_t width, int32_t height,
                           const std::vector<uint32_t>& argb)
        : m_gl(gl), m_width(width), m_height(height) {
        std::vector<uint8_t> bytes(size_t(width) * height * 4);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t p = argb[size_t(y) * width + x];
                uint8_t* out = &bytes[(size_t(height - 1 - y) * width + x) * 4];
                out[0] = uint8_t(p >> 16);
                out[1] = uint8_t(p >> 8);
                out[2] = uint8_t(p);
                out[3] = uint8_t(p >> 24);
            }
        gl.glGenTextures(1, &m_texture);
        gl.glBindTexture(GL_TEXTURE_2D, m_texture);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    }
    ~GpuFiltersImageTexture() override { m_gl.glDeleteTextures(1, &m_texture); }

    bool bind(GLDrawContext*, uint32_t unit, int32_t, int32_t filter) override {
        m_gl.glActiveTexture(GL_TEXTURE0 + unit);
        m_gl.glBindTexture(GL_TEXTURE_2D, m_texture);
        const GLint mode = filter == kFilterLinear ? GL_LINEAR : GL_NEAREST;
        m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
        m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode);
        return true;
    }
    void unbind(GLDrawContext*, uint32_t unit) override {
        m_gl.glActiveTexture(GL_TEXTURE0 + unit);
        m_gl.glBindTexture(GL_TEXTURE_2D, 0);
    }
    void release() override {}
    uint32_t storageWidth() override { return uint32_t(m_width); }
    uint32_t storageHeight() override { return uint32_t(m_height); }
    uint32_t descriptionFlags(GLDrawContext*) override { return kTextureTranslucent; }
    uint32_t contentWidth() override { return uint32_t(m_width); }
    uint32_t contentHeight() override { return uint32_t(m_height); }

private:
    const GLFunctions& m_gl;
    int32_t m_width, m_height;
    GLuint m_texture = 0;
};

// A source that claims a size and binds nothing: enough for the size checks.
class GpuFiltersClaimedTexture final : public TextureSource {
public:
    explicit GpuFiltersClaimedTexture(int32_t side) : m_side(side) {}
    bool bind(GLDrawContext*, uint32_t, int32_t, int32_t) override { return true; }
    void unbind(GLDrawContext*, uint32_t) override {}
    void release() override {}
    uint32_t storageWidth() override { return uint32_t(m_side); }
    uint32_t storageHeight() override { return 8; }
    uint32_t descriptionFlags(GLDrawContext*) override { return 0; }
    uint32_t contentWidth() override { return uint32_t(m_side); }
    uint32_t contentHeight() override { return 8; }

private:
    int32_t m_side;
};

// A one-pass filter whose fragment text does not compile.
class GpuFiltersBrokenShader final : public GLFilterShader {
public:
    using GLFilterShader::GLFilterShader;
    int32_t passCount(const FilterRect&, const FilterRect&) override { return 2; }
    void setupPass(int32_t index, const FilterRect& srcRect, const FilterRect&, FilterPass* pass) override {
        pass->programKey = 0x1ff | uint32_t(index) << 16;
        pass->sourceRect = srcRect;
        pass->setDest(0, 0, srcRect.width(), srcRect.height());
    }
    void emitShader(int32_t index, const FilterPass&, stage3d::GLSLProgramBuilder& builder) override {
        if (index == 1)
            builder.appendBody(stage3d::GLSLProgramBuilder::kFragmentStage, "cur_color = no_such_thing;\n");
    }
};

// Soft shapes of seeded colours on transparency: blurs of different kernels agree on
// such content, where they would not on noise.
std::vector<uint32_t> gpuFiltersSeededImage(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(size_t(width) * height, 0);
    for (int shape = 0; shape < 3; ++shape) {
        const double cx = width * (0.3 + 0.4 * (random() % 100) / 100.0);
        const double cy = height * (0.3 + 0.4 * (random() % 100) / 100.0);
        const double radius = std::min(width, height) * (0.15 + 0.1 * (random() % 100) / 100.0);
        const uint32_t r = random() % 256, g = random() % 256, b = random() % 256;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                const double coverage = std::clamp(radius - d + 0.5, 0.0, 1.0);
                if (coverage <= 0) continue;
                const uint32_t a = uint32_t(std::lround(coverage * 255));
                const uint32_t p = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
                uint32_t& at = pixels[size_t(y) * width + x];
                // Source over what is there, premultiplied.
                const uint32_t keep = 255 - a;
                auto channel = [&](int shift) {
                    return std::min<uint32_t>(255, ((p >> shift) & 255) + ((at >> shift) & 255) * keep / 255);
                };
                at = channel(24) << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
            }
    }
    return pixels;
}

// Peak signal to noise over the four channels, in dB; infinite for equal images.
double gpuFiltersPsnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16, 24}) {
            const double d = double((a[i] >> shift) & 255) - double((b[i] >> shift) & 255);
            squares += d * d;
        }
    const double mse = squares / (double(a.size()) * 4);
    return mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
}

struct GpuFiltersSurfaceHost final : BitmapDataHost {
    bool isBitmapSizeAllowed(int32_t width, int32_t height) override {
        return width > 0 && height > 0 && width <= 4096 && height <= 4096;
    }
    std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t kind) override {
        return std::make_unique<MemoryCanvas>(&factory, width, height, kind);
    }
    PixelBandWorkers pixelBandWorkers() override { return {}; }
    TestCanvasFactory factory;
};

constexpr int32_t kGpuFiltersImageW = 40;
constexpr int32_t kGpuFiltersImageH = 32;

// The software filter's output area for the seeded image, with the source at its
// leading margins, and the GPU's drawing of the same into a screen of that size.
struct GpuFiltersComparison {
    std::vector<uint32_t> software;
    std::vector<uint32_t> gpu;
    bool gpuDrawn = false;
    int32_t width = 0, height = 0;
    int32_t originX = 0, originY = 0;  // where the source's top-left lands
};

// The filters run in order on the software road (each into a canvas of its grown
// size) and as one chain on the GPU; `chain` is the first of them, linked to the rest.
GpuFiltersComparison gpuFiltersCompare(const BitmapFilter& chain, uint32_t seed,
                                       const Zunder::ColorTransform* transform = nullptr) {
    GpuFiltersComparison result;
    const std::vector<uint32_t> image = gpuFiltersSeededImage(kGpuFiltersImageW, kGpuFiltersImageH, seed);
    TestCanvasFactory factory;
    GpuFiltersSurfaceHost host;
    auto current =
        std::make_unique<MemoryCanvas>(&factory, kGpuFiltersImageW, kGpuFiltersImageH, Canvas::kAlpha32);
    std::memcpy(current->memory.data(), image.data(), image.size() * 4);
    // Where the source's top-left lies in the current canvas.
    int32_t insetX = 0, insetY = 0;
    for (const BitmapFilter* filter = &chain; filter; filter = filter->nextFilter) {
        const Zunder::SRECT whole{0, current->width.get(), 0, current->height.get()};
        Zunder::SRECT out;
        filter->generateFilterRect(whole, whole, out, 1, {});
        auto grown = std::make_unique<MemoryCanvas>(&factory, out.xmax - out.xmin, out.ymax - out.ymin,
                                                    Canvas::kAlpha32);
        // The area asked for is moved right and down by the leading margins (the
        // amounts the rectangle grew by at the left and top).
        const Zunder::SPOINT lead = filter->leadingMargins({});
        const Zunder::SRECT request{-lead.x, -lead.x + (out.xmax - out.xmin), -lead.y,
                                    -lead.y + (out.ymax - out.ymin)};
        if (!filter->applyFilter({&host, {}, 10}, current.get(), whole, grown.get(), request, whole, {}))
            return result;
        insetX -= out.xmin;
        insetY -= out.ymin;
        current = std::move(grown);
    }
    // Room round the software area for what the GPU draws past it.
    const int32_t pad = 8;
    result.width = current->width.get() + 2 * pad;
    result.height = current->height.get() + 2 * pad;
    result.originX = pad + insetX;
    result.originY = pad + insetY;
    result.software.assign(size_t(result.width) * result.height, 0);
    for (int32_t y = 0; y < current->height.get(); ++y)
        std::memcpy(&result.software[size_t(y + pad) * result.width + pad],
                    &current->memory[size_t(y) * current->width.get() * 4], size_t(current->width.get()) * 4);

    gputest::MesaLayerWorld world(result.width, result.height);
    if (!world.ready) return result;
    GpuFiltersImageTexture texture(world.gl(), kGpuFiltersImageW, kGpuFiltersImageH, image);
    const Zunder::SRECT screen{0, result.width, 0, result.height};
    if (!world.context->beginRenderCleared(world.screen.get(), &screen, 1, 0)) return result;
    // Target rows run upward: the source's top row sits originY rows below the top.
    const float positionX = float(result.originX);
    const float positionY = float(result.height - result.originY - kGpuFiltersImageH);
    const Zunder::SRECT source{0, kGpuFiltersImageW, 0, kGpuFiltersImageH};
    result.gpuDrawn = world.context->drawFilteredSurface(&texture, source, &chain, positionX, positionY, 1.0f,
                                                         1.0f, transform);
    world.context->endRender(world.screen.get());
    result.gpu = world.read();
    return result;
}

bool gpuFiltersMesaReady() {
    gputest::MesaLayerWorld world(8, 8);
    return world.ready;
}

ShadowFamilyRecord gpuFiltersShadowRecord(int32_t quality) {
    ShadowFamilyRecord r;
    r.color = 0xFF2050A0;
    r.color2 = 0xFF000000;
    r.blurX = 6;
    r.blurY = 5;
    r.quality = quality;
    r.strength = 256;
    // An offset of whole pixels (4, 3): the GPU rounds offsets to pixels, the software
    // samples between them.
    r.angle = 0.643501109;
    r.distance = 5;
    return r;
}

}  // namespace

TEST(GpuFiltersOnMesa, PassPlansFollowRadiusAndQuality) {
    gputest::MesaLayerWorld world(8, 8);
    if (!world.ready) GTEST_SKIP() << "no Mesa GLES context";
    const FilterRect source{0, 0, 64, 48};
    struct Case {
        double blurX, blurY;
        int32_t quality;
        int32_t passes;
        uint32_t tapsX, tapsY;
        int32_t halvingsX, halvingsY;
    };
    for (const Case& c : {Case{4, 4, 1, 4, 3, 3, 0, 0},       // radius 2: no halving, three taps
                          Case{4, 4, 0, 1, 0, 0, 0, 0},       // quality 0: one copy pass
                          Case{20, 6, 1, 6, 5, 5, 2, 0},      // radius 10 by 3: x halved twice
                          Case{2, 2, 1, 4, 0, 0, 0, 0},       // radius 1: no taps, the blur passes copy
                          Case{10, 10, 3, 6, 5, 5, 2, 2}}) {  // radius 13.5 at quality 3, a quarter left
        BlurFilter filter;
        filter.blurX = c.blurX;
        filter.blurY = c.blurY;
        filter.quality = c.quality;
        GLBlurFilterShader shader(world.context.get(), filter);
        EXPECT_EQ(shader.passCount(source, source), c.passes)
            << c.blurX << " x " << c.blurY << " q" << c.quality;
        EXPECT_EQ(shader.blur.tapsX, c.tapsX) << c.blurX;
        EXPECT_EQ(shader.blur.tapsY, c.tapsY) << c.blurY;
        EXPECT_EQ(shader.blur.downsampleX, c.halvingsX) << c.blurX;
        EXPECT_EQ(shader.blur.downsampleY, c.halvingsY) << c.blurY;
    }

    struct KernelCase {
        int32_t columns, rows;
        int32_t passes;
    };
    for (const KernelCase& c :
         {KernelCase{5, 5, 2}, KernelCase{6, 6, 2}, KernelCase{0, 0, 1}, KernelCase{3, 1, 2}}) {
        ConvolutionFilter filter;
        filter.setMatrixSize(c.columns, c.rows);
        GLConvolutionFilterShader shader(world.context.get(), filter);
        EXPECT_EQ(shader.passCount(source, source), c.passes) << c.columns << " x " << c.rows;
    }

    ColorMatrixFilter matrix;
    EXPECT_EQ(GLColorMatrixFilterShader(world.context.get(), matrix).passCount(source, source), 1);

    // The shadow family: five passes past the halvings; none for an empty source.
    DropShadowFilter shadow(gpuFiltersShadowRecord(1));
    GLShadowFilterShader shadowShader(world.context.get(), shadow, BitmapFilter::kDropShadow, nullptr);
    EXPECT_EQ(shadowShader.passCount(source, source), 5);
    EXPECT_EQ(shadowShader.passCount(FilterRect{0, 0, 0, 10}, source), 0);
}

TEST(GpuFiltersOnMesa, BlurWeightsAreBoxAtQualityOneAndGaussianOtherwise) {
    float weights[9];
    // Radius 2 at quality 1: u = 1.5, so w1 = 1 and w2 = 0.5, normalised by 1 + 2 * 1.5.
    blurWeights(3, 2.0f, 1.0f, 1, weights);
    EXPECT_FLOAT_EQ(weights[0], 0.25f);
    EXPECT_FLOAT_EQ(weights[1], 0.25f);
    EXPECT_FLOAT_EQ(weights[2], 0.125f);
    blurWeights(5, 3.0f, 1.0f, 2, weights);
    float total = weights[0];
    for (int i = 1; i < 5; ++i) {
        total += 2 * weights[i];
        EXPECT_LT(weights[i], weights[i - 1]) << i;
    }
    EXPECT_NEAR(total, 1.0f, 1e-6f);
}

TEST(GpuFiltersOnMesa, EachTypeMatchesTheSoftwareFilter) {
    if (!gpuFiltersMesaReady()) GTEST_SKIP() << "no Mesa GLES context";
    struct Made {
        std::string name;
        std::unique_ptr<BitmapFilter> filter;
    };
    std::vector<Made> filters;
    for (int32_t quality : {1, 2, 3}) {
        const std::string q = " q" + std::to_string(quality);
        auto blur = std::make_unique<BlurFilter>();
        blur->blurX = 6;
        blur->blurY = 4;
        blur->quality = quality;
        filters.push_back({"blur" + q, std::move(blur)});
        filters.push_back(
            {"drop shadow" + q, std::make_unique<DropShadowFilter>(gpuFiltersShadowRecord(quality))});
        ShadowFamilyRecord glow = gpuFiltersShadowRecord(quality);
        glow.distance = 0;
        filters.push_back({"glow" + q, std::make_unique<GlowFilter>(glow)});
        glow.inner = 1;
        filters.push_back({"inner glow" + q, std::make_unique<GlowFilter>(glow)});
        ShadowFamilyRecord bevel = gpuFiltersShadowRecord(quality);
        bevel.bevel = 1;
        bevel.color = 0xFFFFFFFF;
        filters.push_back({"bevel" + q, std::make_unique<BevelFilter>(bevel)});
        for (bool bevelForm : {false, true}) {
            auto gradient = std::make_unique<GradientFilter>(bevelForm);
            gradient->record = gpuFiltersShadowRecord(quality);
            gradient->record.bevel = bevelForm ? 1 : 0;
            gradient->count = 3;
            // The bevel's middle entry is transparent, as where the mask is flat no
            // colour belongs.
            const uint32_t colors[3] = {bevelForm ? 0xFFFFFFFF : 0x00FF0000,
                                        bevelForm ? 0x00000000 : 0x80FFFF00, 0xFF0000FF};
            const uint8_t ratios[3] = {0, 128, 255};
            for (int i = 0; i < 3; ++i) {
                gradient->colors[i] = colors[i];
                gradient->ratios[i] = ratios[i];
            }
            gradient->buildRamp();
            filters.push_back({(bevelForm ? "gradient bevel" : "gradient glow") + q, std::move(gradient)});
        }
    }
    auto matrix = std::make_unique<ColorMatrixFilter>();
    // The red row adds to more than one and alpha grows by 1.4: both leave 0..1.
    const float m[20] = {0.9f, 0.5f, 0.2f, 0, 40, 0.1f, 0.8f, 0.1f, 0,    -5,
                         0.2f, 0.2f, 0.6f, 0, 0,  0,    0,    0,    1.4f, 0};
    std::memcpy(matrix->matrix, m, sizeof m);
    matrix->prepare();
    filters.push_back({"colour matrix", std::move(matrix)});
    for (bool clamp : {true, false}) {
        auto convolution = std::make_unique<ConvolutionFilter>();
        convolution->setMatrixSize(3, 3);
        convolution->matrix = {0, 1, 0, 1, 4, 1, 0, 2, 0};
        convolution->divisor = 8;
        convolution->bias = clamp ? 0 : 12;
        convolution->clamp = clamp ? 1 : 0;
        convolution->preserveAlpha = clamp ? 1 : 0;
        convolution->color = 0x40204060;
        filters.push_back({clamp ? "convolution" : "convolution with edge colour", std::move(convolution)});
    }

    GpuFiltersSurfaceHost mapHost;
    for (uint32_t mode : {DisplacementMapFilter::kWrap, DisplacementMapFilter::kClamp,
                          DisplacementMapFilter::kIgnore, DisplacementMapFilter::kColor}) {
        auto displacement = std::make_unique<DisplacementMapFilter>();
        // A smooth map smaller than the source, placed inside it: past it the image
        // stays undisplaced.
        auto map = std::make_shared<BitmapDataCore>(mapHost, 30, 24, true, 0);
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 30; ++x) {
                const uint32_t red = uint32_t(128 + std::lround(90 * std::sin(x * 0.21)));
                const uint32_t green = uint32_t(128 + std::lround(70 * std::cos(y * 0.26)));
                map->setPixel32(x, y, 0xFF000000u | red << 16 | green << 8);
            }
        displacement->map = map;
        displacement->mapPointX = 3;
        displacement->mapPointY = 2;
        displacement->componentX = 1;
        displacement->componentY = 2;
        displacement->scaleX = 8;
        displacement->scaleY = 6;
        displacement->mode = mode;
        displacement->color = 0x80406080;
        filters.push_back(
            {std::string("displacement ") + DisplacementMapFilter::modeName(mode), std::move(displacement)});
    }

    uint32_t seed = 11;
    for (const Made& made : filters) {
        const GpuFiltersComparison c = gpuFiltersCompare(*made.filter, seed++);
        ASSERT_FALSE(c.software.empty()) << made.name;
        ASSERT_TRUE(c.gpuDrawn) << made.name;
        EXPECT_GE(gpuFiltersPsnr(c.software, c.gpu), 40.0) << made.name;
    }
}

TEST(GpuFiltersOnMesa, ChainsThatCannotRunDrawNothing) {
    gputest::MesaLayerWorld world(48, 40);
    if (!world.ready) GTEST_SKIP() << "no Mesa GLES context";
    const std::vector<uint32_t> image = gpuFiltersSeededImage(kGpuFiltersImageW, kGpuFiltersImageH, 3);
    GpuFiltersImageTexture texture(world.gl(), kGpuFiltersImageW, kGpuFiltersImageH, image);
    const Zunder::SRECT whole{0, kGpuFiltersImageW, 0, kGpuFiltersImageH};
    const Zunder::SRECT screen{0, 48, 0, 40};
    constexpr uint32_t kBackdrop = 0xFF336699;
    const std::vector<uint32_t> untouched(size_t(48) * 40, kBackdrop);

    // A blur, then the shader filter, which has no GPU form: the chain fails before it
    // draws, and the surface path draws the object unfiltered.
    FilterList list;
    auto* blur = new BlurFilter;
    list.append(blur);
    auto* shader = new ShaderFilter;
    using namespace render::testing;
    shader->setProgram(
        nullptr, std::make_shared<ShaderProgram>(withHeader(
                     {op(kShaderCoordinateX, 0, 0, 0, 0, 0, 1), op(kShaderCoordinateY, 1, 0, 0, 0, 0, 1),
                      op(kShaderSample, 2, 0, 1, 0, 15, 1), op(kShaderWriteOutput, 2, 0, 0, 0, 15),
                      op(kShaderEndOfPass)},
                     6)));
    list.append(shader);
    ASSERT_TRUE(world.context->beginRenderCleared(world.screen.get(), &screen, 1, kBackdrop));
    EXPECT_FALSE(world.context->drawFilteredSurface(&texture, whole, list.head, 4, 4, 1, 1, nullptr));
    EXPECT_EQ(world.context->createFilter(*list.tail), nullptr);
    // A pass whose program does not link ends the chain; the passes before it stayed
    // offscreen.
    GpuFiltersBrokenShader broken(world.context.get());
    FilterRect out{4, 4, 4 + kGpuFiltersImageW, 4 + kGpuFiltersImageH};
    EXPECT_FALSE(
        broken.apply(&texture, FilterRect{0, 0, kGpuFiltersImageW, kGpuFiltersImageH}, out, true, nullptr));
    world.context->endRender(world.screen.get());
    EXPECT_EQ(world.read(), untouched);

    // Nothing of the failed program was cached.
    ShaderKey key;
    key.kindWord = 0x1ff | 1u << 16;
    key.owner = world.context.get();
    EXPECT_EQ(world.context->programCache.findProgram(key), nullptr);
}

TEST(GpuFiltersOnMesa, OversizeTargetsAreRefusedBeforeAllocation) {
    gputest::MesaLayerWorld world(16, 16);
    if (!world.ready) GTEST_SKIP() << "no Mesa GLES context";
    const int32_t largest = world.display->getGLContext()->maxSurfaceSize;
    ASSERT_GT(largest, 64);
    const Zunder::SRECT screen{0, 16, 0, 16};
    BlurFilter blur;  // 4 x 4 at quality 1: the first pass adds a 16-pixel border
    struct Case {
        int32_t side;
        const char* what;
    };
    for (const Case& c :
         {Case{largest - 8, "the bordered first pass"}, Case{largest + 1, "the source itself"}}) {
        GpuFiltersClaimedTexture claimed(c.side);
        const Zunder::SRECT rect{0, c.side, 0, 8};
        ASSERT_TRUE(world.context->beginRenderCleared(world.screen.get(), &screen, 1, 0));
        EXPECT_FALSE(world.context->drawFilteredSurface(&claimed, rect, &blur, 0, 0, 1, 1, nullptr))
            << c.what;
        world.context->endRender(world.screen.get());
        for (const std::unique_ptr<GLLayerSurface>& target : world.context->filterTargets) {
            if (!target) continue;
            EXPECT_EQ(target->renderTarget.textureCount, 0) << c.what;
            EXPECT_EQ(target->renderTarget.framebufferCount, 0) << c.what;
        }
    }
}

TEST(GpuFilters, OutOfMemoryRunsTheHandlerOnceAndFailsTheChain) {
    gputest::FakeCanvasTextureWorld world(kGPURender);
    world.enterGPUMode();
    GLDrawContext& context = *world.display->drawContext;
    context.initialize();
    GLLayerSurface screen(world.display.get(), 0);
    screen.renderTarget.setOffscreenSize(32, 32);
    GpuFiltersClaimedTexture source(16);
    const Zunder::SRECT whole{0, 32, 0, 32};
    const Zunder::SRECT rect{0, 16, 0, 8};
    BlurFilter blur;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(context.beginRender(&screen, &whole, false));
        const size_t start = world.driver.calls.size();
        world.driver.pendingErrors = {GL_OUT_OF_MEMORY};
        EXPECT_FALSE(context.drawFilteredSurface(&source, rect, &blur, 0, 0, 1, 1, nullptr)) << attempt;
        EXPECT_EQ(world.callsSince(start, "glDrawArrays"), 0u) << "nothing drawn, attempt " << attempt;
        context.endRender(&screen);
        EXPECT_EQ(world.view.outOfMemoryRuns, 1) << "the handler runs once";
    }
}

// The source image where a comparison put it on a transparent screen: what a filter
// that keeps the image draws.
std::vector<uint32_t> gpuFiltersPlacedImage(const GpuFiltersComparison& c, uint32_t seed) {
    const int32_t width = c.width, height = c.height;
    const std::vector<uint32_t> image = gpuFiltersSeededImage(kGpuFiltersImageW, kGpuFiltersImageH, seed);
    std::vector<uint32_t> placed(size_t(width) * height, 0);
    for (int32_t y = 0; y < kGpuFiltersImageH; ++y)
        for (int32_t x = 0; x < kGpuFiltersImageW; ++x)
            placed[size_t(y + c.originY) * width + x + c.originX] = image[size_t(y) * kGpuFiltersImageW + x];
    return placed;
}

TEST(GpuFiltersOnMesa, FiltersThatKeepTheImageDrawItUnchanged) {
    if (!gpuFiltersMesaReady()) GTEST_SKIP() << "no Mesa GLES context";
    // A 6 x 6 kernel has more entries than a pass takes: only the premultiply round trip.
    ConvolutionFilter wide;
    wide.setMatrixSize(6, 6);
    for (float& entry : wide.matrix) entry = 1;
    // Neither component displaces: a copy.
    DisplacementMapFilter still;
    GpuFiltersSurfaceHost host;
    still.map = std::make_shared<BitmapDataCore>(host, 8, 8, false, 0xFF808080);
    still.componentX = 0;
    still.componentY = 16;
    for (const BitmapFilter* filter : std::initializer_list<const BitmapFilter*>{&wide, &still}) {
        const GpuFiltersComparison c = gpuFiltersCompare(*filter, 21);
        ASSERT_TRUE(c.gpuDrawn) << filter->getFilterType();
        EXPECT_GE(gpuFiltersPsnr(c.gpu, gpuFiltersPlacedImage(c, 21)), 45.0) << filter->getFilterType();
    }
}

TEST(GpuFiltersOnMesa, AColourMatrixOffsetOf256AddsExactlyOne) {
    if (!gpuFiltersMesaReady()) GTEST_SKIP() << "no Mesa GLES context";
    ColorMatrixFilter matrix;
    matrix.matrix[0] = 0;
    matrix.matrix[4] = 256;  // red: 0 x R + 256
    matrix.prepare();
    const GpuFiltersComparison c = gpuFiltersCompare(matrix, 5);
    ASSERT_TRUE(c.gpuDrawn);
    const std::vector<uint32_t> placed = gpuFiltersPlacedImage(c, 5);
    for (size_t i = 0; i < placed.size(); ++i) {
        const uint32_t alpha = placed[i] >> 24;
        if (alpha != 255) continue;  // premultiplied red is then the alpha
        EXPECT_EQ((c.gpu[i] >> 16) & 0xFF, 255u) << i;
        EXPECT_EQ(c.gpu[i] & 0xFF00FFFFu, placed[i] & 0xFF00FFFFu) << i;
    }
}

TEST(GpuFiltersOnMesa, TheLastPassAppliesTheColourTransform) {
    if (!gpuFiltersMesaReady()) GTEST_SKIP() << "no Mesa GLES context";
    ColorMatrixFilter identity;
    identity.prepare();
    Zunder::ColorTransform alphaOnly, full;
    alphaOnly.setIdentity();
    alphaOnly.pairs[Zunder::ColorTransform::kAlpha].multiplier = 128;
    alphaOnly.updateFlags();
    full.setIdentity();
    full.pairs[Zunder::ColorTransform::kRed].multiplier = 100;
    full.pairs[Zunder::ColorTransform::kBlue].offset = 60;
    full.pairs[Zunder::ColorTransform::kAlpha].multiplier = 200;
    full.updateFlags();
    for (const Zunder::ColorTransform* transform : {&alphaOnly, &full}) {
        const GpuFiltersComparison c = gpuFiltersCompare(identity, 9, transform);
        ASSERT_TRUE(c.gpuDrawn);
        std::vector<uint32_t> expected = gpuFiltersPlacedImage(c, 9);
        for (uint32_t& p : expected) {
            if (!p) continue;
            const uint32_t moved = applyColorTransform(*transform, Zunder::unpremultiplyARGB(p));
            p = Zunder::scaleColorARGB(moved | 0xFF000000u, moved >> 24);
        }
        EXPECT_GE(gpuFiltersPsnr(c.gpu, expected), 40.0) << (transform == &alphaOnly ? "alpha only" : "full");
    }
}

TEST(GpuFiltersOnMesa, AChainMatchesTheSoftwareFiltersRunInTurn) {
    if (!gpuFiltersMesaReady()) GTEST_SKIP() << "no Mesa GLES context";
    // A blur, a drop shadow of the blurred image, then a colour matrix: each GPU filter
    // but the last leaves its result in a scratch target for the next one.
    FilterList list;
    auto* blur = new BlurFilter;
    blur->blurX = 5;
    blur->blurY = 3;
    blur->quality = 2;
    list.append(blur);
    list.append(new DropShadowFilter(gpuFiltersShadowRecord(1)));
    auto* matrix = new ColorMatrixFilter;
    matrix->matrix[0] = 0.6f;
    matrix->matrix[2] = 0.4f;
    matrix->prepare();
    list.append(matrix);
    const GpuFiltersComparison c = gpuFiltersCompare(*list.head, 31);
    ASSERT_FALSE(c.software.empty());
    ASSERT_TRUE(c.gpuDrawn);
    EXPECT_GE(gpuFiltersPsnr(c.software, c.gpu), 40.0);
}

// Frames of one filtered surface: the pass programs are linked by the first frame and
// found in the program cache by every later one; the displacement map is sent to GL
// once and again only after its pixels change, and the frame then shows the new map.
// A map that goes takes its texture with it.
TEST(GpuFiltersOnMesa, LaterFramesReuseTheProgramsAndTheMapTexture) {
    constexpr int32_t kSize = 64;
    gputest::MesaLayerWorld world(kSize, kSize);
    if (!world.ready) GTEST_SKIP() << "no Mesa GLES context";
    const std::vector<uint32_t> image = gpuFiltersSeededImage(kGpuFiltersImageW, kGpuFiltersImageH, 41);
    GpuFiltersImageTexture texture(world.gl(), kGpuFiltersImageW, kGpuFiltersImageH, image);
    GpuFiltersSurfaceHost host;
    auto map = std::make_shared<BitmapDataCore>(host, 24, 20, false, 0xFF808080);
    FilterList list;
    auto* blur = new BlurFilter;
    blur->blurX = blur->blurY = 4;
    blur->quality = 2;
    list.append(blur);
    auto* displacement = new DisplacementMapFilter;
    displacement->map = map;
    displacement->componentX = 1;
    displacement->componentY = 2;
    displacement->scaleX = displacement->scaleY = 10;
    displacement->mode = DisplacementMapFilter::kClamp;
    list.append(displacement);
    render::GLDrawContext& context = *world.context;
    auto frame = [&] {
        const Zunder::SRECT screen{0, kSize, 0, kSize};
        EXPECT_TRUE(context.beginRenderCleared(world.screen.get(), &screen, 1, 0xFFFFFFFF));
        const Zunder::SRECT source{0, kGpuFiltersImageW, 0, kGpuFiltersImageH};
        EXPECT_TRUE(context.drawFilteredSurface(&texture, source, list.head, 8, 8, 1.0f, 1.0f, nullptr));
        context.endRender(world.screen.get());
        return world.read();
    };

    const std::vector<uint32_t> first = frame();
    const size_t programs = context.programCache.size();
    EXPECT_GE(programs, 5u) << "the blur's passes and the displacement pass";
    EXPECT_EQ(context.displacementMaps.uploads(), 1u);
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(context.programCache.size(), programs) << "no pass program is built again";
    EXPECT_EQ(context.displacementMaps.uploads(), 1u) << "an unchanged map is not sent again";

    // A map that moves every pixel by the most it can.
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 24; ++x) map->setPixel32(x, y, 0xFFFFFF00);
    const std::vector<uint32_t> moved = frame();
    EXPECT_EQ(context.displacementMaps.uploads(), 2u);
    EXPECT_NE(moved, first) << "the frame follows the changed map";
    EXPECT_EQ(context.programCache.size(), programs);

    // The filter takes another map and the first one goes.
    displacement->map = std::make_shared<BitmapDataCore>(host, 24, 20, false, 0xFF808080);
    map.reset();
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(context.displacementMaps.uploads(), 3u);
    EXPECT_EQ(context.displacementMaps.size(), 1u) << "the gone map's texture is deleted";
}
