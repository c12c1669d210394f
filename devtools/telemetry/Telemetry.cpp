/*
 * Encodes measurements into a buffered output stream and answers commands that arrive over the
 * same transport. Sends pass through sendRecord or sendSpanRecord, which take the lock, drop the
 * record if the session is stopped or already writing, apply the name filter and encode through a
 * callback. The frame loop's pass parses requests, dispatches them by method name and flushes when
 * due. Buffers, reference tables and filter live in one Streams object, made on start and retired
 * on stop. A call that reaches the transport can stop the session, so `enabled` is tested again
 * after such calls.
 */
#include "devtools/telemetry/Telemetry.h"

#include <cstring>

#include "base/vmpi/ClockSource.h"
#include "base/vmpi/VMPI.h"

namespace coreplayer {

namespace {

// The constructor registers these names with the session itself as handler. A name added here also
// needs a branch in handle(), or its requests are answered with "Invalid method".
const char* const kBuiltInCommands[] = {".metric.enable",    ".metric.disable",   ".metric.isEnabled",
                                        ".bufferLength.get", ".bufferLength.set", ".spanThreshold.set"};

// The first dense value of a request's parameters, or null.
const TelemetryValue* firstParameter(const TelemetryRequest& request) {
    // Null covers both a request without parameters and one whose dense part is empty; handle()
    // then treats the parameter as having the wrong type.
    if (!request.params || request.params->dense.empty()) return nullptr;
    return &request.params->dense[0];
}

}  // namespace

// The state of one activation; a restart begins with a new filter and new tables. `context` is
// declared before the two streams that keep its address, so it is constructed before them and
// destroyed after them.
struct Telemetry::Streams {
    Streams(Telemetry& session)
        : output(&context, &session, kStreamLength), input(&context, &session, kStreamLength) {
        // processCommands recognises requests by these traits, so the class is registered before
        // any input can be parsed.
        context.classRegistry.add(&TelemetryRequest::requestTraits());
    }
    TelemetryRefContext context;
    TelemetryBufferedOutput output;
    TelemetryRingInput input;
    MetricNameFilter filter;
};

// Keeps the streams of a session stopped inside this scope until the outermost scope
// ends.
class Telemetry::BusyScope {
public:
    explicit BusyScope(Telemetry& session) : m_session(session) { ++m_session.m_busyDepth; }
    // Example: service() makes the depth 1, flush() 2, and a disconnect inside the send reaches
    // setActive() at 3. Leaving setActive() only brings it back to 2, so the streams flush() is
    // using live on until service() returns.
    ~BusyScope() {
        if (--m_session.m_busyDepth == 0) m_session.m_retired.clear();
    }

private:
    Telemetry& m_session;
};

// The listener is set last, when the mutex and the command table are ready for a callback. The
// transport is not opened here.
Telemetry::Telemetry(TelemetryTransport* transport) : m_transport(transport) {
    m_lock.initMutex();
    for (const char* name : kBuiltInCommands) registerCommand(name, this);
    m_transport->setListener(this);
}

// The listener goes first, so that stopping cannot call back into a session being destroyed. The
// mutex goes last because setActive() still locks it.
Telemetry::~Telemetry() {
    m_transport->setListener(nullptr);
    setActive(false);
    m_retired.clear();
    m_lock.destroyMutex();
}

uint64_t Telemetry::getTime() const {
    // Integer division drops the fraction: 1999 ns after the start reads as 1 microsecond.
    return (Zunder::clockSource().monotonicNanos() - m_startNanos) / 1000;
}

// Activating a running session restarts it: the old streams are flushed and retired, then new ones
// are made and the transport is opened again.
void Telemetry::setActive(bool active) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    BusyScope busy(*this);
    if (enabled) stopStreams();
    if (!active) return;
    startStreams();
}

void Telemetry::startStreams() {
    m_streams = std::make_unique<Streams>(*this);
    m_startNanos = Zunder::clockSource().monotonicNanos();
    m_spanThreshold = kDefaultSpanThreshold;
    m_lastFlushMillis = Zunder::vmpiTickMillis();
    m_writing = false;
    // Set before open(), which may report a failed connection from inside the call. The stop that
    // follows acts only on an enabled session, and it clears the flag again, so the opening
    // records below are skipped.
    enabled = true;
    m_transport->open();
    if (enabled) sendMetric(".tlm.version", "3,2");
    if (enabled) sendMetric(".tlm.meta", 0.0);
    if (enabled) sendMetric(".tlm.date", Zunder::vmpiCurrentTimeMillis());
}

