#include "api/display3D/Stage3DCallSpan.h"

#include <array>
#include <utility>

#include "devtools/PlayerTelemetry.h"
#include "devtools/telemetry/TelemetryObject.h"
#include "devtools/telemetry/TelemetryWriter.h"
#include "player/core/CorePlayer.h"

namespace Quenvar {

namespace {

using Call = Stage3DCallSpan::Call;

enum class Kind : uint8_t { Int, Uint, Bool, Double, Id };

struct CallMetric {
    const char* span;
    const char* metric;
    std::array<const char*, Stage3DCallSpan::kMostParameters> names;
    std::array<Kind, Stage3DCallSpan::kMostParameters> kinds;
    uint32_t count;
};

constexpr Kind I = Kind::Int, U = Kind::Uint, B = Kind::Bool, D = Kind::Double, Id = Kind::Id;

// In the order of `Call`.
constexpr CallMetric kMetrics[Stage3DCallSpan::kCallCount] = {
    {".3d.as.Context3D.configureBackBuffer",
     "Context3D_configureBackBuffer",
     {"width", "height", "antialias", "depthstencil"},
     {I, I, I, B},
     4},
    {".3d.as.Context3D.clear",
     "Context3D_clear",
     {"red", "green", "blue", "alpha", "depth", "stencil", "mask"},
     {D, D, D, D, D, U, U},
     7},
    {".3d.as.Context3D.drawTriangles",
     "Context3D_drawTriangles",
     {"indexBufferId", "firstIndex", "numTriangles"},
     {Id, I, I},
     3},
    {".3d.as.Context3D.drawTrianglesInstanced",
     "Context3D_drawTrianglesInstanced",
     {"indexBufferId", "numInstances", "firstIndex", "numTriangles"},
     {Id, I, I, I},
     4},
    {".3d.as.Context3D.present", "Context3D_present", {}, {}, 0},
    {".3d.as.Context3D.setVertexBufferAt",
     "Context3D_setVertexBufferAt",
     {"index", "vertexBufferId", "bufferOffset", "format"},
     {I, Id, I, I},
     4},
    {".3d.as.Context3D.setProgram", "Context3D_setProgram", {"programId"}, {Id}, 1},
    {".3d.as.Context3D.setProgramConstantsDouble",
     "Context3D_setProgramConstantsDouble",
     {"programType", "firstRegister", "data", "numRegisters"},
     {I, U, U, U},
     4},
    {".3d.as.Context3D.setProgramConstants",
     "Context3D_setProgramConstants",
     {"programType", "firstRegister", "data", "numRegisters"},
     {I, U, U, U},
     4},
    {".3d.as.Context3D.createIndexBuffer", "Context3D_createIndexBuffer", {"count", "resultId"}, {I, Id}, 2},
    {".3d.as.Context3D.createVertexBuffer",
     "Context3D_createVertexBuffer",
     {"count", "dwordsPerVertex", "resultId"},
     {I, I, Id},
     3},
    {".3d.as.Context3D.createVertexBufferForInstances",
     "Context3D_createVertexBufferForInstances",
     {"count", "dwordsPerVertex", "instancesPerElement", "resultId"},
     {I, I, I, Id},
     4},
    {".3d.as.Context3D.createProgram", "Context3D_createProgram", {"resultId"}, {Id}, 1},
    {".3d.as.Context3D.createRectangleTexture",
     "Context3D_createRectangleTexture",
     {"width", "height", "format", "optimizeForRenderToTexture", "resultId"},
     {I, I, I, B, Id},
     5},
    {".3d.as.Context3D.createTexture",
     "Context3D_createTexture",
     {"width", "height", "format", "optimizeForRenderToTexture", "streamingLevels", "resultId"},
     {I, I, I, B, U, Id},
     6},
    {".3d.as.Context3D.createCubeTexture",
     "Context3D_createCubeTexture",
     {"size", "format", "optimizeForRenderToTexture", "streamingLevels", "resultId"},
     {I, I, B, U, Id},
     5},
    {".3d.as.Context3D.setStencilActions",
     "Context3D_setStencilActions",
     {"triangleFace", "compareMode", "actionOnBothPass", "actionOnDepthFail", "actionOnDepthPassStencilFail"},
     {U, U, U, U, U},
     5},
    {".3d.as.Context3D.setStencilReferenceValue",
     "Context3D_setStencilReferenceValue",
     {"referenceValue", "readMask", "writeMask"},
     {U, U, U},
     3},
    {".3d.as.Context3D.setDepthTest", "Context3D_setDepthTest", {"depthMask", "passCompareMode"}, {B, I}, 2},
    {".3d.as.Context3D.setScissorRectangle",
     "Context3D_setScissorRectangle",
     {"x", "y", "w", "h"},
     {I, I, I, I},
     4},
    {".3d.as.Context3D.setTextureAt", "Context3D_setTextureAt", {"sampler", "textureId"}, {I, Id}, 2},
    {".3d.as.Context3D.setSamplerStateAt",
     "Context3D_setSamplerStateAt",
     {"sampler", "wrapi", "filteri", "mipfilteri"},
     {I, I, I, I},
     4},
    {".3d.as.Context3D.setCulling", "Context3D_setCulling", {"triangleFaceToCull"}, {U}, 1},
    {".3d.as.Context3D.setRenderToTexture",
     "Context3D_setRenderToTexture",
     {"textureId", "enableDepthAndStencil", "surfaceSelector", "antiAlias", "coloroutputindex"},
     {Id, B, U, U, U},
     5},
    {".3d.as.Context3D.setBlendFactors",
     "Context3D_setBlendFactors",
     {"sourceFactor", "destFactor"},
     {I, I},
     2},
    {".3d.as.Context3D.setColorMask",
     "Context3D_setColorMask",
     {"red", "green", "blue", "alpha"},
     {B, B, B, B},
     4},
    {".3d.as.Context3D.drawToBitmapData", "Context3D_drawToBitmapData", {}, {}, 0},
    {".3d.as.Stage3D.requestContext3D", "Stage3D_requestContext3D", {"mode", "profile"}, {U, U}, 2},
};

template <size_t... Index>
auto describedCalls(std::index_sequence<Index...>) {
    return std::array<coreplayer::TelemetryStaticTraits, sizeof...(Index)>{coreplayer::TelemetryStaticTraits(
        kMetrics[Index].metric, kMetrics[Index].names.data(), kMetrics[Index].count)...};
}

const coreplayer::TelemetryStaticTraits& traitsOf(Call call) {
    static const auto traits = describedCalls(std::make_index_sequence<Stage3DCallSpan::kCallCount>());
    return traits[uint32_t(call)];
}

// A call's values as the object its metric describes, written in the parameters' order.
class CallRecord final : public coreplayer::TelemetryObject {
public:
    CallRecord(Call call, std::initializer_list<Stage3DCallSpan::Value> given) : m_call(call) {
        uint32_t i = 0;
        for (const Stage3DCallSpan::Value& value : given)
            if (i < Stage3DCallSpan::kMostParameters) m_values[i++] = value;
    }
    const coreplayer::TelemetryTraits* traits() const override { return &traitsOf(m_call); }
    void writeSealedMembers(coreplayer::TelemetryWriter& writer) const override {
        const CallMetric& metric = kMetrics[uint32_t(m_call)];
        for (uint32_t i = 0; i < metric.count; ++i) {
            const Stage3DCallSpan::Value& value = m_values[i];
            switch (metric.kinds[i]) {
                case Kind::Int:
                    writer.writeInt(int32_t(int64_t(value.number)));
                    break;
                case Kind::Uint:
                    writer.writeUint(uint32_t(uint64_t(value.number)));
                    break;
                case Kind::Bool:
                    writer.writeBool(value.number != 0);
                    break;
                case Kind::Double:
                    writer.writeDouble(value.number);
                    break;
                case Kind::Id:
                    writer.writeUint64(value.identity);
                    break;
            }
        }
    }

private:
    Call m_call;
    std::array<Stage3DCallSpan::Value, Stage3DCallSpan::kMostParameters> m_values{
        Stage3DCallSpan::Value(0), Stage3DCallSpan::Value(0), Stage3DCallSpan::Value(0),
        Stage3DCallSpan::Value(0), Stage3DCallSpan::Value(0), Stage3DCallSpan::Value(0),
        Stage3DCallSpan::Value(0)};
};

}  // namespace

Stage3DCallSpan::Stage3DCallSpan(coreplayer::CorePlayer* player) {
    coreplayer::PlayerTelemetry* telemetry = player ? player->telemetry : nullptr;
    if (!telemetry || !telemetry->records3D()) return;
    m_telemetry = telemetry;
    m_start = telemetry->regionStartTime();
}

void Stage3DCallSpan::send(Call call, std::initializer_list<Value> values) {
    if (!m_telemetry || !m_telemetry->records3D()) return;
    CallRecord record(call, values);
    m_telemetry->send3DCallSpan(spanName(call), m_start, record);
}

const char* Stage3DCallSpan::spanName(Call call) {
    return kMetrics[uint32_t(call)].span;
}

const char* Stage3DCallSpan::metricName(Call call) {
    return kMetrics[uint32_t(call)].metric;
}

}  // namespace Quenvar
