#pragma once
// The cache of tessellated shapes: every mesh group drawn by the GPU renderer is kept in
// one least-recently-used list under a byte budget. An entry may carry an eviction
// callback, called when the cache drops it, so whoever remembers the entry (the shape
// character) forgets it. Destroying an entry directly unlinks it from its cache.
//
// Adding evicts from the oldest end while the total exceeds the limit, never the entry
// just added: a single entry over the limit stays cached alone. Drawing a group touches
// it, so a shape drawn every frame is never the next to go. The cache is used on the
// rendering thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/draw/DisplayMesh.h"

namespace render {

class MeshCache;
class MorphShapeRecord;

class MeshCacheEntry {
public:
    using EvictionCallback = void (*)(void* data, MeshCacheEntry* entry);

    MeshCacheEntry() = default;
    // Unlinks the entry from its cache and takes its size off the total.
    virtual ~MeshCacheEntry();
    MeshCacheEntry(const MeshCacheEntry&) = delete;
    MeshCacheEntry& operator=(const MeshCacheEntry&) = delete;

    MeshCache* cache() const { return m_cache; }
    uint32_t size() const { return m_size; }
    uint32_t lastUse() const { return m_lastUse; }
    void setEvictionCallback(EvictionCallback callback, void* data) {
        m_callback = callback;
        m_callbackData = data;
    }

protected:
    // Sizes grow only while the entry is not cached.
    void addSize(size_t bytes);

private:
    friend class MeshCache;
    MeshCache* m_cache = nullptr;
    MeshCacheEntry* m_older = nullptr;
    MeshCacheEntry* m_newer = nullptr;
    uint32_t m_size = 0;
    uint32_t m_lastUse = 0;
    EvictionCallback m_callback = nullptr;
    void* m_callbackData = nullptr;
};

class MeshCache {
public:
    static constexpr uint32_t kDefaultLimit = 1000000;
    // The budget of the GPU renderer's cache.
    static constexpr uint32_t kDrawContextLimit = 20971520;

    MeshCache() = default;
    ~MeshCache() { clear(); }
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    // Takes ownership of the entry, links it as newest and evicts over the limit.
    void add(std::unique_ptr<MeshCacheEntry> entry);
    // Moves a cached entry to the newest end and stamps it.
    void touch(MeshCacheEntry* entry);
    // Drops every entry, newest first, calling each eviction callback once.
    void clear();

    uint32_t totalSize() const { return m_totalSize; }
    uint32_t limit() const { return m_limit; }
    void setLimit(uint32_t limit) { m_limit = limit; }
    MeshCacheEntry* newest() const { return m_newest; }
    MeshCacheEntry* oldest() const { return m_oldest; }

private:
    friend class MeshCacheEntry;
    void unlink(MeshCacheEntry* entry);
    void linkNewest(MeshCacheEntry* entry);
    // Unlinks, calls the callback and destroys.
    void drop(MeshCacheEntry* entry);

    MeshCacheEntry* m_newest = nullptr;
    MeshCacheEntry* m_oldest = nullptr;
    uint32_t m_totalSize = 0;
    uint32_t m_limit = kDefaultLimit;
    uint32_t m_useCounter = 0;
};

// The meshes of one shape character, one per style group, drawn in order.
class ShapeMeshGroup final : public MeshCacheEntry {
public:
    // Adds the mesh's byte size to the group's.
    void append(std::unique_ptr<DisplayMesh> mesh);
    // Draws every mesh, then touches the group in its cache; false when a mesh failed.
    bool draw(GLDrawContext* context, const DrawState& state, const coreplayer::Scale9Mapping* scale9);

    const std::vector<std::unique_ptr<DisplayMesh>>& meshes() const { return m_meshes; }

private:
    std::vector<std::unique_ptr<DisplayMesh>> m_meshes;
};

// The recorded outlines of one morph shape character (in practice one record), each
// replayed at the ratio it is drawn with.
class MorphMeshGroup final : public MeshCacheEntry {
public:
    MorphMeshGroup();
    ~MorphMeshGroup() override;
    // Adds the record's byte size to the group's.
    void append(std::unique_ptr<MorphShapeRecord> record);
    // Draws every record at the ratio, then touches the group in its cache; false when a
    // record failed.
    bool draw(GLDrawContext* context, const DrawState& state, const coreplayer::Scale9Mapping* scale9,
              float ratio);

    const std::vector<std::unique_ptr<MorphShapeRecord>>& records() const { return m_records; }

private:
    std::vector<std::unique_ptr<MorphShapeRecord>> m_records;
};

}  // namespace render