void Telemetry::stopStreams() {
    // Has to come while `enabled` is still true and the transport still open, since flush()
    // returns at once for a stopped session.
    flush();
    m_transport->close();
    enabled = false;
    // The streams are moved, not destroyed, because callers further up the stack may still be
    // using them. The pointer can already be null here if the flush above caused a disconnect and
    // a nested stop.
    if (m_streams) m_retired.push_back(std::move(m_streams));
    m_writing = false;
}

// Needs the lock and live streams. Generation 0 means the filter is untouched and lets every name
// pass; a null name is looked up as an empty string, and transient names bypass the cache.
bool Telemetry::nameEnabled(const char* name, bool transientName) {
    MetricNameFilter& filter = m_streams->filter;
    if (filter.generation() == 0) return true;
    return transientName ? filter.isEnabled(name ? name : "") : filter.isEnabledCached(name ? name : "");
}

// The common path of records without a duration. The lock is recursive, so it does not keep the
// same thread from re-entering; m_writing does. A metric raised while another is being encoded is
// dropped, not queued.
template <class WriteMembers>
void Telemetry::sendRecord(const char* name, bool transientName, const TelemetryTraits& traits,
                           WriteMembers write) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (!enabled || m_writing) return;
    BusyScope busy(*this);
    m_writing = true;
    if (nameEnabled(name, transientName)) writeTelemetryRecord(m_streams->output, traits, write);
    m_writing = false;
}

void Telemetry::sendMetric(const char* name, bool value) {
    sendRecord(name, false, TelemetryRecordTraits::value, [&](TelemetryWriter& w) {
        w.writeString(name);
        w.writeBool(value);
    });
}

// Widened so that both unsigned sizes share one encoding; the signed overloads do the same through
// int64_t.
void Telemetry::sendMetric(const char* name, uint32_t value) {
    sendMetric(name, uint64_t(value));
}

void Telemetry::sendMetric(const char* name, int32_t value) {
    sendMetric(name, int64_t(value));
}

void Telemetry::sendMetric(const char* name, double value) {
    sendRecord(name, false, TelemetryRecordTraits::value, [&](TelemetryWriter& w) {
        w.writeString(name);
        w.writeDouble(value);
    });
}

void Telemetry::sendMetric(const char* name, const char* value) {
    sendRecord(name, false, TelemetryRecordTraits::value, [&](TelemetryWriter& w) {
        w.writeString(name);
        w.writeString(value);
    });
}

void Telemetry::sendMetric(const char* name, uint64_t value) {
    sendRecord(name, false, TelemetryRecordTraits::value, [&](TelemetryWriter& w) {
        w.writeString(name);
        w.writeUint64(value);
    });
}

void Telemetry::sendMetric(const char* name, int64_t value) {
    sendRecord(name, false, TelemetryRecordTraits::value, [&](TelemetryWriter& w) {
        w.writeString(name);
        w.writeInt64(value);
    });
}

// The wrapper is built inside the callback, so a dropped or filtered record never creates it. It
// refers to the caller's bytes, which must stay valid until this returns.
void Telemetry::sendBytesMetric(const char* name, const uint8_t* bytes, uint32_t length) {
    sendRecord(name, false, TelemetryRecordTraits::value, [&](TelemetryWriter& w) {
        TelemetryByteArray external(bytes, length);
        w.writeString(name);
        w.writeByteArray(&external);
    });
}

void Telemetry::sendUintVectorMetric(const char* name, const uint32_t* values, uint32_t count) {
    sendRecord(name, false, TelemetryRecordTraits::value, [&](TelemetryWriter& w) {
        TelemetryVectorUint vector(values, count, true);
        w.writeString(name);
        w.writeVectorUint(&vector);
    });
}

void Telemetry::sendMetric(const char* name, TelemetryObject* value, bool transientName) {
    sendRecord(name, transientName, TelemetryRecordTraits::value, [&](TelemetryWriter& w) {
        w.writeString(name);
        w.writeObject(value);
    });
}

void Telemetry::sendMetric(const char* name, const TelemetryValue& value, bool transientName) {
    sendRecord(name, transientName, TelemetryRecordTraits::value, [&](TelemetryWriter& w) {
        w.writeString(name);
        value.write(w);
    });
}

