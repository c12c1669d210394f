/*
 * Builds and tears down the core, manages its caches and trace listener, and reads the running
 * method frames for samplers. The constructor registers the core with its collector, makes the
 * intern tables and then fills the constant fields from two tables that the destructor walks
 * again, so each reference taken is given back once. Later steps use earlier results: interning
 * needs the tables, and the public namespaces need the empty string. The sampling functions follow
 * the frame chain from the innermost frame outward and skip frames without an environment.
 */
#include "vm/core/AvmCore.h"

#include <bit>
#include <iterator>

#include "base/memory/FixedMalloc.h"
#include "base/memory/GCWeakRef.h"
#include "base/memory/VMPIMemory.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/QCache.h"
#include "vm/core/Sampler.h"
#include "vm/core/String.h"
#include "vm/core/VerboseOptions.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/workers/Isolate.h"

namespace Quenvar {

// The cast holds because the constructor stores an AvmCore here. The destructor stores null early,
// so code that runs later in the teardown gets null.
AvmCore* AvmCore::coreOf(const Zunder::GC* gc) {
    return static_cast<AvmCore*>(gc->core());
}

void* AvmCore::operator new(size_t size) {
    return Zunder::FixedMalloc::globalAlloc(size);
}
void AvmCore::operator delete(void* block) {
    Zunder::FixedMalloc::globalFree(block);
}

AvmCore::LivePoolNode::LivePoolNode(Zunder::GC* gc, PoolObject* pool, LivePoolNode* next)
    : GCRoot(gc), next(next), pool(gc->getWeakRef(pool)) {}
void* AvmCore::LivePoolNode::operator new(size_t size) {
    return Zunder::FixedMalloc::globalAlloc(size);
}
void AvmCore::LivePoolNode::operator delete(void* block) {
    Zunder::FixedMalloc::globalFree(block);
}
PoolObject* AvmCore::LivePoolNode::get() const {
    return static_cast<PoolObject*>(pool->get());
}

// Series 0 gives mask 1, series 1 gives mask 2. The member `gc` is declared before `domainEnvs`,
// whose default initializer reads it; members are initialised in declaration order, so moving it
// below would pass an unset pointer.
AvmCore::AvmCore(Zunder::GC* gc, uint32_t apiVersionSeries)
    : GCRoot(gc),
      apiVersionSeries(apiVersionSeries),
      apiVersionSeriesMask(1u << apiVersionSeries),
      gc(gc),
      threadStackBase(Zunder::vmpiStackBase()),
      gcCallback(gc, this) {
    // Comes before any string is made, because strings reach the core only through their
    // collector.
    gc->setCore(this);
    bindingsCache = new (gc) QCache(32);
    metadataCache = new (gc) QCache(1);
    signatureCache = new (gc) QCache(32);
    versionedURIs = new (gc) HeapAtomHashtable(gc, 2);
    // Must precede the first constantString call, which looks up and adds in these tables.
    initInternTables();
    for (const ConstantName* name = kConstantNamesBeforeNaN; name->text; ++name)
        this->*name->field = constantString(name->text);
    // The exponent bits and the top fraction bit are all set, which makes the value a quiet NaN.
    // Its bits are copied with bit_cast, so no arithmetic can change them.
    auto* nanBox = static_cast<double*>(gc->alloc(sizeof(double), 0));
    *nanBox = std::bit_cast<double>(uint64_t(0x7FFFFFFFE0000000));
    nanAtom = reinterpret_cast<Atom>(nanBox) | kAtomTagDouble;
    for (const ConstantName* name = kConstantNamesAfterNaN; name->text; ++name) {
        // Kept out of the intern table, so a script string with the same text is a different
        // object. It bypasses constantString and therefore takes its reference here, which lets
        // the destructor release it like the others.
        if (name->field == &AvmCore::anonymousString) {
            anonymousString = newConstantStringLatin1(name->text);
            anonymousString->incrementRef();
        } else {
            this->*name->field = constantString(name->text);
        }
    }
    for (int unit = 0; unit < kCharStringCount; ++unit) {
        const char text = char(unit);
        // The length is passed as 1 because unit 0 would otherwise read as the terminating zero of
        // an empty string. Interning may return a string made above: unit 48 yields the object
        // already in zeroString, which then carries one reference for each field.
        String* single = internString(String::createLatin1(this, &text, 1, 0, false));
        single->incrementRef();
        charStrings[unit] = single;
    }
    static const char* const workerStates[kWorkerStateCount] = {
        "none",      "new",        "canstart", "starting", "running",
        "finishing", "terminated", "failed",   "aborted",  "exception"};
    for (int state = 0; state < kWorkerStateCount; ++state)
        workerStateStrings[state] = constantString(workerStates[state]);
    // Aliases of the two constants, without references of their own; the destructor only clears
    // them.
    booleanStrings[0] = falseString;
    booleanStrings[1] = trueString;
    String* empty = internString(String::createLatin1(this, "", 0, 0, true));
    empty->incrementRef();
    // Set before the namespaces below, which take it as their URI.
    emptyString = empty;
    publicNamespace = internNamespace(newNamespaceWithVersion(emptyString, Namespace::kPublic, 0));
    publicNamespace->incrementRef();
    versionedURIs->add(stringToAtom(emptyString), kTrueAtom);
    // Interning compares ranks, so versions of equal rank share one namespace, and entry 0 is
    // publicNamespace again.
    publicNamespaces = NamespaceSet::create(gc, kApiVersionCount);
    for (uint32_t version = 0; version < uint32_t(kApiVersionCount); ++version)
        publicNamespaces->setNsAt(
            version, internNamespace(newNamespaceWithVersion(emptyString, Namespace::kPublic, version)));
}

// The entry with null text ends the table. List a field once only: a second entry would overwrite
// the pointer after taking another reference, while the destructor would release just one.
const AvmCore::ConstantName AvmCore::kConstantNamesBeforeNaN[] = {
    {&AvmCore::constructorString, "constructor"},
    {&AvmCore::undefinedString, "undefined"},
    {&AvmCore::nullString, "null"},
    {&AvmCore::trueString, "true"},
    {&AvmCore::falseString, "false"},
    {&AvmCore::toStringString, "toString"},
    {&AvmCore::toLocaleStringString, "toLocaleString"},
    {&AvmCore::valueOfString, "valueOf"},
    {&AvmCore::valueString, "value"},
    {&AvmCore::lengthString, "length"},
    {&AvmCore::objectString, "object"},
    {&AvmCore::booleanString, "boolean"},
    {&AvmCore::voidString, "void"},
    {&AvmCore::numberString, "number"},
    {&AvmCore::stringString, "string"},
    {&AvmCore::xmlString, "xml"},
    {&AvmCore::functionString, "function"},
    {&AvmCore::globalString, "global"},
    {&AvmCore::calleeString, "callee"},
    {&AvmCore::uriString, "uri"},
    {&AvmCore::prefixString, "prefix"},
    {nullptr, nullptr},
};

const AvmCore::ConstantName AvmCore::kConstantNamesAfterNaN[] = {
    {&AvmCore::needsDxnsString, "NeedsDxns"},
    {&AvmCore::versionString, "Version"},
    {&AvmCore::anonymousString, "<anonymous>"},
    {&AvmCore::littleEndianString, "littleEndian"},
    {&AvmCore::bigEndianString, "bigEndian"},
    {&AvmCore::parentString, "parent"},
    {&AvmCore::attributeString, "attribute"},
    {&AvmCore::commentString, "comment"},
    {&AvmCore::processingInstructionString, "processing-instruction"},
    {&AvmCore::elementString, "element"},
    {&AvmCore::textString, "text"},
    {&AvmCore::attributeAddedString, "attributeAdded"},
    {&AvmCore::attributeRemovedString, "attributeRemoved"},
    {&AvmCore::attributeChangedString, "attributeChanged"},
    {&AvmCore::nodeAddedString, "nodeAdded"},
    {&AvmCore::nodeRemovedString, "nodeRemoved"},
    {&AvmCore::nodeChangedString, "nodeChanged"},
    {&AvmCore::namespaceAddedString, "namespaceAdded"},
    {&AvmCore::namespaceRemovedString, "namespaceRemoved"},
    {&AvmCore::namespaceSetString, "namespaceSet"},
    {&AvmCore::nameSetString, "nameSet"},
    {&AvmCore::textSetString, "textSet"},
    {&AvmCore::localNameString, "localName"},
    {&AvmCore::indexString, "index"},
    {&AvmCore::inputString, "input"},
    {&AvmCore::emptyCtorString, "emptyCtor"},
    {&AvmCore::mathClassString, "Math"},
    {&AvmCore::numberClassString, "Number"},
    {&AvmCore::starString, "*"},
    {&AvmCore::colonString, ":"},
    {&AvmCore::underscoreString, "_"},
    {&AvmCore::xmlPrefixUriString, "http://www.w3.org/XML/1998/namespace"},
    {&AvmCore::zeroString, "0"},
    {&AvmCore::classDollarString, "Class$"},
    {&AvmCore::vectorNumberString, "Vector.<Number>"},
    {&AvmCore::vectorIntString, "Vector.<int>"},
    {&AvmCore::vectorUintString, "Vector.<uint>"},
    {&AvmCore::vectorObjectString, "Vector.<*>"},
    {&AvmCore::execPolicyString, "ExecPolicy"},
    {&AvmCore::osrString, "OSR"},
    {nullptr, nullptr},
};

// Interned over their constant bytes, so they compare by identity with script names.
String* AvmCore::constantString(const char* text) {
    String* name = internConstantStringLatin1(text);
    // The table's own reference goes when a sweep drops an unmarked entry, so the field needs this
    // one.
    name->incrementRef();
    return name;
}

AvmCore::~AvmCore() {
    setTraceListener(nullptr);
    delete verboseOnlyRuleList;
    // From here on coreOf answers null for this collector.
    gc->setCore(nullptr);
    regexpCache.purge();
    destroyLivePools();
    // Iterates over the addresses of the fields, so that each is cleared as well as its cache
    // deleted.
    for (QCache** cache : {&bindingsCache, &metadataCache, &signatureCache}) {
        delete *cache;
        *cache = nullptr;
    }
    // Runs while the core still holds its references to the constants, which are released below.
    destroyInternTables();
    delete publicNamespaces;
    publicNamespaces = nullptr;
    delete versionedURIs;
    versionedURIs = nullptr;
    for (int unit = kCharStringCount - 1; unit >= 0; --unit) {
        if (charStrings[unit]) charStrings[unit]->decrementRef();
        charStrings[unit] = nullptr;
    }
    booleanStrings[0] = booleanStrings[1] = nullptr;
    for (int state = kWorkerStateCount - 1; state >= 0; --state) {
        if (workerStateStrings[state]) workerStateStrings[state]->decrementRef();
        workerStateStrings[state] = nullptr;
    }
    // Covers "<anonymous>" too, since its reference was taken the same way as the interned names'
    // were.
    for (const ConstantName* names : {kConstantNamesAfterNaN, kConstantNamesBeforeNaN}) {
        for (const ConstantName* name = names; name->text; ++name) {
            if (String* constant = this->*name->field) constant->decrementRef();
            this->*name->field = nullptr;
        }
    }
    // Released before the empty string, which is its URI.
    if (publicNamespace) publicNamespace->decrementRef();
    publicNamespace = nullptr;
    if (emptyString) emptyString->decrementRef();
    emptyString = nullptr;
}

void AvmCore::setCacheSize(const CacheSizes& sizes) {
    if (verboseFlags & kVerboseTraits) {
        console.writeCString("setCacheSize: bindings ").writeUint(sizes.bindings);
        console.writeCString(" metadata ").writeUint(sizes.metadata).writeChar('\n');
    }
    bindingsCache->resize(sizes.bindings);
    metadataCache->resize(sizes.metadata);
    // The `methods` capacity applies to the method signatures.
    signatureCache->resize(sizes.methods);
}

// Owners hold the cached data weakly, so what is flushed lives on only while something else refers
// to it.
void AvmCore::flushCaches() {
    bindingsCache->flush();
    metadataCache->flush();
    signatureCache->flush();
}

void AvmCore::setTraceListener(ScriptObject* listener) {
    // Retaining first matters when the same listener is set again: a count of 1 goes to 2 and back
    // to 1, never through 0.
    if (listener) listener->incrementRef();
    if (traceSettings.listener) traceSettings.listener->decrementRef();
    traceSettings.listener = listener;
}

// ---------------------------------------------------------------------------------
// Sampling

void AvmCore::takeDueSamples() {
    // sampleCheck tests only whether a sampler is attached, so with one attached every check gets
    // here, and the pending count decides whether there is work.
    if (sampler && sampler->pendingSamples.load(std::memory_order_relaxed) != 0) sampler->takeDueSamples();
    // The acquire load pairs with the release store in requestSample, so what the timer thread
    // wrote before its request is visible here.
    if (telemetrySampler && telemetrySampleRequest.load(std::memory_order_acquire) != 0)
        telemetrySampler->takeSample();
}

// An empty frame chain also answers true.
bool AvmCore::hasNoScriptFrame() const {
    for (const MethodFrame* frame = currentMethodFrame; frame; frame = frame->next)
        if (frame->env()) return false;
    return true;
}

// A method's key is its MethodInfo's address.
uint32_t AvmCore::getScriptFrameKeys(uint64_t* keys, uint32_t max) const {
    uint32_t written = 0;
    for (const MethodFrame* frame = currentMethodFrame; frame; frame = frame->next) {
        const MethodEnv* env = frame->env();
        if (!env) continue;
        // Tested only once another script frame is found, so exactly `max` frames answer `max`.
        // With max 2 and three script frames, two keys are written and the answer is 3; with max 0
        // nothing is written and any script frame gives 1.
        if (written == max) return max + 1;
        keys[written++] = uint64_t(reinterpret_cast<uintptr_t>(env->method()));
    }
    return written;
}

String* AvmCore::methodNameForKey(uint64_t key) {
    // The key is turned back into a pointer without a lookup, so its MethodInfo must still be
    // alive. Key 0 answers null.
    auto* method = reinterpret_cast<MethodInfo*>(uintptr_t(key));
    return method ? method->getMethodName() : nullptr;
}

}  // namespace Quenvar
