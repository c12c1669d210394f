/*
 * Turns Stage3D calls into telemetry records while a player's telemetry records 3D. A static table
 * holds, for each call, a span name, a metric name and the names and types of its parameters;
 * CallRecord writes the caller's values by those types. `send` reports a call with the start time
 * taken at construction, `sendMetric` reports values alone, and `sendTextureUpload` adjusts the
 * source's size before passing it to sendMetric. Rows are found by index and values by position,
 * so the table, the Call enum and the callers' lists must keep the same order.
 */
#include "api/display3D/Stage3DCallSpan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "base/memory/GC.h"
#include "devtools/PlayerTelemetry.h"
#include "devtools/telemetry/TelemetryObject.h"
#include "devtools/telemetry/TelemetryValue.h"
#include "devtools/telemetry/TelemetryWriter.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "stage3d/core/Context3DTypes.h"

namespace Quenvar {

namespace {

using Call = Stage3DCallSpan::Call;

// Selects which field of a Value is read and how it is written: Int, Uint, Bool and Double read
// `number`, Id reads `identity` and Bytes reads `bytes`.
enum class Kind : uint8_t { Int, Uint, Bool, Double, Id, Bytes };

// One row of the table. `names` and `kinds` run in parallel, and only their first `count` entries
// count. Unused kinds are zero, which equals Int, so a `count` that is too high would write extra
// integers. The row for clear has seven names, five D and two U, and a count of 7.
struct CallMetric {
    const char* span;
    const char* metric;
    std::array<const char*, Stage3DCallSpan::kMostParameters> names;
    std::array<Kind, Stage3DCallSpan::kMostParameters> kinds;
    uint32_t count;
};

// Short forms for the table's type lists: {Id, B} is an identity followed by a boolean.
constexpr Kind I = Kind::Int, U = Kind::Uint, B = Kind::Bool, D = Kind::Double, Id = Kind::Id,
               Bytes = Kind::Bytes;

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
    {".3d.as.IndexBuffer.upload32",
     "IndexBuffer3D_upload32",
     {"indexBufferId", "source", "offset", "count"},
     {Id, Bytes, I, I},
     4},
    {".3d.as.IndexBuffer.upload16",
     "IndexBuffer3D_upload16",
     {"indexBufferId", "source", "offset", "count"},
     {Id, Bytes, U, U},
     4},
    {".3d.as.IndexBuffer.dispose", "IndexBuffer3D_dispose", {"indexBufferId", "disposedByGC"}, {Id, B}, 2},
    {".3d.as.VertexBuffer.uploadDouble",
     "VertexBuffer3D_uploadDouble",
     {"vertexBufferId", "source", "startVertex", "countVertices"},
     {Id, Bytes, I, I},
     4},
    {".3d.as.VertexBuffer.upload",
     "VertexBuffer3D_upload",
     {"vertexBufferId", "src", "bytesPerVertex", "startVertex", "numVertices"},
     {Id, Bytes, U, U, U},
     5},
    {".3d.as.VertexBuffer.dispose", "VertexBuffer3D_dispose", {"vertexBufferId", "disposedByGC"}, {Id, B}, 2},
    {".3d.as.Program3D.upload",
     "Program3D_upload",
     {"programId", "vertexProgram", "fragmentProgram"},
     {Id, Bytes, Bytes},
     3},
    {".3d.as.Program3D.dispose", "Program3D_dispose", {"programId", "disposedByGC"}, {Id, B}, 2},
    {".3d.as.Texture.Upload",
     "Texture3D_upload",
     {"textureId", "srcdata", "srcbytesperline", "srcformat", "srccompressedformat", "srcw", "srch",
      "inverted", "miplevel"},
     {Id, Bytes, I, I, I, I, I, B, U},
     9},
    {".3d.as.Texture.dispose", "Texture3D_dispose", {"textureId", "disposedByGC"}, {Id, B}, 2},
    {".3d.as.CubeTexture.Upload",
     "CubeTexture3D_upload",
     {"textureId", "srcdata", "srcbytesperline", "srcformat", "srccompressedformat", "srcw", "srch",
      "inverted", "miplevel", "side"},
     {Id, Bytes, I, I, I, I, I, B, U, U},
     10},
    {".3d.as.CubeTexture.dispose", "CubeTexture3D_dispose", {"textureId", "disposedByGC"}, {Id, B}, 2},
    {".3d.as.RectangleTexture.Upload",
     "RectangleTexture3D_upload",
     {"textureId", "srcdata", "srcbytesperline", "srcformat", "srcw", "srch", "inverted"},
     {Id, Bytes, I, I, I, I, B},
     7},
    {".3d.as.RectangleTexture.dispose",
     "RectangleTexture3D_dispose",
     {"textureId", "disposedByGC"},
     {Id, B},
     2},
    {".3d.as.Texture.beginFullUpload", "Texture3D_beginFullUpload", {"textureId"}, {Id}, 1},
    {".3d.as.Texture.endFullUpload", "Texture3D_endFullUpload", {"textureId"}, {Id}, 1},
    {".3d.as.CubeTexture.beginFullUpload", "CubeTexture3D_beginFullUpload", {"textureId"}, {Id}, 1},
    {".3d.as.CubeTexture.endFullUpload", "CubeTexture3D_endFullUpload", {"textureId"}, {Id}, 1},
};

// Expands to one traits object per row, so element i describes row i. Each is given a pointer to
// its row's names, which stays valid because the table has static storage.
template <size_t... Index>
auto describedCalls(std::index_sequence<Index...>) {
    return std::array<coreplayer::TelemetryStaticTraits, sizeof...(Index)>{coreplayer::TelemetryStaticTraits(
        kMetrics[Index].metric, kMetrics[Index].names.data(), kMetrics[Index].count)...};
}

// The array is built on the first call and kept. C++ runs the initialisation of a local static
// once even when threads arrive together. The reference stays valid afterwards, so CallRecord can
// hand out its address.
const coreplayer::TelemetryStaticTraits& traitsOf(Call call) {
    static const auto traits = describedCalls(std::make_index_sequence<Stage3DCallSpan::kCallCount>());
    return traits[uint32_t(call)];
}

// A call's values as the object its metric describes, written in the parameters' order.
class CallRecord final : public coreplayer::TelemetryObject {
public:
    // Values beyond kMostParameters are dropped, and slots without a value keep their initial
    // Value(0).
    CallRecord(Call call, std::initializer_list<Stage3DCallSpan::Value> given) : m_call(call) {
        uint32_t i = 0;
        for (const Stage3DCallSpan::Value& value : given)
            if (i < Stage3DCallSpan::kMostParameters) m_values[i++] = value;
    }
    const coreplayer::TelemetryTraits* traits() const override { return &traitsOf(m_call); }
    // The row's count decides how many values are written, not the number given. sendTextureUpload
    // gives ten; the Texture3D_upload row counts nine, so the last one, the side, is left out
    // there, while the cube texture's row writes it.
    void writeSealedMembers(coreplayer::TelemetryWriter& writer) const override {
        const CallMetric& metric = kMetrics[uint32_t(m_call)];
        for (uint32_t i = 0; i < metric.count; ++i) {
            const Stage3DCallSpan::Value& value = m_values[i];
            switch (metric.kinds[i]) {
                case Kind::Int:
                    // Going through 64 bits keeps the low 32 bits of a number outside the int
                    // range: 4294967295 is written as -1.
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
                case Kind::Bytes: {
                    // The Value holds only a pointer, so the caller's buffer must stay alive until
                    // the record has been written.
                    const coreplayer::TelemetryByteArray block(static_cast<const uint8_t*>(value.bytes.data),
                                                               uint32_t(value.bytes.length));
                    writer.writeByteArray(&block);
                    break;
                }
            }
        }
    }

private:
    Call m_call;
    std::array<Stage3DCallSpan::Value, Stage3DCallSpan::kMostParameters> m_values{
        Stage3DCallSpan::Value(0), Stage3DCallSpan::Value(0), Stage3DCallSpan::Value(0),
        Stage3DCallSpan::Value(0), Stage3DCallSpan::Value(0), Stage3DCallSpan::Value(0),
        Stage3DCallSpan::Value(0), Stage3DCallSpan::Value(0), Stage3DCallSpan::Value(0),
        Stage3DCallSpan::Value(0)};
};

}  // namespace

