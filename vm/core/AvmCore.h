#pragma once
// One instance of the script virtual machine.
//
// The core is a root of its collector, allocated from FixedMalloc, so the collector
// scans it conservatively. It holds one counted reference to each string it caches
// (the empty string, one string per code unit 0x00-0x7F and the constant names the
// conversions answer with), so those strings live as long as the core; string creators
// hand them out instead of allocating. The boxed NaN is an uncounted double box that
// only the core's own word keeps alive.
//
// The atom operations (boxing, conversions, comparisons, typeof, type tests and the
// counted atom stores) live in AvmCoreAtoms.cpp; the encoding is in Atom.h.
//
// Interning (AvmCoreInterning.cpp) keeps one canonical string per text and one
// canonical namespace per (URI, kind, API version), so names compare by identity. Both
// tables are open-addressing word arrays in system memory: the collector does not scan
// them, so they never keep an entry alive. Each entry holds one counted reference and
// every interned string carries its interned flag. Before each sweep the entries the
// collector did not mark leave the tables: a string entry becomes the deleted marker 1
// (reused by later insertions, dropped by the next rebuild), a namespace entry becomes
// empty and the namespace table is rebuilt; the sweep destroys what leaves, so the
// reference it held is given up without entering the zero-count table. A string's
// probe starts at its home slot (stringHomeSlot): a run of 16 entries picked by mixed
// bits of its hash, so that hashes differing only in a few bits still spread over the
// table, and the entry of the run picked by the hash's low bits, so that names counting
// up share cache lines instead of each missing on one of its own; a namespace's starts
// at its URI word. Probes step by
// 7, 8, 9, ...; both tables are rebuilt before they pass 80 percent, deleted markers
// counted. A purge that leaves markers in more than a quarter of the string table, and
// no fewer markers than strings, rebuilds it at once, at the smallest size that held
// what the table held before the purge, and an eighth more, below 80 percent: every miss
// would walk past the markers, new strings take empty entries as often as markers, and
// the strings that die between sweeps would otherwise push the table past 80 percent and
// double it again and again.

#include <atomic>
#include <cstdint>

#include "base/memory/GCRoot.h"
#include "base/vmpi/VMList.h"
#include "vm/core/ApiVersion.h"
#include "vm/core/Atom.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/RegExpCache.h"
#include "vm/runtime/DomainMgr.h"
#include "vm/workers/FixedHeapRef.h"
#include "vm/workers/WorkerCore.h"

namespace Zunder {
class GCWeakRef;
}  // namespace Zunder

namespace Quenvar {

class AbcEnv;
class AtomObjectModel;
class BlockNatives;
class CallStackNode;
class ClassClosure;
class CodeBuffer;
class CodeContextFactory;
class Domain;
class ScriptEnv;
class Toplevel;
class VTable;
struct LibraryBlock;
struct CompiledBlockRecord;
class PoolObject;
class RecordPoolTable;
class CodeContext;
class CompatibilityFlags;
class ExceptionFrame;
class ExecutionService;
struct ExceptionHandler;
class MethodEnv;
class MethodFrame;
class MethodInfo;
struct MethodRuleList;
class Multiname;
class Sampler;
class TelemetrySampleTarget;
class ScriptObject;
class StackTrace;
class TelemetryConnection;
class Exception;
class VMDebugger;
class Isolate;
class ObjectPrinter;
class GCOutputStream;
class HeapAtomHashtable;
class Namespace;
class NamespaceSet;
class QCache;
class String;
class Traits;
struct ErrorTextEntry;

class AvmCore : public Zunder::GCRoot, public WorkerCore {
public:
    static constexpr int kCharStringCount = 128;

    // Capacities of the three caches, as the host's settings give them.
    struct CacheSizes {
        uint16_t bindings = 32;
        uint16_t metadata = 1;
        uint16_t methods = 32;
    };