// The common path of timed records. The clock is read once, after the filter, and that `now`
// serves the threshold test, the written durations and the stored timestamp, so they agree with
// each other.
template <class WriteValue>
void Telemetry::sendSpanRecord(const char* name, uint64_t start, bool force, bool transientName,
                               WriteValue writeValue) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (!enabled || m_writing) return;
    BusyScope busy(*this);
    m_writing = true;
    if (nameEnabled(name, transientName)) {
        const uint64_t now = getTime();
        // With a threshold of 5 and a start of 100, a span ending at 104 is dropped and one ending
        // at 105 is sent. `start` has to be a getTime() value of the current session, as the
        // subtraction is unsigned.
        if (force || now - start >= m_spanThreshold) {
            writeValue(now);
            // Updated after the write because the callbacks subtract the previous value. A dropped
            // span leaves it alone, so the next delta reaches back to the last span or time record
            // that passed.
            m_lastTimestamp = now;
        }
    }
    m_writing = false;
}

// With start 200, now 260 and the previous record at 250, the members are the name, 60 for the
// duration and 10 for the gap since that record.
void Telemetry::sendSpanMetric(const char* name, uint64_t start, bool force, bool transientName) {
    sendSpanRecord(name, start, force, transientName, [&](uint64_t now) {
        writeTelemetryRecord(m_streams->output, TelemetryRecordTraits::span, [&](TelemetryWriter& w) {
            w.writeString(name);
            w.writeUint64(now - start);
            w.writeUint64(now - m_lastTimestamp);
        });
    });
}

// Writes only the gap since the previous timed record. The start of 0 has no effect, because
// `force` skips the threshold.
void Telemetry::sendTimeMetric(const char* name) {
    // A time record always goes out: the threshold applies to spans.
    sendSpanRecord(name, 0, true, false, [&](uint64_t now) {
        writeTelemetryRecord(m_streams->output, TelemetryRecordTraits::time, [&](TelemetryWriter& w) {
            w.writeString(name);
            w.writeUint64(now - m_lastTimestamp);
        });
    });
}

// The outer callback runs only if the span passes the filter and threshold; the inner one then
// writes the span members, with the value last.
template <class WriteValue>
void Telemetry::sendSpanValueRecord(const char* name, uint64_t start, bool force, bool transientName,
                                    WriteValue writeValue) {
    sendSpanRecord(name, start, force, transientName, [&](uint64_t now) {
        writeTelemetryRecord(m_streams->output, TelemetryRecordTraits::spanValue, [&](TelemetryWriter& w) {
            w.writeString(name);
            w.writeUint64(now - start);
            w.writeUint64(now - m_lastTimestamp);
            writeValue(w);
        });
    });
}

void Telemetry::sendSpanValueMetric(const char* name, uint64_t start, TelemetryObject* value, bool force,
                                    bool transientName) {
    sendSpanValueRecord(name, start, force, transientName, [&](TelemetryWriter& w) { w.writeObject(value); });
}

void Telemetry::sendSpanValueMetric(const char* name, uint64_t start, const TelemetryValue& value, bool force,
                                    bool transientName) {
    sendSpanValueRecord(name, start, force, transientName, [&](TelemetryWriter& w) { value.write(w); });
}

// Bit 0 of `flags` forces the span past the threshold: 3 forces it, 2 does not. The value argument
// is not sent.
void Telemetry::recordSpan(const char* name, uint64_t startTime, uint8_t flags, int64_t /*value*/) {
    sendSpanMetric(name, startTime, (flags & 1) != 0, false);
}

void Telemetry::flush() {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (!enabled) return;
    BusyScope busy(*this);
    // A disconnect inside send() moves m_streams into the retired list; this pointer stays usable
    // because the busy scope keeps the object alive.
    Streams* streams = m_streams.get();
    if (streams->output.pending() > 0) {
        // The old flag is restored afterwards, since a flush can be reached while a record is
        // still being encoded.
        const bool wasWriting = m_writing;
        m_writing = true;
        const uint32_t pending = streams->output.pending();
        // Marked before sending: if send() reports a disconnect, the nested stop flushes again and
        // must find nothing pending, or the same bytes would go out twice. The count is saved
        // first for that reason.
        streams->output.markSent();
        m_transport->send(streams->output.data(), pending);
        m_writing = wasWriting;
    }
    // The send may have stopped the session and closed the transport.
    if (!enabled) return;
    m_transport->flush();
    m_lastFlushMillis = Zunder::vmpiTickMillis();
}