// Leaves the span inactive without a player, without telemetry or while 3D isn't recorded; a send
// then returns before it builds a record. The start time is read only for an active span.
Stage3DCallSpan::Stage3DCallSpan(coreplayer::CorePlayer* player) {
    coreplayer::PlayerTelemetry* telemetry = player ? player->telemetry : nullptr;
    if (!telemetry || !telemetry->records3D()) return;
    m_telemetry = telemetry;
    m_start = telemetry->regionStartTime();
}

// Recording is asked for again because it may have stopped since the span began. The span runs
// from m_start, so the object must be made before the work it measures.
void Stage3DCallSpan::send(Call call, std::initializer_list<Value> values) {
    if (!m_telemetry || !m_telemetry->records3D()) return;
    CallRecord record(call, values);
    m_telemetry->send3DCallSpan(spanName(call), m_start, record);
}

// Finds the player from the object's address: its collector leads to the VM core, and that core to
// the player. The object must therefore be one the collector allocated. A core that isn't a
// PlayerAvmCore gives a null player and so an inactive span, which a caller can use without
// testing it.
Stage3DCallSpan Stage3DCallSpan::ofObject(const void* object) {
    auto* vm = static_cast<AvmCore*>(Zunder::GC::gcOf(object)->core());
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(vm);
    return Stage3DCallSpan(playerCore ? playerCore->player() : nullptr);
}

