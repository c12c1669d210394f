#pragma once
// The glue between the player and the text layout library: one object per process
// (kept in the process globals, `CoreGlobals::textEngineGlue`), made when the player's
// text engine is first used (`CorePlayer::getTextEngineGlue`) and destroyed with the
// globals at shutdown. It gives the library its memory record over the engine's
// fixed-size allocator, owns the device-face cache and the fallback registry with the
// built-in lists, opens fallback candidates as device faces in the requested style,
// purges the faces' table data under memory pressure and maps library error codes to
// script error ids.
//
// The library is not re-entrant: every use of the cache, the registry or faces taken
// from them runs under `TextEngineLockScope`, one lock for the whole process (every
// player, every worker). The memory listener only tries the lock, so a collection
// during text layout never waits for it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/memory/OOMListener.h"
#include "text/layout/DeviceFonts.h"
#include "text/layout/FallbackRegistry.h"
#include "text/layout/TextEngineError.h"

namespace Zunder {
class GCHeap;
}

namespace coreplayer {

struct SfntContainer;

// A scoped hold of the process-wide text engine lock. The try-only form takes the lock
// only when it is free (`held()` tells); the waiting form waits until it is released.
class TextEngineLockScope {
public:
    enum Mode { kWait, kTryOnly };
    explicit TextEngineLockScope(Mode mode = kWait);
    ~TextEngineLockScope();
    TextEngineLockScope(const TextEngineLockScope&) = delete;
    TextEngineLockScope& operator=(const TextEngineLockScope&) = delete;
    bool held() const { return m_held; }
    // Whether any scope of the process holds the lock now.
    static bool isHeld();

private:
    bool m_held = false;
};

// The script error id of a library error code: 0 for none, 1000 (out of memory) for
// kind 1, 2192 for kind 3 raised while inserting text, 2161 for any other kind.
int32_t textEngineScriptErrorId(TextEngineError code, bool fromTextInsertion);

class TextEngineGlue final : public Zunder::OOMListener {
public:
    // The glue with its cache and registry, or null with the failure in `error`. With a
    // heap, the glue listens to its memory status until destroyed.
    static TextEngineGlue* start(Zunder::GCHeap* heap, TextEngineError* error);
    // Purges and frees everything the glue made; the memory listener is removed first.
    ~TextEngineGlue() override;
    TextEngineGlue(const TextEngineGlue&) = delete;
    TextEngineGlue& operator=(const TextEngineGlue&) = delete;

    FontAllocator* allocator() { return &m_memory; }
    DeviceFaceCache* deviceFaces() { return m_cache; }
    FallbackRegistry* fallbackRegistry() { return m_registry; }

    // The shaping driver's fallback faces: the registry's candidates opened as device
    // faces with `style`'s flags, failures into `error`. `state` is the caller's and is
    // released with `releaseRegistryFallbackFaces` once shaping is done. Under the lock.
    FallbackFaces fallbackFaces(RegistryFallbackFaces* state, const FallbackStyle* style,
                                TextEngineError* error);
    // The device face of a name and style. Under the lock.
    SfntFont* deviceFace(TextEngineError* error, const DeviceFontKey& key);
    // The font of the one not-defined glyph, the face text takes when no font of its
    // format is found; opened on first use, kept until the glue goes. Under the lock.
    const SfntFont* notdefFont();
    // The face of a font a movie embeds (the sfnt bytes of a fourth-form font), opened
    // once per distinct data from a copy the glue keeps, and kept until the glue goes, so
    // lines drawn with it outlive the movie. Null when the data opens no face. Under the
    // lock. `name` and the style are the movie font's, kept with a face made here.
    const SfntFont* embeddedFace(const uint8_t* data, size_t length, const char* name = nullptr,
                                 bool bold = false, bool italic = false);
    // The movie font's name and style a face of `embeddedFace` was made for; null for
    // any other face.
    struct EmbeddedIdentity {
        std::string name;
        bool bold = false;
        bool italic = false;
    };
    const EmbeddedIdentity* embeddedIdentity(const SfntFont* face) const;
    // Drops the table data of every device face (they reload on demand). Under the lock.
    void purge();

    void memoryStatusChange(Zunder::MemoryStatus oldStatus, Zunder::MemoryStatus newStatus) override;

private:
    TextEngineGlue();
    FontAllocator m_memory;
    Zunder::GCHeap* m_heap = nullptr;  // listened to, when set
    DeviceFaceCache* m_cache = nullptr;
    DeviceFallbackHost m_host{};
    FallbackRegistry* m_registry = nullptr;
    SfntContainer* m_notdefContainer = nullptr;
    SfntFont* m_notdefFont = nullptr;
    bool m_notdefTried = false;
    struct EmbeddedFace {
        std::vector<uint8_t> bytes;
        EmbeddedIdentity identity;
        SfntContainer* container = nullptr;
        SfntFont* font = nullptr;
    };
    std::vector<std::unique_ptr<EmbeddedFace>> m_embeddedFaces;
};

}  // namespace coreplayer