void Telemetry::sendBytes(const uint8_t* bytes, size_t length) {
    m_transport->send(bytes, length);
}

void Telemetry::sendTransmitTime() {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (!enabled) return;
    // Tested before the time is taken, because taking it restarts the transport's count; a
    // filtered metric would otherwise discard the measurement.
    if (m_streams->filter.generation() != 0 && !m_streams->filter.isEnabledCached(".tlm.txtime")) return;
    const uint64_t transmitTime = m_transport->takeTransmitTime();
    if (transmitTime != 0 && enabled) sendMetric(".tlm.txtime", transmitTime);
}

void Telemetry::service() {
    if (!enabled) return;
    BusyScope busy(*this);
    processCommands();
    // Running a command can stop the session, which leaves m_streams null.
    if (!enabled) return;
    const TelemetryBufferedOutput& output = m_streams->output;
    // A requested length at or below the minimum means the profiler wants data promptly, so
    // pending bytes go out on every pass instead of waiting for the interval.
    const bool smallBuffer =
        output.pending() > 0 && output.requestedLength() <= TelemetryBufferedOutput::kMinimumLength;
    if (smallBuffer || Zunder::vmpiTickMillis() - m_lastFlushMillis >= kFlushIntervalMillis) {
        // Queued before the flush so that it leaves with the same batch.
        sendTransmitTime();
        flush();
    }
}

void Telemetry::onDataReceived(const uint8_t* bytes, size_t length) {
    if (!enabled || !m_streams) return;
    // The input ring can call back through processPendingInput(), so commands may run, and stop
    // the session, while receive() is still on the stack.
    BusyScope busy(*this);
    m_streams->input.receive(bytes, length);
}

void Telemetry::processCommands() {
    if (!enabled) return;
    BusyScope busy(*this);
    Zunder::TelemetrySpan span(this, ".tlm.commandtime");
    // `enabled` and m_streams are read afresh on each turn, as the previous command may have
    // stopped or restarted the session. `enabled` comes first because it guards the pointer.
    while (enabled && m_streams->input.bytesAvailable() > 0 && !m_streams->input.broken()) {
        TelemetryObject* object = m_streams->input.parseNext();
        if (!object) break;
        // The traits are compared by address, which is what makes the cast valid. Other objects
        // are released without an answer.
        if (object->traits() == &TelemetryRequest::requestTraits()) {
            auto* request = static_cast<TelemetryRequest*>(object);
            TelemetryRequestContext context{request, this};
            dispatchCommand(context);
        }
        object->release();
    }
}

// Responses bypass the name filter, so disabling metrics does not silence answers to commands.
// Like metrics, they are dropped while another write is in progress.
void Telemetry::sendResponse(TelemetryObject& record) {
    if (record.traits() != &TelemetryRecordTraits::response) return;
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (!enabled || m_writing) return;
    BusyScope busy(*this);
    m_writing = true;
    m_streams->output.writeObject(&record);
    m_writing = false;
}

// The name is copied into the table but the handler is not owned: it has to stay alive until it is
// unregistered.
bool Telemetry::registerCommand(const char* name, TelemetryCommandHandler* handler) {
    return m_commands.emplace(name, handler).second;
}

void Telemetry::unregisterCommand(const char* name) {
    m_commands.erase(name);
}

// Writes the result, a null error and the request's id, in that order. A request without an id
// expects no answer, and `writeResult` is then never called.
template <class WriteResult>
void Telemetry::respond(TelemetryRequestContext& context, WriteResult writeResult) {
    if (!context.request->hasId) return;
    const int32_t id = context.request->id;
    TelemetryRecord record(TelemetryRecordTraits::response, [&](TelemetryWriter& w) {
        writeResult(w);
        w.writeString(static_cast<const char*>(nullptr));
        w.writeInt(id);
    });
    context.reply->sendResponse(record);
}

void Telemetry::respondWithError(TelemetryRequestContext& context, TelemetryCommandError error) {
    sendErrorResponse(
        context, int32_t(error),
        error == TelemetryCommandError::InvalidMethod ? "Invalid method" : "Invalid parameters");
}

// Mirrors respond(): the result slot is null and the error object takes the second place.
// `details` is declared before the record that refers to it, so it outlives that record.
void sendErrorResponse(TelemetryRequestContext& context, int32_t code, const char* message) {
    if (!context.request->hasId) return;
    TelemetryError details(code, message);
    const int32_t id = context.request->id;
    TelemetryRecord record(TelemetryRecordTraits::response, [&](TelemetryWriter& w) {
        w.writeString(static_cast<const char*>(nullptr));
        w.writeObject(&details);
        w.writeInt(id);
    });
    context.reply->sendResponse(record);
}

