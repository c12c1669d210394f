// The process's text engine glue: its memory record, its cache and registry, the
// process-wide lock and the memory listener.

#include "text/layout/TextEngineGlue.h"

#include <cstring>
#include <new>

#include "base/memory/FixedMalloc.h"
#include "base/memory/GCHeap.h"
#include "text/layout/fonts/FontSource.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {
namespace {

// The lock record: a mutex, a condition and the held flag.
struct TextEngineLockRecord {
    // The mutex guards only the flag and is free again while a scope is held. The engine lock
    // itself is `held`, so a long layout does not block `isHeld` or a try.
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

TextEngineLockRecord& textEngineLockRecord() {
    static TextEngineLockRecord record;
    return record;
}

// The engine's fixed-size allocator serves every block; it never answers null (an
// exhausted heap takes the out-of-memory abort).
void* glueAllocate(FontAllocator*, size_t size) {
    return Zunder::fixedMalloc(size);
}
void* glueResize(FontAllocator*, void* block, size_t size, const void*) {
    return Zunder::fixedRealloc(block, size);
}
void glueRelease(FontAllocator*, void* block) {
    Zunder::fixedFree(block);
}

constexpr TextEngineError kGlueNoHeap = fontErrorCode(1, kTextModuleDeviceFontCache, kTextEngineNoMemory);

}  // namespace

// The lock is not recursive. A waiting scope opened on a thread that already holds one would wait
// forever, and a try-only scope there comes back not held.
TextEngineLockScope::TextEngineLockScope(Mode mode) {
    TextEngineLockRecord& record = textEngineLockRecord();
    std::unique_lock<std::mutex> guard(record.mutex);
    if (mode == kTryOnly) {
        if (record.held) return;
    } else {
        record.released.wait(guard, [&] { return !record.held; });
    }
    record.held = m_held = true;
}

TextEngineLockScope::~TextEngineLockScope() {
    // A try that failed must leave the flag alone, since it belongs to another scope.
    if (!m_held) return;
    TextEngineLockRecord& record = textEngineLockRecord();
    {
        // The inner block frees the mutex before the notification, so the woken thread can take it
        // at once. Waking one waiter is enough, because only one can set the flag.
        std::lock_guard<std::mutex> guard(record.mutex);
        record.held = false;
    }
    record.released.notify_one();
}

bool TextEngineLockScope::isHeld() {
    TextEngineLockRecord& record = textEngineLockRecord();
    std::lock_guard<std::mutex> guard(record.mutex);
    return record.held;
}

int32_t textEngineScriptErrorId(TextEngineError code, bool fromTextInsertion) {
    // Only the low byte, the kind, decides. A code of 0x00011C01 has kind 0x01 and gives 1000,
    // whatever its site and module.
    switch (code & 0xFF) {
        case 0:
            return 0;
        case kTextEngineNoMemory:
            return 1000;
        case kTextEngineBadInput:
            return fromTextInsertion ? 2192 : 2161;
        default:
            return 2161;
    }
}

TextEngineGlue::TextEngineGlue() : m_memory{&glueAllocate, &glueResize, &glueRelease, &hostAllocatorOption} {}

// The cache comes first because the registry is made with the host taken from it. That host is
// stored in the glue, since the registry receives its address. The listener is added last, so the
// failure path deletes a glue that no heap knows.
TextEngineGlue* TextEngineGlue::start(Zunder::GCHeap* heap, TextEngineError* error) {
    if (!Zunder::FixedMalloc::instance()) {
        setFirstError(error, kGlueNoHeap);
        return nullptr;
    }
    auto* glue = new TextEngineGlue();
    TextEngineError local = 0;
    glue->m_cache = createDeviceFaceCache(&glue->m_memory, &local);
    if (glue->m_cache) {
        glue->m_host = deviceFallbackHost(glue->m_cache);
        glue->m_registry = createFallbackRegistry(&glue->m_memory, &local, &glue->m_host.host);
    }
    if (glue->m_registry) installDefaultFallbacks(glue->m_registry);
    if (!glue->m_registry) {
        setFirstError(error, local);
        delete glue;
        return nullptr;
    }
    if (heap) {
        glue->m_heap = heap;
        heap->addOOMListener(glue);
    }
    return glue;
}

// Waits for the engine lock, so the calling thread must not hold it. The listener goes before the
// wait, fonts are closed before the containers they were opened from, and the registry goes before
// the cache that supplied its host.
TextEngineGlue::~TextEngineGlue() {
    if (m_heap) m_heap->removeOOMListener(this);
    TextEngineLockScope lock;
    destroyFallbackRegistry(m_registry, nullptr);
    closeFont(m_notdefFont, nullptr);
    sfntDestroyContainer(m_notdefContainer);
    for (auto& face : m_embeddedFaces) {
        closeFont(face->font, nullptr);
        sfntDestroyContainer(face->container);
    }
    if (m_cache) purgeDeviceFaces(m_cache);
    destroyDeviceFaceCache(m_cache);
}

FallbackFaces TextEngineGlue::fallbackFaces(RegistryFallbackFaces* state, const FallbackStyle* style,
                                            TextEngineError* error) {
    *state = RegistryFallbackFaces{m_registry, style, error};
    return registryFallbackFaces(state);
}

SfntFont* TextEngineGlue::deviceFace(TextEngineError* error, const DeviceFontKey& key) {
    return getDeviceFace(error, m_cache, key);
}

const SfntFont* TextEngineGlue::notdefFont() {
    if (!m_notdefTried) {
        // Set before the attempt, so a failure is not retried and later calls keep answering null.
        m_notdefTried = true;
        FontStatus status = 0;
        m_notdefContainer = sfntCreateNotdefContainer(&m_memory, &status);
        if (m_notdefContainer)
            m_notdefFont = openFont(&m_memory, &status, &m_notdefContainer->source, 0, nullptr);
    }
    return m_notdefFont;
}

const TextEngineGlue::EmbeddedIdentity* TextEngineGlue::embeddedIdentity(const SfntFont* font) const {
    if (!font) return nullptr;
    for (const auto& face : m_embeddedFaces)
        if (face->font == font) return &face->identity;
    return nullptr;
}

const SfntFont* TextEngineGlue::embeddedFace(const uint8_t* data, size_t length, const char* name, bool bold,
                                             bool italic) {
    if (!data || length == 0) return nullptr;
    // Identity is the bytes alone. A second call with equal data but another name or style gets
    // the existing face, and `embeddedIdentity` keeps reporting the first name and style.
    for (const auto& face : m_embeddedFaces)
        if (face->bytes.size() == length && std::memcmp(face->bytes.data(), data, length) == 0)
            return face->font;
    auto face = std::make_unique<EmbeddedFace>();
    // The container is made from this copy, so the caller may free `data` after the call. The copy
    // must not change once the container exists.
    face->bytes.assign(data, data + length);
    face->identity.name = name ? name : "";
    face->identity.bold = bold;
    face->identity.italic = italic;
    FontStatus status = 0;
    face->container =
        sfntCreateContainer(&m_memory, &status, face->bytes.data(), face->bytes.size(), 0, nullptr);
    if (face->container) face->font = openFont(&m_memory, &status, &face->container->source, 0, nullptr);
    if (!face->font) {
        // Destroyed while the record still owns the bytes. Nothing is kept after a failure, so the
        // same data is tried afresh next time.
        sfntDestroyContainer(face->container);
        return nullptr;
    }
    m_embeddedFaces.push_back(std::move(face));
    return m_embeddedFaces.back()->font;
}

void TextEngineGlue::purge() {
    purgeDeviceFaces(m_cache);
}

// A request to free memory purges when nobody is laying out text; it never waits.
void TextEngineGlue::memoryStatusChange(Zunder::MemoryStatus, Zunder::MemoryStatus newStatus) {
    if (newStatus != Zunder::MemoryStatus::kFreeMemoryRequest) return;
    // Waiting here could hang, as the request may arrive on the very thread that holds the lock
    // for layout.
    TextEngineLockScope lock(TextEngineLockScope::kTryOnly);
    if (lock.held()) purge();
}

}  // namespace coreplayer
