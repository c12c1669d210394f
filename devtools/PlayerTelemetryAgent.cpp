/*
 * Connects one player to a telemetry session. Construction sends the player's identity, a first
 * set of figures and the categories on offer, then registers the engine's commands; after that
 * onFrame sends samples, memory and CPU figures, and other calls forward regions, 3D records and
 * script metrics. startDetailedMetrics starts the allowed categories and opens the script
 * commands, which are refused until then. Script handlers live in a table behind a collector root,
 * with their security contexts in a map keyed by name; registering, unregistering and releasing
 * must keep both in step with the session's own command list.
 */
#include "devtools/PlayerTelemetryAgent.h"

#include <atomic>
#include <cstring>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/platform/PlatformProcessor.h"
#include "devtools/PlayerTelemetryHost.h"
#include "devtools/telemetry/TelemetryConfig.h"
#include "devtools/telemetry/TelemetryMemorySampler.h"
#include "devtools/telemetry/TelemetryRecords.h"
#include "devtools/telemetry/TelemetryScriptValues.h"
#include "net/p2p/support/Sha256.h"
#include "vm/core/AvmCore.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ErrorObject.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace coreplayer {

using namespace Quenvar;

namespace {

// A ".response" with the handler's converted result.
void sendResult(TelemetryRequestContext& context, const TelemetryValue& result) {
    // A request without an id gets no answer, although its handler has already run by this point.
    if (!context.request->hasId) return;
    const int32_t id = context.request->id;
    TelemetryRecord record(TelemetryRecordTraits::response, [&](TelemetryWriter& w) {
        result.write(w);
        w.writeString(static_cast<const char*>(nullptr));
        w.writeInt(id);
    });
    context.reply->sendResponse(record);
}

// `result` is the handler's return value or, after a throw, the thrown value. `message` counts
// only when `hasMessage` is set.
struct HandlerOutcome {
    Atom result = kUndefinedAtom;
    bool threw = false;
    int32_t errorId = -1;
    bool hasMessage = false;
    std::string message;
};

// Calls the handler with the request's parameters as its one argument. A thrown Error
// gives its errorID (-1 when that is no number) and message; anything else thrown gives
// no message.
HandlerOutcome callScriptCommandHandler(ScriptObject* handler, Atom argument) {
    HandlerOutcome outcome;
    AvmCore* core = handler->core();
    ExceptionFrame frame(core);
    try {
        // The first slot is the receiver, left undefined; the count of 1 passed to call covers
        // only the argument after it.
        Atom argv[2] = {kUndefinedAtom, argument};
        outcome.result = handler->call(1, argv);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        outcome.threw = true;
        const Atom value = core->currentException ? core->currentException->atom : kUndefinedAtom;
        outcome.result = value;
        if (ErrorObject::fromAtom(value)) {
            Toplevel* toplevel = handler->toplevel();
            // Reading a property or converting the message to a string can run script and throw
            // again, so this needs a frame of its own. A second throw is swallowed and what was
            // read before it stands.
            ExceptionFrame inner(core);
            try {
                const Atom id = toplevel->getPublicProperty(value, core->internStringLatin1("errorID"));
                if (isIntegerAtom(id))
                    outcome.errorId = int32_t(atomInteger(id));
                else if (isDoubleAtom(id))
                    outcome.errorId = AvmCore::doubleToInt32(atomDouble(id));
                const Atom message = toplevel->getPublicProperty(value, core->internStringLatin1("message"));
                outcome.message = utf8Copy(core->convertToString(message));
                // Set last, so a throw during the lookup or the conversion leaves the outcome
                // without a message even when the errorID was read.
                outcome.hasMessage = true;
            } catch (const ScriptThrow& again) {
                inner.beginCatch(again);
            }
        }
    }
    return outcome;
}

uint32_t nextInstanceNumber() {
    static std::atomic<uint32_t> made{0};
    // fetch_add answers the value before the addition, so the first agent in the process is number
    // 0, and agents made on different threads still get different numbers.
    return made.fetch_add(1);
}

}  // namespace