// Doesn't use m_start, so a temporary span from ofObject is enough to send a metric.
void Stage3DCallSpan::sendMetric(Call call, std::initializer_list<Value> values) {
    if (!m_telemetry || !m_telemetry->records3D()) return;
    CallRecord record(call, values);
    m_telemetry->send3DMetric(spanName(call), record);
}

// Block formats send a quarter of the source's bytes; a source wider than the level and
// not shorter is cut to the level's rows and width.
void Stage3DCallSpan::sendTextureUpload(Call call, const TextureSource& source) {
    // Tested before the work below, so no rows are copied when nothing is recorded.
    if (!m_telemetry || !m_telemetry->records3D()) return;
    // Negative heights and row sizes count as zero before they turn unsigned, so the length
    // becomes zero and not a wrapped number.
    const uint64_t rows = uint64_t(std::max(source.height, 0));
    int64_t rowBytes = source.rowBytes;
    int32_t width = source.width, height = source.height;
    uint64_t length = uint64_t(std::max<int64_t>(rowBytes, 0)) * rows;
    std::vector<uint8_t> cropped;
    const bool blockFormat =
        source.format == stage3d::kFormatCompressed || source.format == stage3d::kFormatCompressedAlpha;
    if (blockFormat) {
        // 64 rows of 256 bytes make 16384 bytes, of which 4096 are sent; width, height and row
        // size go out unchanged.
        length /= 4;
    } else if (uint32_t(std::max(width, 0)) > source.levelWidth &&
               uint32_t(std::max(height, 0)) >= source.levelHeight && width > 0 && rowBytes > 0) {
        // Take a 300 by 200 source with 1280 bytes a row and a 256 by 128 level. 1280 / 300 gives
        // 4 bytes a pixel, the division dropping the row padding. A kept row is 4 * 256 = 1024
        // bytes and the whole crop 1024 * 128 = 131072. The condition above requires a positive
        // width, so this can't divide by zero.
        const uint64_t pixelBytes = uint64_t(rowBytes) / uint64_t(width);
        const uint64_t keptRow = pixelBytes * source.levelWidth;
        cropped.resize(size_t(keptRow * source.levelHeight));
        for (uint32_t row = 0; row < source.levelHeight; ++row)
            std::memcpy(cropped.data() + row * keptRow, source.data + int64_t(row) * rowBytes,
                        size_t(keptRow));
        // Row size, width and height must now describe the crop, whose rows follow each other
        // without padding.
        rowBytes = int64_t(keptRow);
        width = int32_t(source.levelWidth);
        height = int32_t(source.levelHeight);
        length = cropped.size();
    }
    // An empty `cropped` means the source's own bytes are sent. Otherwise the block points into
    // that vector, which is declared at function level so that it outlives the send.
    const Bytes block{cropped.empty() ? static_cast<const void*>(source.data) : cropped.data(), length};
    sendMetric(call, {source.texture, block, rowBytes, source.format, source.compressedEncoding, width,
                      height, source.bottomUp, source.miplevel, source.side});
}

// The string is a literal from the table, so it stays valid and the caller must not free it.
const char* Stage3DCallSpan::spanName(Call call) {
    return kMetrics[uint32_t(call)].span;
}

const char* Stage3DCallSpan::metricName(Call call) {
    return kMetrics[uint32_t(call)].metric;
}

}  // namespace Quenvar
