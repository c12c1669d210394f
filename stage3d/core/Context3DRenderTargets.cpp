// The render-target pool of a Context3D: up to 16 backend objects reused by
// configuration, each marked when used since the last present; entries not used since
// are purged only after a present. The textures attached to the current object hold a
// pending use, so that a texture released while attached waits in the deferred list
// instead of being deleted under the object.

#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/TextureCore.h"

namespace stage3d {

namespace {

// Size is not compared here, so equal attachment means the same texture id, depth/stencil choice,
// antialias level and surface. The id comes from the copy taken at attach time, so the stored
// texture pointer is not followed.
bool sameAttachment(const RenderTargetSlot& slot, const RenderTargetConfig& config, uint32_t textureId,
                    const RenderTargetConfig& applied, uint32_t appliedSelector) {
    return slot.texture->id == textureId && config.enableDepthAndStencil == applied.enableDepthAndStencil &&
           config.antiAlias == applied.antiAlias && slot.surfaceSelector == appliedSelector;
}

}  // namespace

// Detached textures keep what was rendered: a 2D texture is marked rendered into, a cube
// texture marks its face.
void Context3DCore::detachAppliedTargets() {
    RenderTarget3D* current = m_poolCurrent >= 0 ? m_pool[size_t(m_poolCurrent)].target.get() : nullptr;
    for (uint32_t slot = 0; slot < kRenderTargetSlots; ++slot) {
        AppliedTarget& applied = m_appliedTargets[slot];
        if (!applied.texture) continue;
        if (current) current->detach(slot);
        // The bound of 32 keeps the shift inside the 32-bit mask; selector 3, for example, sets
        // bit 3 (value 8).
        if (applied.texture->resourceType() == uint32_t(ResourceKind::Texture))
            static_cast<Texture2DCore*>(applied.texture)->renderedInto = true;
        else if (applied.texture->resourceType() == uint32_t(ResourceKind::CubeTexture) &&
                 applied.surfaceSelector < 32)
            static_cast<CubeTextureCore*>(applied.texture)->renderedFaces |= uint32_t(1)
                                                                             << applied.surfaceSelector;
        // The marks are written first because nothing here holds the texture once its pending use
        // ends.
        applied.texture->endPendingUse();
        applied = AppliedTarget{};
    }
    m_poolCurrent = -1;
}

// Slot 0 alone picks the object, through its config and its texture's format and optimize flag.
// Success also sets m_poolCurrent, which the caller then uses as an index; on failure it is left
// as it was.
RenderTarget3D* Context3DCore::poolTargetFor(const RenderTargetSlot& first) {
    const uint32_t format = first.texture->requestedFormat;
    const bool optimize = first.texture->optimizeForRenderToTexture;
    for (size_t i = 0; i < m_pool.size(); ++i) {
        if (!m_pool[i].target->matches(first.config, format, optimize)) continue;
        m_poolCurrent = int32_t(i);
        return m_pool[i].target.get();
    }
    if (m_pool.size() < kRenderTargetPoolSize) {
        // Configured before it joins the pool, so a failed object is simply dropped.
        std::unique_ptr<RenderTarget3D> made = createRenderTarget(false);
        if (!made || !made->configure(first.config, format, optimize)) return nullptr;
        m_pool.push_back(PoolEntry{std::move(made), false});
        m_poolCurrent = int32_t(m_pool.size() - 1);
        return m_pool.back().target.get();
    }
    // With all 16 entries taken and none matching, index 15 is reconfigured and the other fifteen
    // keep their configurations.
    RenderTarget3D* last = m_pool.back().target.get();
    if (!last->configure(first.config, format, optimize)) return nullptr;
    m_poolCurrent = int32_t(m_pool.size() - 1);
    return last;
}

// Returns null when no usable target can be had. `changed` becomes false only when the current
// attachments are kept; the back buffer path reports true on every call.
RenderTarget3D* Context3DCore::bindRenderTargets(bool* changed) {
    RenderState3D& state = m_state;
    *changed = true;
    bool anyBound = false;
    for (const RenderTargetSlot& slot : state.targets) anyBound |= slot.texture != nullptr;
    if (state.targets[0].texture && isStandardOrAbove(m_profile))
        for (const RenderTargetSlot& slot : state.targets)
            if (slot.texture) slot.texture->clearedFlag = false;

    bool anyApplied = false, same = true;
    for (uint32_t slot = 0; slot < kRenderTargetSlots; ++slot) {
        const AppliedTarget& applied = m_appliedTargets[slot];
        const RenderTargetSlot& bound = state.targets[slot];
        anyApplied |= applied.texture != nullptr;
        // A slot empty on both sides agrees; one filled on a single side forces a rebind.
        if (!applied.texture && !bound.texture) continue;
        if (!applied.texture || !bound.texture ||
            !sameAttachment(bound, bound.config, applied.textureId, applied.config, applied.surfaceSelector))
            same = false;
    }
    // With nothing applied, `same` can still be true, so anyApplied is needed to let the back
    // buffer path run. Returning here also leaves a requested purge waiting for the next rebind.
    if (anyApplied && same && m_poolCurrent >= 0) {
        *changed = false;
        return m_pool[size_t(m_poolCurrent)].target.get();
    }
    // Must precede the purge, which shifts pool indices: detaching needs the old m_poolCurrent and
    // then resets it to -1.
    if (anyApplied) detachAppliedTargets();

    if (purgePool) {
        std::vector<PoolEntry> kept;
        // Survivors start again as unused, so an entry must be bound again to outlast the next
        // purge.
        for (PoolEntry& entry : m_pool)
            if (entry.usedSinceLastPresent) kept.push_back(PoolEntry{std::move(entry.target), false});
        m_pool.swap(kept);
        purgePool = false;
    }

    if (anyBound) {
        // Slot 0 supplies the configuration, so textures bound only in later slots fail.
        if (!state.targets[0].texture) return nullptr;
        RenderTarget3D* target = poolTargetFor(state.targets[0]);
        if (!target) return nullptr;
        m_pool[size_t(m_poolCurrent)].usedSinceLastPresent = true;
        for (uint32_t slot = 0; slot < kRenderTargetSlots; ++slot) {
            const RenderTargetSlot& bound = state.targets[slot];
            if (!bound.texture) continue;
            // Paired with endPendingUse in detachAppliedTargets, which runs for each slot recorded
            // here.
            bound.texture->addPendingUse();
            m_appliedTargets[slot] =
                AppliedTarget{bound.texture, bound.texture->id, bound.surfaceSelector, bound.config};
            target->attach(slot, bound.texture, bound.surfaceSelector);
        }
        return target;
    }

    // The back buffer object lives outside the pool, is created on first need and is reconfigured
    // only when its settings differ.
    if (!m_backBufferTarget) m_backBufferTarget = createRenderTarget(true);
    if (!m_backBufferTarget) return nullptr;
    if (!m_backBufferTarget->matches(state.backBuffer, kFormatBgra, false) &&
        !m_backBufferTarget->configure(state.backBuffer, kFormatBgra, false))
        return nullptr;
    return m_backBufferTarget.get();
}

void Context3DCore::releaseRenderTargetPool() {
    // Detaching first lets the current object drop its textures while its pool entry still exists.
    detachAppliedTargets();
    m_pool.clear();
    m_backBufferTarget.reset();
    m_poolCurrent = -1;
    purgePool = false;
}

}  // namespace stage3d
