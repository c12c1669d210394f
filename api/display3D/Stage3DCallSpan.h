#pragma once
// The telemetry span of one Stage3D API call. While the player's telemetry records
// Stage3D calls (an enabled session whose "3D" category started with the detailed
// metrics), a native takes the session's clock at its entry and, at the step where the
// call is done, sends a span named ".3d.as." with the class and the call
// (".3d.as.Context3D.clear"), from that time to now, carrying the call's record: an
// object of the class named by the metric ("Context3D_clear") whose members are the
// call's parameters in a fixed order. Without such telemetry nothing is read or built.
//
// Each metric names its parameters and the kind each is written as: int, uint, bool,
// double, or the 64-bit identity of a script object (its address) for the parameters
// whose names end in Id. The descriptions are constant and built once.

#include <cstdint>
#include <initializer_list>
#include <type_traits>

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
    };
    static constexpr uint32_t kCallCount = uint32_t(Call::RequestContext3D) + 1;
    static constexpr uint32_t kMostParameters = 7;

    // One parameter's value: a number (written as the metric's kind for it says) or a
    // script object, whose identity is its address (null gives 0).
    struct Value {
        template <typename Number, typename = std::enable_if_t<std::is_arithmetic_v<Number>>>
        Value(Number number) : number(double(number)) {}
        Value(const ScriptObject* object) : identity(reinterpret_cast<uintptr_t>(object)) {}
        Value(const void* address) : number(double(reinterpret_cast<uintptr_t>(address) & 0xFFFFFFFFu)) {}
        double number = 0;
        uint64_t identity = 0;
    };

    explicit Stage3DCallSpan(coreplayer::CorePlayer* player);
    bool recording() const { return m_telemetry != nullptr; }
    // The span from the entry to now with the call's values, in the metric's parameter
    // order; values beyond the metric's parameters are ignored, missing ones are 0.
    void send(Call call, std::initializer_list<Value> values = {});

    // The span's name and the record's class of a call, for the tests.
    static const char* spanName(Call call);
    static const char* metricName(Call call);

private:
    coreplayer::PlayerTelemetry* m_telemetry = nullptr;
    uint64_t m_start = 0;
};

}  // namespace Quenvar