    AvmCore(Zunder::GC* gc, uint32_t apiVersionSeries);
    ~AvmCore() override;
    AvmCore(const AvmCore&) = delete;
    AvmCore& operator=(const AvmCore&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    // The core that `gc` runs, which the core records in its collector; null when none.
    // Strings know their collector, not their core; this is how they reach its caches.
    static AvmCore* coreOf(const Zunder::GC* gc);

    // ----- atoms: boxing and conversions
    Atom doubleToAtom(double value);
    Atom booleanAtom(Atom atom);
    Atom numberAtom(Atom atom);
    static bool toBoolean(Atom atom);
    double toNumber(Atom atom);
    int32_t toInt32(Atom atom);
    static int32_t doubleToInt32(double value);
    static int32_t doubleToInt32Fast(double value);
    Atom toPrimitive(Atom atom);
    String* convertToString(Atom atom);
    String* coerceToString(Atom atom);
    String* doubleToString(double value);

    // ----- atoms: operators
    Atom equals(Atom lhs, Atom rhs);
    Atom strictEquals(Atom lhs, Atom rhs);
    Atom compare(Atom lhs, Atom rhs);
    String* typeOf(Atom atom);
    // The add operator of compiled code: numbers as doubles, two strings joined; the rest
    // as the interpreter adds them.
    Atom add(Atom a, Atom b);

    // ----- atoms: type tests
    bool istype(Atom atom, Traits* type);
    bool isBuiltinType(Atom atom, uint32_t code);
    bool isBuiltinTypeMask(Atom atom, uint32_t mask);
    bool isDictionary(Atom atom);
    ScriptObject* asXML(Atom atom);
    ScriptObject* asXMLList(Atom atom);
    ScriptObject* asQName(Atom atom);
    void* xmlNodeOf(Atom atom);

    // ----- atoms: integer arithmetic
    Atom addIntToAtom(Atom atom, int32_t delta);
    Atom addIntToAtomAsInt32(Atom atom, int32_t delta);

    // ----- atoms: counted stores into collected slots
    // The new atom's referent is retained before the old one is released, so storing an
    // atom over itself never lets its count reach zero.
    static void atomWriteBarrier(Zunder::GC* gc, const void* container, Atom* slot, Atom value);
    // For a slot that holds nothing yet.
    static void atomWriteBarrierInit(Zunder::GC* gc, const void* container, Atom* slot, Atom value);
    static void atomWriteBarrierClear(Atom* slot);
    static void releaseAtomRegion(Atom* slots, uint32_t count);
    static void releaseAtomRegionToNull(Atom* slots, uint32_t count);

    // ----- XML names and text (AvmCoreXml.cpp)
    // An NCName of XML: a letter or '_', then letters, digits, '-', '.', '_', combining
    // characters and extenders; never a colon.
    bool isXMLName(Atom atom);
    // A Name of XML markup over units [start, end) of `text`: as above, with colons
    // allowed anywhere (prefixes are checked when the name is resolved).
    static bool isXMLMarkupName(const String* text, int32_t start, int32_t end);
    // The E4X text of a value for XML output.
    String* toXMLString(Atom atom);
    // With `trim`, XML white space at both ends is dropped first.
    String* escapeElementValue(String* text, bool trim);
    String* escapeAttributeValue(Atom value);

    // ----- interning strings
    // A negative length means "up to the terminating zero" wherever a length is taken.
    String* internString(String* string);
    String* internStringLatin1(const char* bytes, int32_t length = -1);
    // Null when `strict` and the bytes are not valid UTF-8.
    String* internStringUTF8(const uint8_t* bytes, int32_t length, bool constant = false,
                             bool strict = false);
    String* internStringUTF16(const char16_t* units, int32_t length = -1);
    String* internSubstring(String* string, int32_t start, int32_t end);
    // A new string refers to the constant bytes, which must outlive the core.
    String* internConstantStringLatin1(const char* text);
    String* internInt(int32_t value);
    String* internUint32(uint32_t value);
    String* internDouble(double value);
    String* internAtom(Atom atom);
    String* internStringAtom(Atom atom);
    // The lookups never add.
    bool findInternedUint32(uint32_t value, String*& string);
    String* findInternedStringUTF8(const uint8_t* bytes, int32_t length);

    // ----- new strings, not interned
    String* newConstantStringLatin1(const char* text);
    String* newStringLatin1(const char* bytes, int32_t length = -1);
    String* newStringUTF8(const uint8_t* bytes, int32_t length, bool strict = false);
    String* newStringUTF8FromCString(const char* text);
    String* newStringUTF16(const char16_t* units, int32_t length);
    String* newStringUTF16Swapped(const char16_t* units, int32_t length, bool bigEndian);
    String* concatStrings(String* left, String* right);
    String* intToString(int32_t value);
    String* uintToString(uint32_t value);

    // ----- namespaces and API versions
    static constexpr int kApiVersionCount = 69;
    static constexpr int32_t kLatestApiVersion = 68;
    // The first and last code unit that end a URI with an API version marker.
    static constexpr char16_t kFirstVersionMarker = 0xE294;
    static constexpr char16_t kLastVersionMarker = 0xE2D8;
    // Row v: the rank of API version v in each of the two series.
    static const uint32_t apiVersionTable[kApiVersionCount][2];
    // The rank of `version` in this core's series; versions outside 0..68 are taken as
    // the nearest one.
    ApiVersionRank rankOf(ApiVersion version) const;

    Namespace* internNamespace(Namespace* ns);
    Namespace* findNamespace(uintptr_t uriAndKind, ApiVersionRank rank);
    // A new namespace carrying the rank of `version`.
    Namespace* newNamespaceWithVersion(String* uri, uint32_t kind, ApiVersion version);
    Namespace* newNamespaceForURI(String* uri, uint32_t kind);
    // A namespace of the running code's API version from a script value: a namespace's
    // prefix and URI, a QName's known URI, or the value's string form as URI.
    Namespace* newNamespace(Atom value, uint32_t kind);
    // The two-argument construction: the URI as above; a prefix kept only when it is
    // undefined, the core's empty string, or an XML name. Null when an empty URI is given
    // a prefix other than the empty one (the caller raises the error).
    Namespace* newNamespaceFromAtoms(Atom prefix, Atom uri, uint32_t kind);
    Namespace* getVersionedNamespace(Namespace* ns, ApiVersionRank rank);
    // The public namespace of the running code's API version.
    Namespace* findPublicNamespace();
    // The one namespace definitions named by `set` are added under: the set's first
    // member at the lowest rank (in this core's series) of the members' versions;
    // null for an empty set.
    Namespace* getDefinitionNamespace(const NamespaceSet* set);
    // `uris` ends with a null entry.
    void addVersionedURIs(const char* const* uris);
    bool isVersionedURI(String* uri);
    // When the last unit of `string` is a version marker: the version it stands for, the
    // interned string without it, and true.
    bool stripVersionMarker(String*& string, ApiVersion& version);

    // ----- error messages (AvmCoreErrors.cpp)
    // "Error #" and the decimal id; with a debugger attached and a template for the id
    // in the language of `determineLanguage`, then ": " and the template, placeholders
    // still in it. The host overrides it to put texts of its own first.
    virtual String* getErrorMessage(int32_t errorId);
    // The index of the language of error texts, decided once and kept in
    // `languageIndex`. The host overrides it to map its locale.
    virtual int32_t determineLanguage();
    // The message of `errorId` with "%1", "%2" and "%3" replaced by the text of the
    // arguments (nothing for a null one); the empty string when there is no message.
    // Raising an error formats its message here and nowhere else.
    String* formatErrorMessageV(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr,
                                String* a3 = nullptr);
    // The text paired with `errorId` in a table sorted by id, as a new string; null when
    // the table has no such id.
    String* findErrorText(int32_t errorId, const ErrorTextEntry* entries, int32_t count,
                          const char* const* texts);
    // A value as an argument of an error message: as the writer prints it.
    String* atomToErrorString(Atom atom);
    // The name part; the empty string for null.
    String* multinameToErrorString(const Multiname* name);
    // "*" for null; "class " and the instance type's text for a class type; otherwise the
    // namespace URI and "." when the URI is not empty, then the name.
    String* traitsToErrorString(const Traits* type);
    // The printable name and "()"; the empty string for null.
    String* methodToErrorString(MethodInfo* method);

    // ----- raising (AvmCoreThrow.cpp); none of the throws returns
    // An instance of `errorClass` with the formatted message and the id.
    Atom newErrorV(ScriptObject* errorClass, int32_t errorId, String* a1 = nullptr, String* a2 = nullptr,
                   String* a3 = nullptr);
    // Throws `newErrorV` of the same arguments.
    [[noreturn]] void throwErrorV(ScriptObject* errorClass, int32_t errorId, String* a1 = nullptr,
                                  String* a2 = nullptr, String* a3 = nullptr);
    [[noreturn]] void throwAtom(Atom atom);
    [[noreturn]] void throwException(Exception* exception);
    // Whether a handler will take the exception, judged from the exception frames and,
    // for frames that search script handlers, the debugger call stack.
    bool willExceptionBeCaught(Exception* exception);
    // The first handler of `method` that covers `position` and accepts the thrown
    // value; null (index -1) when none does or the exception cannot be caught.
    const ExceptionHandler* findExceptionHandler(MethodInfo* method, int32_t position, Exception* exception,
                                                 int32_t* handlerIndex);
    // As above; without a handler the exception continues outward.
    const ExceptionHandler* findExceptionHandlerOrRethrow(MethodInfo* method, int32_t position,
                                                          Exception* exception, int32_t* handlerIndex);
    // One line per running script method, innermost first.
    void writeMethodFrameNames(PrintWriter& writer);
    // The stack of the running code, or null when traces are off for it.
    StackTrace* newStackTrace();
    // The trace an Error object took when it was made; a new one for other values.
    StackTrace* stackTraceOf(Atom atom);

    // ----- running code (AvmCoreRunning.cpp)
    enum InterruptReason : uint32_t {
        kNoInterrupt = 0,
        kScriptTimeout = 1,
        kTerminate = 2,
        kSafepoint = 3,
    };
    // The code context of the innermost running non-builtin code, or null.
    CodeContext* codeContext() const;
    CompatibilityFlags* currentCompatibilityFlags() const;
    ApiVersion getApiVersionFromCallStack();
    bool isNamespaceVisible(const Namespace* ns);
    // The default XML namespace of the running code; the public namespace when no
    // code runs, null when no frame names one.
    Namespace* dxns() const;
    void setDxns(MethodFrame* frame, String* uri);
    void setDxnsAtom(MethodFrame* frame, Atom uri);
    bool isScriptIdle() const;
    // Stores up to `max` running methods, innermost first; max + 1 when there are more.
    int32_t getRunningMethods(MethodInfo** methods, int32_t max) const;
    String* methodNameOf(MethodInfo* method);
    void attachCpuSampleSource(void* source);
    void setSampleTickPending() { sampleTickPending.store(1, std::memory_order_relaxed); }
    void clearSampleTickPending() { sampleTickPending.store(0, std::memory_order_relaxed); }

    void setStackLimit(uintptr_t address);
    // Called from any thread.
    void raiseInterrupt(int32_t reason) override;
    void clearInterrupt() override { interruptState.store(kNoInterrupt); }
    // Native operations that recurse check the stack before going deeper.
    static void checkStack(AvmCore* core, MethodEnv* env);
    // The same check at the entry of every interpreted activation of `env`, inline there.
    static void checkStackInInterpreter(AvmCore* core, MethodEnv* env) {
        char here;
        if (reinterpret_cast<uintptr_t>(&here) < core->stackLimit) [[unlikely]]
            core->handleStackOverflow(env);
    }
    void handleStackOverflow(MethodEnv* env);
    void handleInterrupt(MethodEnv* env, bool mayDispatch);
    void handleInterruptFromCode(MethodFrame* frame);

    // ----- the core as a worker's core (AvmCoreWorkers.cpp)
    std::atomic<int32_t>& interruptWord() override { return interruptState; }
    // Hands a reason taken from the word to the host's interrupt handler, with the
    // innermost running method's environment.
    void runInterruptHandler(int32_t reason) override;
    FixedHeapRef<Isolate>& isolateReference() override { return isolate; }
    uintptr_t stackBase() override { return threadStackBase; }
    void refreshDomainMemory() override;
    // The isolate this core runs, or null when the core is bound to none.
    Isolate* boundIsolate() const { return isolate.get(); }

    // ----- host hooks
    virtual void onFirstTryFrame() {}
    virtual void onCatch(int32_t /*catchKind*/) {}
    // An error that script run for `object` (an event listener, an event's construction)
    // threw and nothing caught: a host with an uncaught-error report takes it; a bare
    // core has nobody to tell.
    virtual void reportUncaughtErrorForObject(ScriptObject* /*object*/, Exception* /*exception*/) {}
    virtual CompatibilityFlags* newCompatibilityFlags(int32_t contentVersion);
    // The host supplies these three; a core without a host stops when asked.
    virtual ApiVersion getDefaultApiVersion();
    virtual void interrupt(MethodEnv* env, uint32_t reason);
    virtual void stackOverflow(MethodEnv* env);
    // Makes the execution manager, which decides how methods run and installs their
    // entries; the caller stores it in `execMgrInterface`.
    virtual ExecutionService* createExecMgr();

    // ----- start-up and loading blocks (AvmCoreBootstrap.cpp)
    // Loads the builtin block into `builtinDomain`; once per core, before any toplevel.
    // Makes the execution manager first, so every builtin method gets its entries.
    void initBuiltinPool(const LibraryBlock& builtin, int32_t mode = 0);
    // The builtin toplevel of a new code domain: the Object and Class classes, the
    // global object and the builtin scripts' environments; unless the core only
    // verifies, the core script has run and the Error class exists.
    Toplevel* initToplevel(CodeContextFactory* factory);
    PoolObject* parseActionBlock(CodeBuffer* code, Toplevel* toplevel, Domain* domain, BlockNatives* natives,
                                 ApiVersion apiVersion);
    // Parses and prepares a block; VerifyError 1047 when it has no script. Returns the
    // entry script's environment; no initializer has run.
    ScriptEnv* handleActionBlock(CodeBuffer* code, Toplevel* toplevel, Domain* domain,
                                 CodeContext* codeContext, ApiVersion apiVersion, BlockNatives* natives);
    ScriptEnv* handleActionPool(Toplevel* toplevel, AbcEnv* abcEnv);
    ScriptEnv* prepareScript(Toplevel* toplevel, AbcEnv* abcEnv, Traits* scriptType);
    VTable* newVTable(Traits* type, VTable* base, Toplevel* toplevel);
    // Loads every block a loaded compiled-script record depends on that this core has
    // not loaded yet, depth first in list order.
    void loadDependentBlocks(Toplevel* toplevel, Domain* domain, CodeContext* codeContext);
    // Whether a loaded compiled-script record names a block this core has not loaded, so
    // loadDependentBlocks has work: callers skip setting up a code context otherwise.
    bool hasUnloadedDependencies();
    void addLivePool(PoolObject* pool);
    void destroyLivePools();
    // The toplevel of a new code domain; the host returns its own kind.
    virtual Toplevel* createToplevel(AbcEnv* abcEnv);

    // ----- compiled-script records (AvmCoreRecords.cpp)
    // The pool this core made from `record`, or null.
    PoolObject* poolForRecord(const CompiledBlockRecord* record) const;
    // Records the pool made from `record`; a record has at most one pool per core.
    void addPoolForRecord(const CompiledBlockRecord* record, PoolObject* pool);

    // ----- compiled regular expressions (AvmCoreRegExp.cpp)
    // The entry holding the compilation of (pattern, flags), with `hit` set; on a miss
    // an empty entry for the caller to fill, or null while the cache is off.
    RegExpCacheEntry* regexpCacheLookup(String* pattern, String* flags, bool& hit) {
        return regexpCache.lookup(pattern, flags, hit);
    }
    bool regexpCacheContains(String* pattern, String* flags) const {
        return regexpCache.contains(pattern, flags);
    }
    static void regexpCacheClearEntry(RegExpCacheEntry& entry) { RegExpCache::clearEntry(entry); }
    // A new instance of the RegExp class `regexpClass`, of its instance type and with its
    // prototype, from `pattern` and `flags` (null: the pattern may carry its own).
    ScriptObject* newRegExp(ClassClosure* regexpClass, String* pattern, String* flags);

    // ----- collector callbacks
    // Also empties and re-enables the regular-expression cache.
    virtual void presweep();
    virtual void postsweep() {}

    // ----- configuration and output
    // Sets each cache's capacity, discarding what the cache held.
    void setCacheSize(const CacheSizes& sizes);
    void flushCaches();
    void setConsoleStream(GCOutputStream* stream) { console.setStream(stream); }

    uint32_t apiVersionSeries;
    uint32_t apiVersionSeriesMask;
    // Verbose and diagnostic output; the host attaches the stream.
    PrintWriter console{this, nullptr};
    Zunder::GC* gc;
    uint32_t verboseFlags = 0;
    // The host's verbose-only rule text (not copied; null: every method is traced) and
    // the rules parsed from it on the first method-level query.
    const char* verboseOnly = nullptr;
    MethodRuleList* verboseOnlyRuleList = nullptr;
    // Whether to trace the categories of `mask`, for `method` or (null) in general.
    bool isVerbose(uint32_t mask, MethodInfo* method = nullptr);
    // The language of error texts; negative until `determineLanguage` decides it.
    int32_t languageIndex = -1;
    // Present only while a debugger runs: made once by the host through `createDebugger`
    // (a collected object, kept alive by this field).
    VMDebugger* debugger = nullptr;
    // The core's debugger at start-up: none for the VM alone.
    virtual VMDebugger* createDebugger(uint32_t /*traceLevel*/) { return nullptr; }
    // The debugger is told of caught exceptions too.
    bool passAllExceptionsToDebugger = false;
    // Attached by the host; neither is owned by the core.
    Sampler* sampler = nullptr;
    // The core's script sampler, made on first use and kept in `sampler`; the VM alone
    // has none to make, so the default answers null.
    virtual Sampler* createSampler() { return nullptr; }

    // ----- sampling
    // The telemetry sampler of this core (not owned); a new one starts with no request.
    void setTelemetrySampler(TelemetrySampleTarget* target) {
        telemetrySampler = target;
        telemetrySampleRequest.store(0, std::memory_order_relaxed);
    }
    // Called from the sampler's timer thread.
    void requestSample() { telemetrySampleRequest.store(1, std::memory_order_release); }
    void withdrawSampleRequest() { telemetrySampleRequest.store(0, std::memory_order_relaxed); }
    bool sampleRequested() const { return telemetrySampleRequest.load(std::memory_order_relaxed) != 0; }
    // A sample check: one test while no sampler is attached and no sample is requested.
    [[gnu::always_inline]] void sampleCheck() {
        if ((reinterpret_cast<uintptr_t>(sampler) | telemetrySampleRequest.load(std::memory_order_relaxed)) !=
            0) [[unlikely]]
            takeDueSamples();
    }
    // The script sampler's due samples, then the telemetry sampler's requested one.
    void takeDueSamples();
    // Whether no script method runs (no method frame of this core has an environment).
    bool hasNoScriptFrame() const;
    // The method keys of the running script methods, innermost first, at most `max`;
    // answers max + 1 when there are more, else the number written.
    uint32_t getScriptFrameKeys(uint64_t* keys, uint32_t max) const;
    // The name of the method a key stands for.
    String* methodNameForKey(uint64_t key);
    TelemetrySampleTarget* telemetrySampler = nullptr;
    // Set by the telemetry sampler's timer thread, cleared on this core's thread.
    std::atomic<uint32_t> telemetrySampleRequest{0};
    TelemetryConnection* telemetry = nullptr;
    // The method-trace settings scripts read and set: a level for the file, one for the
    // listener, and the listener function, which the core holds with a reference of its
    // own (`setTraceListener`).
    struct TraceSettings {
        int32_t fileLevel = 0;
        int32_t listenerLevel = 0;
        ScriptObject* listener = nullptr;
    } traceSettings;
    // Null clears the listener.
    void setTraceListener(ScriptObject* listener);

    // The running code: the innermost method frame, debugger call-stack entry and
    // exception frame, each linking to the next outer one; and the exception in flight.
    MethodFrame* currentMethodFrame = nullptr;
    CallStackNode* callStack = nullptr;
    ExceptionFrame* exceptionFrame = nullptr;
    Exception* currentException = nullptr;
    // Used when no content's code runs.
    CompatibilityFlags* defaultCompatibilityFlags = nullptr;
    // The pools made from compiled-script records.
    RecordPoolTable* recordPools = nullptr;
    // The lowest native stack address code may use; while an interrupt is pending the
    // host may lower it to 0 or raise it to force the next check.
    uintptr_t stackLimit = 0;
    uintptr_t savedStackLimit = 0;
    // An int word, so a safepoint record can point at it as its request word.
    std::atomic<int32_t> interruptState{kNoInterrupt};
    // Written by the core's thread, and by `raiseInterrupt` while a safepoint
    // request holds the interrupt word.
    std::atomic<uint32_t> pendingInterrupt{kNoInterrupt};
    std::atomic<uint32_t> sampleTickPending{0};
    // The worker this core runs, set and cleared by its aggregate; empty for a core
    // outside every worker.
    FixedHeapRef<Isolate> isolate;
    // The upper end of the stack of the thread that made the core.
    uintptr_t threadStackBase = 0;
    bool cpuSamplingOn = false;
    void* cpuSampleSource = nullptr;
    // The most recently used type bindings, type metadata and method signatures, kept
    // alive while their owners hold only weak references to them.
    RegExpCache regexpCache;
    QCache* bindingsCache = nullptr;
    QCache* metadataCache = nullptr;
    QCache* signatureCache = nullptr;
    // Installed by the object model before any object, namespace or type exists.
    AtomObjectModel* objectModel = nullptr;
    // Installed by the object model with it; the console prints objects through it.
    ObjectPrinter* objectPrinter = nullptr;
    // The constant names the VM compares against, interned over their constant bytes
    // (no copy), each holding one counted reference. "<anonymous>" alone is not
    // interned.
    String* constructorString = nullptr;
    String* undefinedString = nullptr;
    String* nullString = nullptr;
    String* trueString = nullptr;
    String* falseString = nullptr;
    String* toStringString = nullptr;
    String* toLocaleStringString = nullptr;
    String* valueOfString = nullptr;
    String* valueString = nullptr;
    String* lengthString = nullptr;
    String* objectString = nullptr;
    String* booleanString = nullptr;
    String* voidString = nullptr;
    String* numberString = nullptr;
    String* stringString = nullptr;
    String* xmlString = nullptr;
    String* functionString = nullptr;
    String* globalString = nullptr;
    String* calleeString = nullptr;
    String* uriString = nullptr;
    String* prefixString = nullptr;
    String* needsDxnsString = nullptr;
    String* versionString = nullptr;
    String* anonymousString = nullptr;
    String* littleEndianString = nullptr;
    String* bigEndianString = nullptr;
    String* parentString = nullptr;
    String* attributeString = nullptr;
    String* commentString = nullptr;
    String* processingInstructionString = nullptr;
    String* elementString = nullptr;
    String* textString = nullptr;
    String* attributeAddedString = nullptr;
    String* attributeRemovedString = nullptr;
    String* attributeChangedString = nullptr;
    String* nodeAddedString = nullptr;
    String* nodeRemovedString = nullptr;
    String* nodeChangedString = nullptr;
    String* namespaceAddedString = nullptr;
    String* namespaceRemovedString = nullptr;
    String* namespaceSetString = nullptr;
    String* nameSetString = nullptr;
    String* textSetString = nullptr;
    String* localNameString = nullptr;
    String* indexString = nullptr;
    String* inputString = nullptr;
    String* emptyCtorString = nullptr;
    String* mathClassString = nullptr;
    String* numberClassString = nullptr;
    String* starString = nullptr;
    String* colonString = nullptr;
    String* underscoreString = nullptr;
    // The URI the prefix "xml" is bound to.
    String* xmlPrefixUriString = nullptr;
    String* zeroString = nullptr;
    String* classDollarString = nullptr;
    String* vectorNumberString = nullptr;
    String* vectorIntString = nullptr;
    String* vectorUintString = nullptr;
    String* vectorObjectString = nullptr;
    String* execPolicyString = nullptr;
    String* osrString = nullptr;
    // "none", "new", "canstart", "starting", "running", "finishing", "terminated",
    // "failed", "aborted", "exception": the states of a worker.
    static constexpr int kWorkerStateCount = 10;
    String* workerStateStrings[kWorkerStateCount] = {};
    // The quiet NaN with bits 0x7FFFFFFFE0000000, boxed once.
    Atom nanAtom = kUndefinedAtom;
    String* booleanStrings[2] = {};
    String* charStrings[kCharStringCount] = {};
    String* emptyString = nullptr;

    // The intern tables. Entries: 0 empty, 1 deleted (strings only), else the object; a
    // string entry carries 16 bits of the string's hash above its 48-bit address.
    uintptr_t* strings = nullptr;
    // Beside each string entry its string's whole hash, so that a rebuild places the
    // strings again without reading them; undefined beside other entries.
    uint32_t* stringHashes = nullptr;
    uintptr_t* namespaces = nullptr;
    uint32_t stringCount = 0;
    uint32_t deletedStringCount = 0;
    uint32_t namespaceCount = 0;
    int32_t stringTableSize = 1024;
    int32_t namespaceTableSize = 1024;
    // Where the probe path of a string of hash `hash` starts in a table of `tableSize`
    // (a power of two, at least 1024) entries: in the run of 16 entries picked by the top
    // bits of the rest of the hash times the golden-ratio word, at the entry its low four
    // bits pick. Texts that differ in their last unit only (names counting up) differ in
    // those bits, so they share a few cache lines.
    static constexpr uint32_t kHomeRunBits = 4;
    static uint32_t stringHomeSlot(int32_t hash, int32_t tableSize) {
        const uint32_t logRuns = uint32_t(__builtin_ctz(uint32_t(tableSize))) - kHomeRunBits;
        const uint64_t mixed = uint64_t(uint32_t(hash) >> kHomeRunBits) * kGoldenRatioWord;
        return (uint32_t(mixed >> (64 - logRuns)) << kHomeRunBits) |
               (uint32_t(hash) & ((1u << kHomeRunBits) - 1));
    }
    // A purge leaves deleted markers in at most 1 / kDeletedMarkerShare of the string table.
    static constexpr uint32_t kDeletedMarkerShare = 4;
    bool tooManyDeletedStrings() const {
        return uint64_t(deletedStringCount) * kDeletedMarkerShare > uint64_t(stringTableSize);
    }
    // URIs (string atoms, value true) whose public namespaces are versioned.
    HeapAtomHashtable* versionedURIs = nullptr;
    // The public namespace of API version 0, counted; and one per API version.
    Namespace* publicNamespace = nullptr;
    NamespaceSet* publicNamespaces = nullptr;
    // The builtin types, filled while the builtin block is loaded: entry k - 1 is the
    // instance type of builtin kind k (1..25), then the class types of Object, Class,
    // Math, int, uint, String, Number, Boolean and Vector.
    static constexpr int kBuiltinTraitsCount = 34;
    Traits* builtinTraits[kBuiltinTraitsCount] = {};
    // Record method names while parsing; without them methods print as "MethodInfo-"
    // and their id.
    bool methodNames = true;
    // Method names print "Vector$double", "Vector$int", "Vector$uint" and
    // "Vector$object" in place of "Vector.<Number>", "Vector.<int>", "Vector.<uint>"
    // and "Vector.<*>".
    bool vectorAliasNames = true;
    // Honour the on-stack-replacement thresholds of "ExecPolicy" metadata.
    bool osrEnabled = true;
    // Verify every method of a block when the block is prepared.
    bool verifyAll = false;
    // Verify code without running it.
    bool verifyOnly = false;
    // Non-zero: no method gets an on-stack-replacement threshold.
    int32_t execMode = 0;
    // The domain and pool of the builtin block; null until `initBuiltinPool`.
    Domain* builtinDomain = nullptr;
    PoolObject* builtinPool = nullptr;
    // Every pool this core parsed, held weakly, newest first. A node is a small root:
    // it keeps the weak reference alive, never the pool.
    struct LivePoolNode : Zunder::GCRoot {
        LivePoolNode(Zunder::GC* gc, PoolObject* pool, LivePoolNode* next);
        static void* operator new(size_t size);
        static void operator delete(void* block);
        PoolObject* get() const;

        LivePoolNode* next;
        Zunder::GCWeakRef* pool;
    };
    LivePoolNode* livePools = nullptr;
    // The execution manager; null until the builtins are initialised, and methods made
    // before then have no entries.
    ExecutionService* execMgrInterface = nullptr;
    // Methods of every pool this core parsed, so each method has a number of its own.
    int32_t runningMethodCount = 0;
    // Every live domain environment, held weakly; and the lookups of types and scripts
    // through pools and domains.
    Zunder::WeakRefList<DomainEnv> domainEnvs{gc, 1};
    DomainMgr domainMgr{this};

protected:
    // "Error #" and the decimal id, then ": " and `text` when there is one. Every
    // numbered message, the host's included, is built here.
    String* numberedErrorMessage(int32_t errorId, String* text);

private:
    class SweepCallback : public Zunder::GCCallback {
    public:
        SweepCallback(Zunder::GC* gc, AvmCore* core) : GCCallback(gc), m_core(core) {}
        void presweep() override { m_core->presweep(); }
        void postsweep() override { m_core->postsweep(); }

    private:
        AvmCore* m_core;
    };

    void initInternTables();
    void destroyInternTables();
    template <class Matches>
    uint32_t findStringSlot(int32_t hash, Matches&& matches);
    String* addString(String* string);
    bool rebuildStringTable(int32_t newSize, bool mayFail = false);
    uint32_t findNamespaceSlot(uintptr_t uriAndKind, ApiVersionRank rank) const;
    void rebuildNamespaceTable(int32_t newSize);

    SweepCallback gcCallback;

    String* constantString(const char* text);
    // Every constant-string field, in creation order; "<anonymous>" is the one not interned.
    struct ConstantName {
        String* AvmCore::*field;
        const char* text;
    };
    static const ConstantName kConstantNamesBeforeNaN[];
    static const ConstantName kConstantNamesAfterNaN[];
    bool sameXmlStringForms(Atom lhs, Atom rhs);
};

}  // namespace Quenvar