PlayerTelemetryAgent::PlayerTelemetryAgent(PlayerTelemetryHost& player, Telemetry& session,
                                           const TelemetryConfig& config)
    : m_player(player),
      m_session(session),
      m_stage3DAllowed(config.stage3DCaptureAllowed),
      m_displayObjectsAllowed(config.displayObjectCapture),
      m_cpuCapture(config.cpuCapture),
      m_allocTracesAllowed(config.scriptObjectAllocationTraces),
      m_allAllocTracesAllowed(config.allGCAllocationTraces),
      m_allocTracesThreshold(config.gcAllocationTracesThreshold),
      m_instanceNumber(nextInstanceNumber()) {
    // The CPU baselines must be set before onFrame below, which already calls sendCpuUse when CPU
    // capture is on and measures from them.
    m_lastCpuTime = m_session.getTime();
    m_lastCpuClock = Zunder::platformCpuTimePerProcessor();
    sendIdentity();
    onFrame();
    announceCategories(config);
    for (const char* command : {".snapshot.get", ".displayList.get", ".player.gc"})
        m_session.registerCommand(command, this);
}

PlayerTelemetryAgent::~PlayerTelemetryAgent() {
    // The session was handed `this` for every command, so all of them are withdrawn before the
    // agent goes. The session must therefore still be alive here.
    releaseScriptCommands();
    for (const char* command : {".snapshot.get", ".displayList.get", ".player.gc"})
        m_session.unregisterCommand(command);
}

// Who the player is: its versions and type, the debugger flag, the process's date, its
// number, the number of the player it runs under, the root movie's version and the
// processor count.
void PlayerTelemetryAgent::sendIdentity() {
    m_session.sendMetric(".player.version", "28,0,0,126");
    m_session.sendMetric(".player.heskversion", "28.0.0.125");
    m_session.sendMetric(".player.type", "Hesk");
    m_session.sendMetric(".player.debugger", m_player.isDebuggerPlayer());
    m_session.sendMetric(".player.global.date", m_player.globalDate());
    m_session.sendMetric(".player.instance", m_instanceNumber);
    // Without a parent the metric is left out rather than sent as 0, since 0 is a real instance
    // number. The root movie's version is likewise sent only when the host can give one.
    if (const PlayerTelemetryAgent* parent = m_player.parentAgent())
        m_session.sendMetric(".player.root", parent->instanceNumber());
    if (int32_t version = 0; m_player.rootMovieVersion(version))
        m_session.sendMetric(".player.scriptplayerversion", version);
    m_session.sendMetric(".platform.cpucount", Zunder::platformProcessorCount());
}

// The sampler category is never offered; the others are offered as the settings allow.
void PlayerTelemetryAgent::announceCategories(const TelemetryConfig& config) {
    sendCategory(".tlm.category.unavailable", "sampler");
    // Only the password's SHA-256 digest is kept in the agent; startDetailedMetrics compares the
    // caller's digest with it.
    net::p2p::sha256(reinterpret_cast<const uint8_t*>(config.password.data()), config.password.size(),
                     m_passwordDigest.data());
    // CPU use is started outright, without waiting for startDetailedMetrics, because onFrame
    // measures it from the first frame on.
    if (m_cpuCapture) sendCategory(".tlm.category.start", "cpu");
    const std::pair<const char*, bool> categories[] = {
        {"3D", m_stage3DAllowed},
        {"sampler", false},
        {"displayobjects", m_displayObjectsAllowed},
        {"alloctraces", m_allocTracesAllowed},
        {"allalloctraces", m_allAllocTracesAllowed},
    };
    for (const auto& [name, allowed] : categories)
        sendCategory(allowed ? ".tlm.category.enable" : ".tlm.category.disable", name);
}

void PlayerTelemetryAgent::releaseScriptCommands() {
    // The names are needed to unregister, so the map is cleared only after the loop. With the root
    // and its pointers set to null, a second call does nothing and a later registerScriptCommand
    // builds a new table.
    for (const auto& [name, context] : m_handlerContexts) m_session.unregisterCommand(name.c_str());
    m_handlerContexts.clear();
    if (m_handlerRoot) m_handlerHeap->freeRCRoot(m_handlerRoot);
    m_handlerRoot = nullptr;
    m_handlerCore = nullptr;
    m_handlerHeap = nullptr;
}