// A missing method, an unknown one and one its handler declines all end in the same error. A
// handler that returns true is responsible for any answer, including errors about parameters.
void Telemetry::dispatchCommand(TelemetryRequestContext& context) {
    TelemetryRequest& request = *context.request;
    if (request.hasMethod) {
        auto found = m_commands.find(request.method);
        if (found != m_commands.end() && found->second->handle(context)) return;
    }
    respondWithError(context, TelemetryCommandError::InvalidMethod);
}

bool Telemetry::handle(TelemetryRequestContext& context) {
    const std::string& method = context.request->method;
    const TelemetryValue* parameter = firstParameter(*context.request);
    const bool isText = parameter && parameter->type() == TelemetryValueType::String && parameter->text();
    // An integer parameter must come with the integer marker: a double is refused.
    const bool isInteger = parameter && parameter->type() == TelemetryValueType::Integer;
    // Keeps the low 29 bits, the width of an AMF3 integer: -1 becomes 0x1FFFFFFF.
    const uint32_t integer = isInteger ? uint32_t(parameter->asInteger()) & 0x1FFFFFFFu : 0;
    auto answerTrue = [&] { respond(context, [](TelemetryWriter& w) { w.writeBool(true); }); };

    if (method == ".metric.enable" || method == ".metric.disable") {
        // The comma sends the error and then returns true; returning false would make
        // dispatchCommand() send a second one.
        if (!isText) return respondWithError(context, TelemetryCommandError::InvalidParameters), true;
        setMetricEnabled(parameter->text(), method == ".metric.enable");
        answerTrue();
    } else if (method == ".metric.isEnabled") {
        if (!isText) return respondWithError(context, TelemetryCommandError::InvalidParameters), true;
        // Looked up without the cache, since the text belongs to the request, which is released
        // after dispatch.
        const bool result = isMetricEnabled(parameter->text(), false);
        respond(context, [&](TelemetryWriter& w) { w.writeBool(result); });
    } else if (method == ".bufferLength.get") {
        const uint32_t length = getBufferLength();
        respond(context, [&](TelemetryWriter& w) { w.writeUint(length); });
    } else if (method == ".bufferLength.set") {
        if (!isInteger) return respondWithError(context, TelemetryCommandError::InvalidParameters), true;
        setBufferLength(integer);
        answerTrue();
    } else if (method == ".spanThreshold.set") {
        if (!isInteger) return respondWithError(context, TelemetryCommandError::InvalidParameters), true;
        m_spanThreshold = integer;
        answerTrue();
    } else {
        return false;
    }
    return true;
}

uint32_t Telemetry::getBufferLength() {
    Zunder::CriticalSectionLocker lock(&m_lock);
    return enabled ? m_streams->output.capacity() : 0;
}

// Ignored while stopped, and not carried over a restart: each start makes streams of kStreamLength
// again.
void Telemetry::setBufferLength(uint32_t length) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (!enabled) return;
    BusyScope busy(*this);
    m_streams->output.setBufferLength(length);
}

void Telemetry::setMetricEnabled(const char* pattern, bool enable) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (enabled) m_streams->filter.setEnabled(pattern, enable);
}

// A stopped session reports false for every name, a running one with an untouched filter true.
bool Telemetry::isMetricEnabled(const char* name, bool useCache) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    if (!enabled) return false;
    MetricNameFilter& filter = m_streams->filter;
    if (filter.generation() == 0) return true;
    return useCache ? filter.isEnabledCached(name) : filter.isEnabled(name);
}

// The total already includes `transportBytes`, so callers must not add the two. Retired streams
// are not counted.
size_t Telemetry::getMemoryUsed(size_t& transportBytes) {
    Zunder::CriticalSectionLocker lock(&m_lock);
    transportBytes = m_transport->memoryUsed();
    size_t used = transportBytes + 18 * m_commands.size() + sizeof(*this);
    if (m_streams)
        used += m_streams->filter.memoryUsed() + m_streams->output.capacity() + m_streams->input.capacity() +
                sizeof(Streams) + m_streams->context.writerTable.memorySize() +
                m_streams->context.readerTable.memorySize();
    return used;
}

}  // namespace coreplayer
