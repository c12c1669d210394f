#pragma once
// A telemetry session: streams the engine's measurements to a profiler over one
// transport and answers the profiler's requests on the same connection.
//
// Every record is one AMF3 object (TelemetryRecords.h). Times are microseconds since
// the session started, on the engine's monotonic clock. Records are filtered by name
// once a command has changed the filter, buffered, and flushed from the frame loop (at
// most once a second unless the profiler asked for a buffer of 256 bytes or less).
//
// Every operation that writes takes the session's recursive lock; the writing flag then
// drops records raised while one is being encoded or handed to the transport (a metric
// from inside the socket layer, say). A transport may report a disconnect from inside a
// send, which stops the session while its streams are in use further up the stack: the
// streams of a stopped session are therefore kept until the outermost operation has
// returned.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/telemetry/TelemetrySpan.h"
#include "base/threads/PlatformCriticalSection.h"
#include "devtools/telemetry/MetricNameFilter.h"
#include "devtools/telemetry/TelemetryRecords.h"
#include "devtools/telemetry/TelemetryStreams.h"

namespace coreplayer {

class TelemetryListener {
public:
    virtual void onConnected() = 0;
    virtual void onDisconnected() = 0;
    virtual void onDataReceived(const uint8_t* bytes, size_t length) = 0;

protected:
    ~TelemetryListener() = default;
};

// The byte channel to the profiler.
class TelemetryTransport {
public:
    virtual ~TelemetryTransport() = default;
    virtual void setListener(TelemetryListener* listener) = 0;
    // Starts connecting; a failed connection is reported as a disconnect.
    virtual bool open() = 0;
    // Ends the connection without a callback.
    virtual void close() = 0;
    virtual bool isConnected() const = 0;
    // Takes or copies the bytes before returning.
    virtual void send(const uint8_t* bytes, size_t length) = 0;
    virtual void flush() = 0;
    virtual size_t memoryUsed() const = 0;
    // Microseconds spent sending since the last call.
    virtual uint64_t takeTransmitTime() = 0;
};

class TelemetryReplySink {
public:
    virtual void sendResponse(TelemetryObject& record) = 0;

protected:
    ~TelemetryReplySink() = default;
};

struct TelemetryRequestContext {
    TelemetryRequest* request;
    TelemetryReplySink* reply;
};

class TelemetryCommandHandler {
public:
    // False when the handler does not take the request's method.
    virtual bool handle(TelemetryRequestContext& context) = 0;

protected:
    ~TelemetryCommandHandler() = default;
};

// A ".response" carrying an ".error" with the code and message, for a request with an id.
void sendErrorResponse(TelemetryRequestContext& context, int32_t code, const char* message);

// The codes of error responses.
enum class TelemetryCommandError : int32_t {
    InvalidMethod = -2,
    InvalidParameters = -3,
};

class Telemetry : public Zunder::Telemetry,
                  private TelemetryListener,
                  private TelemetryCommandHandler,
                  private TelemetryByteSink,
                  private TelemetryInputOwner,
                  public TelemetryReplySink {
public:
    static constexpr uint32_t kStreamLength = 1024;
    static constexpr uint32_t kDefaultSpanThreshold = 5;
    static constexpr uint32_t kFlushIntervalMillis = 1000;

    explicit Telemetry(TelemetryTransport* transport);
    ~Telemetry() override;
    Telemetry(const Telemetry&) = delete;
    Telemetry& operator=(const Telemetry&) = delete;

    void setActive(bool active);
    void start() { setActive(true); }
    void stop() { setActive(false); }
    bool isEnabled() const { return enabled; }

    uint64_t getTime() const;

    void sendMetric(const char* name, bool value);
    void sendMetric(const char* name, uint32_t value);
    void sendMetric(const char* name, int32_t value);
    void sendMetric(const char* name, double value);
    void sendMetric(const char* name, const char* value);
    void sendMetric(const char* name, uint64_t value);
    void sendMetric(const char* name, int64_t value);
    // The bytes go out as a ByteArray without being copied.
    void sendBytesMetric(const char* name, const uint8_t* bytes, uint32_t length);
    void sendUintVectorMetric(const char* name, const uint32_t* values, uint32_t count);
    void sendMetric(const char* name, TelemetryObject* value, bool transientName = false);
    void sendMetric(const char* name, const TelemetryValue& value, bool transientName = false);
    // A ".span" from `start` to now, unless shorter than the threshold and not forced.
    void sendSpanMetric(const char* name, uint64_t start, bool force = false, bool transientName = false);
    void sendTimeMetric(const char* name);
    void sendSpanValueMetric(const char* name, uint64_t start, TelemetryObject* value, bool force = false,
                             bool transientName = false);
    void sendSpanValueMetric(const char* name, uint64_t start, const TelemetryValue& value,
                             bool force = false, bool transientName = false);

    // The frame loop's pass: commands, then a flush when one is due.
    void service();
    void flush();
    void processCommands();
    void sendTransmitTime();
    // Writes a ".response" record (anything else is ignored).
    void sendResponse(TelemetryObject& record) override;

    // False (nothing changes) when the name is taken.
    bool registerCommand(const char* name, TelemetryCommandHandler* handler);
    void unregisterCommand(const char* name);
    void dispatchCommand(TelemetryRequestContext& context);

    uint32_t getBufferLength();
    void setBufferLength(uint32_t length);
    void setMetricEnabled(const char* pattern, bool enabled);
    bool isMetricEnabled(const char* name, bool useCache);
    uint32_t spanThreshold() const { return m_spanThreshold; }
    void setSpanThreshold(uint32_t threshold) { m_spanThreshold = threshold; }
    size_t getMemoryUsed(size_t& transportBytes);

    // The base's span face.
    uint64_t spanStartTime() override { return getTime(); }
    void recordSpan(const char* name, uint64_t startTime, uint8_t flags, int64_t value) override;

private:
    struct Streams;
    class BusyScope;

    void onConnected() override {}
    void onDisconnected() override { stop(); }
    void onDataReceived(const uint8_t* bytes, size_t length) override;
    bool handle(TelemetryRequestContext& context) override;
    void sendBytes(const uint8_t* bytes, size_t length) override;
    void processPendingInput() override { processCommands(); }

    void startStreams();
    void stopStreams();
    bool nameEnabled(const char* name, bool transientName);
    template <class WriteMembers>
    void sendRecord(const char* name, bool transientName, const TelemetryTraits& traits, WriteMembers write);
    template <class WriteValue>
    void sendSpanRecord(const char* name, uint64_t start, bool force, bool transientName,
                        WriteValue writeValue);
    template <class WriteValue>
    void sendSpanValueRecord(const char* name, uint64_t start, bool force, bool transientName,
                             WriteValue writeValue);
    void respondWithError(TelemetryRequestContext& context, TelemetryCommandError error);
    template <class WriteResult>
    void respond(TelemetryRequestContext& context, WriteResult writeResult);

    Zunder::PlatformCriticalSection m_lock;
    TelemetryTransport* m_transport;
    std::unique_ptr<Streams> m_streams;
    std::vector<std::unique_ptr<Streams>> m_retired;
    uint32_t m_busyDepth = 0;
    uint64_t m_startNanos = 0;
    uint32_t m_spanThreshold = kDefaultSpanThreshold;
    uint64_t m_lastTimestamp = 0;
    bool m_writing = false;
    std::unordered_map<std::string, TelemetryCommandHandler*> m_commands;
    uint64_t m_lastFlushMillis = 0;
};

}  // namespace coreplayer