void PlayerTelemetryAgent::onFrame() {
    // A disabled session costs a frame nothing more than this test: no samples are sent and no
    // counters are read.
    if (!m_session.isEnabled()) return;
    if (TelemetrySampler* sampler = m_player.coreSampler()) {
        sampler->sendSamples();
        // Only the memory sampler has events to flush, so a sampler of another type is passed over
        // by the cast.
        if (m_allocTracesAllowed)
            if (auto* memory = dynamic_cast<TelemetryMemorySampler*>(sampler)) memory->flushEvents();
    }
    sendMemoryMetrics();
    if (m_cpuCapture) sendCpuUse();
}

void PlayerTelemetryAgent::sendCpuUse() {
    const uint64_t now = m_session.getTime();
    // A difference of 100,000 still returns and 100,001 goes on. Returning leaves the baselines
    // alone, so short frames add up until the span is long enough, and the division below never
    // sees zero.
    if (now - m_lastCpuTime < 100'001) return;
    const double clock = Zunder::platformCpuTimePerProcessor();
    // The share per processor is scaled up by their number: with 4 processors, a clock advance of
    // 0.05 over a time difference of 200,000 gives 4 * 0.25 = 1.0.
    const double cpu = double(Zunder::platformProcessorCount()) *
                       ((clock - m_lastCpuClock) / double(now - m_lastCpuTime) * 1'000'000);
    if (cpu != m_lastCpu) {
        m_session.sendMetric(".player.cpu", cpu);
        m_lastCpu = cpu;
    }
    // The baselines move even when the figure is unchanged and not sent, so that the next figure
    // covers its own span only.
    m_lastCpuClock = clock;
    m_lastCpuTime = now;
}

namespace {

// Bytes to KiB, rounded to the nearest and truncated.
uint32_t roundedKiB(uint64_t bytes) {
    // 511 bytes give 0, 512 give 1 and 1536 give 2.
    return uint32_t((bytes + 512) >> 10);
}
uint32_t truncatedKiB(uint64_t bytes) {
    // Drops the remainder: 1535 bytes give 1 and 1023 give 0.
    return uint32_t(bytes >> 10);
}

}  // namespace

// Pages are 4 KiB, so 256 owned pages are reported as 1024. A player without a collector reports
// 0.
uint32_t managedMemoryOf(Zunder::GC* collector) {
    return collector ? uint32_t(4 * collector->policy().pagesOwned()) : 0;
}

// Every figure is KiB, from counters kept elsewhere: the page heap's, the player's
// collector's, the session's and its sampler's own use, the bitmap cache's categories,
// the streams' buffers and the other players' shares.
void PlayerTelemetryAgent::sendMemoryMetrics() {
    Zunder::GC* collector = m_player.collector();
    // Without a collector there is no page heap to ask either, and the heap figures below become
    // 0.
    const Zunder::GCHeap* pages = collector ? collector->heap() : nullptr;
    size_t transportBytes = 0;
    const size_t sessionBytes = m_session.getMemoryUsed(transportBytes);
    const TelemetrySampler* sampler = m_player.coreSampler();
    // The two parts are rounded separately, so 500 bytes in each add up to 0 KiB and not 1.
    const uint32_t tlm = roundedKiB(sessionBytes) + (sampler ? roundedKiB(sampler->memoryUsed()) : 0);
    // No process-wide network buffers are counted in this player, so the network figure
    // is the streams' buffers alone.
    const uint32_t shared = 0;
    const uint32_t network = m_player.networkMemory();

    const uint32_t* c = m_player.memoryCategoryBytes();
    // The script share, c[15], is taken out here and added back as `script` in the base, so it is
    // not counted twice. With c[0] = 10240 and c[15] = 2048 this is (10240 + 512 - 2048) >> 10 =
    // 8.
    const uint32_t bitmap = uint32_t((uint64_t(c[0]) + 512 - c[15]) >> 10);
    // When the bitmap figure comes to 0, every category below, script included, is reported as 0
    // whatever its own counter holds.
    const bool perCategory = bitmap != 0;
    const auto category = [&](uint64_t bytes) { return perCategory ? roundedKiB(bytes) : 0u; };
    const uint32_t script = category(c[15]);
    const uint32_t display = category(c[11]);
    const uint32_t cache = category(c[12]);
    // The counters are summed as 64-bit bytes and rounded once, so the sum cannot overflow and
    // small parts are not lost one by one.
    const uint32_t filter = category(uint64_t(c[5]) + c[6] + c[10]);
    const uint32_t image = category(uint64_t(c[1]) + c[2] + c[4]);
    const uint32_t data = category(c[3]);
    const uint32_t source = category(c[17]);

    const uint32_t base = bitmap + tlm + script;
    // Reported under its own name only; it is not part of the total or used figures.
    const uint32_t other = m_player.otherPlayersMemory();
    const uint64_t totalPages = pages ? pages->totalHeapPages() : 0;
    const uint64_t usedPages = pages ? pages->usedPages() : 0;
    const uint64_t inUse = collector ? collector->getBytesInUse() : 0;

    // ByteArray storage is not counted apart from the collector's in this player.
    const uint32_t byteArrays = 0;
    // The slot is the figure's place in m_lastSent and need not follow the table's order. Each
    // must stay unique, or two figures would overwrite each other's last value, and below
    // kMetricSlots, or the figure is silently dropped.
    const struct {
        uint32_t slot;
        const char* name;
        uint64_t value;
    } figures[] = {
        {0, ".mem.total", uint32_t(base + network + 4 * totalPages)},
        {1, ".mem.used", uint32_t(base + network + 4 * usedPages)},
        {2, ".mem.managed", managedMemoryOf(collector)},
        {3, ".mem.managed.used", truncatedKiB(inUse)},
        {4, ".mem.bytearray", byteArrays},
        {5, ".mem.bitmap", bitmap},
        {13, ".mem.bitmap.source", source},
        {9, ".mem.bitmap.cache", cache},
        {10, ".mem.bitmap.filter", filter},
        {11, ".mem.bitmap.image", image},
        {12, ".mem.bitmap.data", data},
        {14, ".mem.bitmap.display", display},
        {8, ".mem.script", script},
        {6, ".mem.network", network},
        {7, ".mem.network.shared", shared},
        {16, ".mem.otherinstances", other},
        {18, ".mem.telemetry.overhead", tlm},
    };
    for (const auto& figure : figures) sendIfChanged(figure.slot, figure.name, figure.value);
}

void PlayerTelemetryAgent::sendIfChanged(uint32_t slot, const char* name, uint64_t value) {
    // Keeps steady figures off the wire: a value goes out only when it differs from the one
    // remembered for its slot, and is remembered once sent.
    if (slot >= kMetricSlots || m_lastSent[slot] == value) return;
    m_session.sendMetric(name, value);
    m_lastSent[slot] = value;
}

void PlayerTelemetryAgent::startDetailedMetrics(const uint8_t* digest) {
    // A digest, when given, must be as long as m_passwordDigest, since that many bytes are
    // compared. On a mismatch the error metric is sent and nothing is started.
    if (digest && std::memcmp(digest, m_passwordDigest.data(), m_passwordDigest.size()) != 0) {
        m_session.sendMetric(".tlm.detailedMetrics.error", "Wrong password");
        return;
    }
    // From here on dispatchScriptCommand lets requests through to the script handlers.
    m_customMetricsStarted = true;
    sendCategory(".tlm.category.start", "customMetrics");
    // The sampler category is never allowed, so never started.
    const std::pair<const char*, bool> categories[] = {
        {"3D", m_stage3DAllowed},
        {"displayobjects", m_displayObjectsAllowed},
        {"alloctraces", m_allocTracesAllowed},
        {"allalloctraces", m_allAllocTracesAllowed},
    };
    for (const auto& [name, allowed] : categories)
        if (allowed) sendCategory(".tlm.category.start", name);
    // The categories are announced as started before sampling begins, and the closing metric comes
    // after both.
    startSamplers();
    m_session.sendMetric(".tlm.detailedMetrics.start", true);
}

// Sampling needs the core and the root movie's Toplevel; without them the categories
// stay announced as started with nothing sampled.
void PlayerTelemetryAgent::startSamplers() {
    if (!m_player.hasRootToplevel()) return;
    TelemetrySampler* sampler = m_player.coreSampler();
    if (!sampler) return;
    auto* memory = dynamic_cast<TelemetryMemorySampler*>(sampler);
    if (!memory) return;
    // The two kinds of trace are switched separately, and the threshold applies only to the one
    // covering all allocations.
    if (m_allocTracesAllowed) memory->startScriptTraces(&m_session);
    if (m_allAllocTracesAllowed) memory->startAllTraces(&m_session, m_allocTracesThreshold);
}

void PlayerTelemetryAgent::stopSampling() {
    TelemetrySampler* sampler = m_player.coreSampler();
    if (!sampler) return;
    // Mirrors startSamplers: with neither kind of trace allowed, the agent started nothing, so the
    // sampler is left as it is. Script commands stay open, as m_customMetricsStarted is not
    // cleared.
    if (m_allocTracesAllowed || m_allAllocTracesAllowed) sampler->stop();
}

void PlayerTelemetryAgent::recordRegion(const char* name, SObject& object, const Zunder::SRECT& rect,
                                        uint64_t start) {
    if (!m_session.isEnabled()) return;
    // An empty region counts only when the last recorded one started no earlier than it did, as
    // happens when a child's work was recorded inside it. With start = 100, a last start of 120
    // lets it through and one of 90 drops it.
    if (rect.isEmpty() && m_lastRegionStart < start) return;
    const PlayerTelemetryHost::RegionObject described = m_player.describeRegionObject(object);
    int32_t bounds[4] = {0, 0, 0, 0};
    if (!rect.isEmpty()) {
        const int32_t edges[4] = {rect.xmin, rect.xmax, rect.ymin, rect.ymax};
        // Edges are divided by the object's scale, cutting toward zero: 205 at a scale of 20 gives
        // 10. A scale of 0 gives 0 instead of a division by zero, and an empty rectangle keeps its
        // four zeros.
        for (int i = 0; i < 4; ++i) bounds[i] = described.scale ? edges[i] / described.scale : 0;
    }
    // No display-list pass marks objects as changed in this player.
    TelemetryRegionRecord record(bounds[0], bounds[1], bounds[2], bounds[3],
                                 described.name.empty() ? nullptr : described.name.c_str(),
                                 described.symbolName.c_str(), false);
    m_session.sendSpanValueMetric(name, start, &record, true);
    // Dropped regions return earlier and leave this alone, so the test for empty regions compares
    // with recorded work only.
    m_lastRegionStart = start;
}

void PlayerTelemetryAgent::sendScriptMetric(Toplevel* toplevel, const char* name, Atom value) {
    // The conversion table is local, so nothing is carried over from one sent value to the next.
    TelemetryConversionTable table;
    const TelemetryValue converted = atomToTelemetryValue(toplevel, value, table);
    m_session.sendMetric(name, converted, true);
}

void PlayerTelemetryAgent::sendScriptSpanMetric(Toplevel* toplevel, const char* name, uint64_t start,
                                                Atom value) {
    TelemetryConversionTable table;
    const TelemetryValue converted = atomToTelemetryValue(toplevel, value, table);
    m_session.sendSpanValueMetric(name, start, converted, false, true);
}

void PlayerTelemetryAgent::send3DSpan(const char* name, uint64_t start, uint32_t value) {
    // A double holds every 32-bit value exactly, so nothing is lost in the conversion.
    m_session.sendSpanValueMetric(name, start, TelemetryValue::number(double(value)));
}

void PlayerTelemetryAgent::send3DCallSpan(const char* name, uint64_t start, TelemetryObject& record) {
    m_session.sendSpanValueMetric(name, start, &record);
}

void PlayerTelemetryAgent::send3DMetric(const char* name, TelemetryObject& record) {
    m_session.sendMetric(name, &record);
}

void PlayerTelemetryAgent::registerScriptCommand(String* name, ScriptObject* handler,
                                                 SecurityContext* context) {
    // The table is made on the first registration, with the core and heap of that handler; later
    // handlers go into the same table, so they must belong to the same core.
    if (!m_handlerRoot) {
        m_handlerCore = handler->core();
        m_handlerHeap = m_handlerCore->gc;
        // The agent is not a collected object, so a pointer held in it would not keep the table
        // alive. The root is memory the collector scans, and through it the table and the handlers
        // stay reachable until freeRCRoot.
        m_handlerRoot =
            static_cast<HeapAtomHashtable**>(m_handlerHeap->allocRCRoot(sizeof(HeapAtomHashtable*)));
        *m_handlerRoot = new (m_handlerHeap) HeapAtomHashtable(m_handlerHeap, 2);
    }
    // Interning gives equal names one String, so the atom made from it can serve as the key and
    // later lookups by text find it.
    String* key = m_handlerCore->internString(name);
    (*m_handlerRoot)->add(stringToAtom(key), handler->toAtom());
    const std::string text = utf8Copy(name);
    // Registering a name again replaces its security context.
    m_handlerContexts[text] = context;
    m_session.registerCommand(text.c_str(), this);
}

void PlayerTelemetryAgent::unregisterScriptCommand(String* name) {
    // No root means that no script command has been registered since the last release, and
    // m_handlerCore, needed for interning, is null.
    if (!m_handlerRoot) return;
    (*m_handlerRoot)->remove(stringToAtom(m_handlerCore->internString(name)));
    const std::string text = utf8Copy(name);
    m_handlerContexts.erase(text);
    // The table itself stays, even when empty; only releaseScriptCommands frees it.
    m_session.unregisterCommand(text.c_str());
}

Atom PlayerTelemetryAgent::lookupScriptCommand(String* name) {
    if (!m_handlerRoot) return kUndefinedAtom;
    return (*m_handlerRoot)->get(stringToAtom(m_handlerCore->internString(name)));
}

SecurityContext* PlayerTelemetryAgent::commandSecurityContext(String* name) {
    // Looked up by the UTF-8 text, the same key registerScriptCommand stored; a name that is not
    // registered gives null.
    auto found = m_handlerContexts.find(utf8Copy(name));
    return found == m_handlerContexts.end() ? nullptr : found->second;
}

Atom PlayerTelemetryAgent::findScriptCommand(const std::string& name) {
    if (!m_handlerRoot) return kUndefinedAtom;
    // The request carries its method as UTF-8, so it is interned first to reach the very String
    // used as the key at registration.
    String* key =
        m_handlerCore->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
    return (*m_handlerRoot)->get(stringToAtom(key));
}

// The profiler's ".player.gc" asks the player's collector for a full collection at its
// next opportunity, with no reply; the other engine commands are not served here and get
// the session's "Invalid method" answer.
bool PlayerTelemetryAgent::handle(TelemetryRequestContext& context) {
    // A leading dot marks an engine command, so a script command registered under such a name does
    // not reach its handler from here.
    const std::string& method = context.request->method;
    if (method.empty() || method[0] != '.') return dispatchScriptCommand(context);
    if (method != ".player.gc") return false;
    // Only a flag is set, so no collection runs in the middle of handling the request.
    if (Zunder::GC* collector = m_player.collector()) collector->policy().collectionRequested = true;
    return true;
}

bool PlayerTelemetryAgent::dispatchScriptCommand(TelemetryRequestContext& context) {
    const Atom handler = findScriptCommand(context.request->method);
    // The refusal is sent here and the request reported as handled, so that the session does not
    // answer it a second time.
    if (!m_customMetricsStarted) {
        sendErrorResponse(context, int32_t(TelemetryCommandError::InvalidMethod), "Invalid method");
        return true;
    }
    // The null object also carries the object tag, hence both tests. Returning false leaves the
    // answer for an unknown command to the session.
    if (!isObjectAtom(handler) || isNullAtom(handler)) return false;
    ScriptObject* function = atomObject(handler);
    // The handler receives null when the request has no parameters or when they do not convert to
    // a script Array.
    Atom argument = kNullObjectAtom;
    if (TelemetryArray* params = context.request->params) {
        const TelemetryValue wrapped = TelemetryValue::object(TelemetryValueType::Array, params);
        const Atom converted = telemetryValueToAtom(wrapped, function->toplevel());
        if (isObjectAtom(converted) && !isNullAtom(converted) && atomObject(converted)->asArray())
            argument = converted;
    }
    HandlerOutcome outcome = callScriptCommandHandler(function, argument);
    // A handler that returns nothing still gets a reply, carrying its converted undefined.
    if (!outcome.threw) {
        TelemetryConversionTable table;
        const TelemetryValue result = atomToTelemetryValue(function->toplevel(), outcome.result, table);
        sendResult(context, result);
    } else if (!outcome.hasMessage) {
        // Covers both a thrown value that is no Error and an Error whose message could not be
        // read; the code is -1 even if an errorID was found.
        sendErrorResponse(context, -1, "Unknown error");
    } else {
        sendErrorResponse(context, outcome.errorId, outcome.message.c_str());
    }
    return true;
}

}  // namespace coreplayer
