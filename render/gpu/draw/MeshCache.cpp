/*
 * Keeps mesh groups in a doubly linked list from newest to oldest, with a running byte total.
 * `add` takes ownership and evicts, `touch` renews an entry, and `drop` is the one path by which
 * the cache itself destroys one.
 */
#include "render/gpu/draw/MeshCache.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace render {

MeshCacheEntry::~MeshCacheEntry() {
    if (m_cache) m_cache->unlink(this);
}

void MeshCacheEntry::addSize(size_t bytes) {
    // The size stops at the 32-bit maximum instead of wrapping.
    const size_t room = std::numeric_limits<uint32_t>::max() - m_size;
    const uint32_t added = uint32_t(std::min(bytes, room));
    m_size += added;
    if (m_cache) m_cache->m_totalSize += added;
}

void MeshCache::linkNewest(MeshCacheEntry* entry) {
    entry->m_older = m_newest;
    entry->m_newer = nullptr;
    if (m_newest)
        m_newest->m_newer = entry;
    else
        m_oldest = entry;
    m_newest = entry;
}

void MeshCache::unlink(MeshCacheEntry* entry) {
    if (entry->m_older)
        entry->m_older->m_newer = entry->m_newer;
    else
        m_oldest = entry->m_newer;
    if (entry->m_newer)
        entry->m_newer->m_older = entry->m_older;
    else
        m_newest = entry->m_older;
    entry->m_older = entry->m_newer = nullptr;
    // `add` caps the total, so it can be less than the sum of the sizes; the minimum keeps it from
    // wrapping below zero.
    m_totalSize -= std::min(m_totalSize, entry->m_size);
    entry->m_cache = nullptr;
}

void MeshCache::drop(MeshCacheEntry* entry) {
    // Unlinking first clears `m_cache`, so the destructor does not unlink again. The callback
    // still gets a live entry, but must not delete it.
    unlink(entry);
    if (entry->m_callback) entry->m_callback(entry->m_callbackData, entry);
    delete entry;
}

void MeshCache::add(std::unique_ptr<MeshCacheEntry> owned) {
    if (!owned) return;
    MeshCacheEntry* entry = owned.release();
    if (entry->m_cache) entry->m_cache->unlink(entry);
    entry->m_cache = this;
    linkNewest(entry);
    const uint64_t total = uint64_t(m_totalSize) + entry->m_size;
    m_totalSize = uint32_t(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max()));
    entry->m_lastUse = m_useCounter++;
    while (m_totalSize > m_limit && m_oldest && m_oldest != entry) drop(m_oldest);
}

void MeshCache::touch(MeshCacheEntry* entry) {
    if (!entry || entry->m_cache != this) return;
    if (m_newest != entry) {
        const uint32_t size = entry->m_size;
        // `unlink` also clears the owner and subtracts the size, so both are restored before
        // relinking.
        unlink(entry);
        entry->m_cache = this;
        m_totalSize += size;
        linkNewest(entry);
    }
    entry->m_lastUse = m_useCounter++;
}

void MeshCache::clear() {
    while (m_newest) drop(m_newest);
    m_totalSize = 0;
}

void ShapeMeshGroup::append(std::unique_ptr<DisplayMesh> mesh) {
    if (!mesh) return;
    addSize(mesh->byteSize());
    m_meshes.push_back(std::move(mesh));
}

bool ShapeMeshGroup::draw(GLDrawContext* context, const DrawState& state,
                          const coreplayer::Scale9Mapping* scale9) {
    bool drawn = true;
    // The draw call stands before `&&`, so one failed mesh does not keep the later ones from being
    // drawn.
    for (const auto& mesh : m_meshes) drawn = mesh->draw(context, state, scale9) && drawn;
    if (cache()) cache()->touch(this);
    return drawn;
}

}  // namespace render
