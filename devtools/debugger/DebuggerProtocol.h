#pragma once
// The bytes between the player and a debugger client over one TCP connection. Every
// message, in both directions, is uint32 payload length, uint32 code, payload; the
// length counts the bytes after the code. Integers are little-endian; a text is its
// bytes and one zero byte; an id is a 64-bit object identity.
//
// Requests are read with the movie reader's overrun rule: a number read past the end is
// 0, a text without its zero byte before the end (or after an earlier overrun) is absent,
// and the request is still carried out with those values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/debugger/DataRecorder.h"

namespace coreplayer {

// Client to player.
enum class DebuggerRequest : uint32_t {
    ZoomIn = 0,
    ZoomOut = 1,
    Zoom100 = 2,
    Home = 3,
    SetQuality = 4,
    TogglePlay = 5,
    ToggleLoop = 6,
    Rewind = 7,
    Forward = 8,
    Back = 9,
    SetVariable = 11,
    SetProperty = 12,
    Exit = 13,
    SetFocus = 14,
    Continue = 15,
    Suspend = 16,
    SetBreakpoint = 17,
    RemoveBreakpoint = 18,
    RemoveAllBreakpoints = 19,
    StepOver = 20,
    StepInto = 21,
    StepOut = 22,
    Processed = 23,
    Squelch = 24,
    GetVariable = 25,
    GetFrame = 26,
    GetOption = 27,
    SetOption = 28,
    AddWatch = 29,
    RemoveWatch = 30,
    ContinueSaved = 31,
    GetSwf = 32,
    GetSwd = 33,
    GetVariableViaGetter = 34,
    GetBreakReason = 35,
    GetActions = 36,
    GetActionsRange = 37,
    GetSwfInfo = 38,
    GetConstantPool = 39,
    GetFunctionNames = 40,
    CallFunction = 48,
    AddWatch64 = 49,
    RemoveWatch64 = 50,
    SetBreakOnCaught = 51,
    EvaluateOperator = 52,
    GetIsolates = 53,
    SelectIsolate = 54,
};

// Player to client.
enum class PlayerMessage : uint32_t {
    MenuState = 0,
    PropertyValue = 1,
    Exit = 2,
    NewObject = 3,
    RemoveObject = 4,
    Trace = 5,
    TargetNotFound = 6,
    CallDepthLimit = 7,
    FaultKind2 = 8,
    PrototypeLimit = 9,
    MemberText = 10,
    MemberDeleted = 11,
    Parameter = 12,
    PlaceObject = 13,
    Script = 14,
    AskBreakpoints = 15,
    BreakAt = 16,
    Resumed = 17,
    BreakpointsSet = 19,
    ScriptCount = 20,
    RemoveScript = 21,
    BreakpointsRemoved = 22,
    NotSynced = 23,
    UrlOpenFailed = 24,
    Processing = 25,
    Version = 26,
    BreakAtStack = 27,
    MemberValue = 28,
    SquelchState = 29,
    VariableList = 30,
    Frame = 31,
    OptionValue = 32,
    WatchResult = 33,
    SwfData = 34,
    SwdData = 35,
    Exception = 36,
    FaultKind6 = 37,
    FaultKind7 = 38,
    FaultKind8 = 39,
    BreakReason = 40,
    Actions = 41,
    SwfInfo = 42,
    ConstantPool = 43,
    ConsoleError = 44,
    FunctionNames = 45,
    CallFunctionResult = 54,
    WatchResult64 = 55,
    BreakOnCaughtState = 56,
    EvaluateOperatorResult = 57,
    IsolateCreated = 58,
    IsolateExit = 59,
    IsolateList = 60,
    IsolateSelected = 61,
    SetIsolate = 62,
};

constexpr uint32_t kMessageHeaderBytes = 8;
// The largest request payload the player takes. A longer one cannot be a request of the
// protocol, and the stream cannot be resynchronised past it: the connection is closed.
constexpr uint32_t kMaxRequestPayload = 1u << 24;
// The id that announces the `_global` object, and the value of a reference to nothing.
constexpr uint32_t kGlobalObjectId = 0xFFFFFFFE;
constexpr uint32_t kNoObject = 0xFFFFFFFF;

// The type word of a value sent to the client.
enum class DebugValueType : uint16_t {
    Number = 0,
    Boolean = 1,
    String = 2,
    Object = 3,
    MovieClip = 4,
    Null = 5,
    Undefined = 6,
    // Values of the script VM: a namespace (an object body whose type text names it), and
    // a record whose name is a text (a type name) with no body.
    Namespace = 18,
    TypeText = 19,
};

// A script value as the client sees it. `text` is the value text of a number or string
// (numbers formatted as scripts format them); an object or clip names its identity, its
// kind code and type name, or nothing (`hasObject` false).
struct DebugValue {
    DebugValueType type = DebugValueType::Undefined;
    double number = 0;
    bool boolean = false;
    std::string text;
    bool hasObject = false;
    uint64_t id = 0;
    uint32_t kindCode = 0;
    bool isFunction = false;
    std::string typeName;

    static DebugValue ofNumber(double value, std::string text);
    static DebugValue ofString(std::string text);
    static DebugValue ofBoolean(bool value);
    static DebugValue null();
    static DebugValue object(uint64_t id, uint32_t kindCode, bool isFunction, std::string typeName);
};

// Appends the header of a message with a zero length; `endMessage` fills the length in
// from the bytes written since. Returns the header's offset.
int32_t beginMessage(DataRecorder& out, PlayerMessage code);
void endMessage(DataRecorder& out, int32_t headerOffset);

// A value record: parent id, name, type, flags, body.
void writeVariable(DataRecorder& out, uint64_t parentId, std::string_view name, uint32_t flags,
                   const DebugValue& value);
// The fixed body of `MemberValue`; false for the types that go as `MemberText`.
bool writeFixedBody(DataRecorder& out, const DebugValue& value);

// A value the client sends as a type name and a value text; type names are compared ASCII
// case-insensitively. String text is taken as it comes (code-page conversion below SWF 6 is the caller's).
DebugValue parseTypedValue(std::string_view typeName, std::string_view valueText);

// Reads one request's code and payload, with the movie reader's sticky overrun rule.
class RequestReader {
public:
    RequestReader(const uint8_t* bytes, int32_t length)
        : m_bytes(bytes), m_length(length > 0 ? uint32_t(length) : 0) {}

    uint8_t u8() { return uint8_t(number(1)); }
    uint16_t u16() { return uint16_t(number(2)); }
    uint32_t u32() { return uint32_t(number(4)); }
    uint64_t u64() { return number(8); }
    // Absent when no zero byte comes before the end or an earlier read overran.
    std::optional<std::string_view> text();
    bool overran() const { return m_overrun; }

private:
    uint64_t number(uint32_t size);

    const uint8_t* m_bytes;
    uint32_t m_length;
    uint32_t m_position = 0;
    bool m_overrun = false;
};

// Cuts a received stream into requests. A request is handed on only once all its bytes
// have come; a length beyond `kMaxRequestPayload` breaks the stream for good.
class RequestFramer {
public:
    enum class Result { Message, NeedMore, Oversized };

    void append(const uint8_t* bytes, uint32_t length);
    // The next whole request's code and payload into `message`.
    Result next(std::vector<uint8_t>& message);

private:
    DataRecorder m_received;
    bool m_broken = false;
};

}  // namespace coreplayer
