#pragma once
// The telemetry span of one Stage3D API call. While the player's telemetry records
// Stage3D calls (an enabled session whose "3D" category started with the detailed
// metrics), a native takes the session's clock at its entry and, at the step where the
// call is done, sends a span named ".3d.as." with the class and the call
// (".3d.as.Context3D.clear"), from that time to now, carrying the call's record: an
// object of the class named by the metric ("Context3D_clear") whose members are the
// call's parameters in a fixed order. Without such telemetry nothing is read or built.
//
// The uploads and disposes of buffers, programs and textures go out as plain metrics
// under the same kind of name (".3d.as.IndexBuffer.upload32"), with no time: `sendMetric`.
// A resource finds the player through the heap it lives in (`ofObject`), which also
// serves a disposal by the collector, when the object's own toplevel may be gone.
//
// Each metric names its parameters and the kind each is written as: int, uint, bool,
// double, the 64-bit identity of a script object (its address) for the parameters
// whose names end in Id, or a block of bytes (copied when written). The descriptions
// are constant and built once.

#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace coreplayer {
class CorePlayer;
class PlayerTelemetry;
}  // namespace coreplayer

namespace Quenvar {

class ScriptObject;

class Stage3DCallSpan {
public:
    enum class Call : uint8_t {
        ConfigureBackBuffer,
        Clear,
        DrawTriangles,
        DrawTrianglesInstanced,
        Present,
        SetVertexBufferAt,
        SetProgram,
        SetProgramConstantsDouble,
        SetProgramConstants,
        CreateIndexBuffer,
        CreateVertexBuffer,
        CreateVertexBufferForInstances,
        CreateProgram,
        CreateRectangleTexture,
        CreateTexture,
        CreateCubeTexture,
        SetStencilActions,
        SetStencilReferenceValue,
        SetDepthTest,
        SetScissorRectangle,
        SetTextureAt,
        SetSamplerStateAt,
        SetCulling,
        SetRenderToTexture,
        SetBlendFactors,
        SetColorMask,
        DrawToBitmapData,
        RequestContext3D,
        // Resource metrics (`sendMetric`).
        IndexBufferUpload32,
        IndexBufferUpload16,
        IndexBufferDispose,
        VertexBufferUploadDouble,
        VertexBufferUpload,
        VertexBufferDispose,
        ProgramUpload,
        ProgramDispose,
        TextureUpload,
        TextureDispose,
        CubeTextureUpload,
        CubeTextureDispose,
        RectangleTextureUpload,
        RectangleTextureDispose,
        TextureBeginFullUpload,
        TextureEndFullUpload,
        CubeTextureBeginFullUpload,
        CubeTextureEndFullUpload,
    };
    static constexpr uint32_t kCallCount = uint32_t(Call::CubeTextureEndFullUpload) + 1;
    static constexpr uint32_t kMostParameters = 10;

    // Bytes in caller memory, read when the metric is written.
    struct Bytes {
        const void* data;
        uint64_t length;
    };

    // One parameter's value: a number (written as the metric's kind for it says) or a
    // script object, whose identity is its address (null gives 0).
    struct Value {
        template <typename Number, typename = std::enable_if_t<std::is_arithmetic_v<Number>>>
        Value(Number number) : number(double(number)) {}
        Value(const ScriptObject* object) : identity(reinterpret_cast<uintptr_t>(object)) {}
        Value(const void* address) : number(double(reinterpret_cast<uintptr_t>(address) & 0xFFFFFFFFu)) {}
        Value(Bytes block) : bytes(block) {}
        double number = 0;
        uint64_t identity = 0;
        Bytes bytes{nullptr, 0};
    };

    explicit Stage3DCallSpan(coreplayer::CorePlayer* player);
    // For the player of the heap that holds `object` (also from a finaliser); none while
    // that heap has no VM core.
    static Stage3DCallSpan ofObject(const void* object);
    bool recording() const { return m_telemetry != nullptr; }
    // The span from the entry to now with the call's values, in the metric's parameter
    // order; values beyond the metric's parameters are ignored, missing ones are 0.
    void send(Call call, std::initializer_list<Value> values = {});
    // The call's values as a metric, without a span.
    void sendMetric(Call call, std::initializer_list<Value> values);

    // A 2D or cube texture's upload metric (`TextureUpload` or `CubeTextureUpload`):
    // the source as `rows` rows of `rowBytes` from `data`. The bytes sent are those of
    // the source, a quarter of them for block formats (6 and 8), and a source wider than
    // the level and not shorter is cut to the level first, which the record's row bytes,
    // width and height then give.
    struct TextureSource {
        const ScriptObject* texture;
        const uint8_t* data;
        int64_t rowBytes;
        uint32_t format;
        uint32_t compressedEncoding;
        int32_t width, height;
        bool bottomUp;
        uint32_t miplevel;
        uint32_t levelWidth, levelHeight;
        uint32_t side;
    };
    void sendTextureUpload(Call call, const TextureSource& source);

    // The span's name and the record's class of a call, for the tests.
    static const char* spanName(Call call);
    static const char* metricName(Call call);

private:
    coreplayer::PlayerTelemetry* m_telemetry = nullptr;
    uint64_t m_start = 0;
};

}  // namespace Quenvar
