#pragma once
// Device text runs of one GPU drawing context, each painted once into an alpha texture
// and drawn from it in any colour: a run is its font (face, style, pixel size, letter
// spacing), its text and its box around the pen (the box a clip leaves of it), so the
// same text in the same font shows the same pixels in every field and every frame.
//
// The entries are kept newest first. Making one evicts the oldest while the pixels of
// all of them and the new one would pass the budget (while there is any to evict, so a
// run larger than the budget stays alone). A found entry whose texture was given up (a
// lost context, `releaseGLResources`) is dropped and counts as not found. Emptying the
// cache or destroying it releases every texture.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/gpu/textures/TextureSource.h"

namespace render {

class GLDrawContext;
class GLTexture;
struct DrawState;

struct DeviceRunKey {
    const void* face = nullptr;
    uint32_t style = 0;
    double pixelSize = 0;
    double letterSpacing = 0;
    // The run's box in pixels from the pen on the baseline.
    int32_t boxX = 0, boxY = 0, width = 0, height = 0;
    std::vector<uint16_t> text;

    bool operator==(const DeviceRunKey& other) const = default;
};

struct DeviceRunKeyHash {
    size_t operator()(const DeviceRunKey& key) const;
};

class DeviceGlyphCache {
public:
    // The area of the largest run painted, 2048 pixels square: four MiB of alpha.
    static constexpr int32_t kLargestSide = 2048;
    static constexpr uint64_t kPixelBudget = uint64_t(kLargestSide) * kLargestSide;

    class Entry final : public TextureSource {
    public:
        ~Entry() override;
        const DeviceRunKey& key() const { return m_key; }

        bool bind(GLDrawContext* context, uint32_t unit, int32_t lodBias, int32_t filter) override;
        void unbind(GLDrawContext* context, uint32_t unit) override;
        void release() override;
        uint32_t storageWidth() override { return uint32_t(m_key.width); }
        uint32_t storageHeight() override { return uint32_t(m_key.height); }
        uint32_t descriptionFlags(GLDrawContext*) override { return kTextureTranslucent; }
        uint32_t contentWidth() override { return uint32_t(m_key.width); }
        uint32_t contentHeight() override { return uint32_t(m_key.height); }

    private:
        friend class DeviceGlyphCache;
        Entry(GLDrawContext& context, DeviceRunKey key) : m_context(&context), m_key(std::move(key)) {}
        bool usable() const;

        GLDrawContext* m_context;
        DeviceRunKey m_key;
        std::unique_ptr<GLTexture> m_texture;
    };

    explicit DeviceGlyphCache(GLDrawContext& context) : m_context(context) {}
    ~DeviceGlyphCache() { clear(); }
    DeviceGlyphCache(const DeviceGlyphCache&) = delete;
    DeviceGlyphCache& operator=(const DeviceGlyphCache&) = delete;

    // The entry of the run, made the newest; null when there is none (or its texture
    // was given up, and it is dropped).
    Entry* find(const DeviceRunKey& key);
    // Whether the run has a usable entry, without making it the newest.
    bool holds(const DeviceRunKey& key) const;
    // A new entry of the key's size from one coverage byte a pixel, rows top first
    // (`rowStep` bytes apart), uploaded once; an entry of an equal key is replaced.
    // Null when the texture cannot be made.
    Entry* add(DeviceRunKey key, const uint8_t* coverage, size_t rowStep);
    // The entry with its box at the pen (pixels), in `argb` (not premultiplied, any
    // colour transform applied), in the blend of `state`'s blend stack.
    bool draw(Entry& entry, const DrawState& state, int32_t penX, int32_t penY, uint32_t argb);

    void clear();
    size_t count() const { return m_entries.size(); }
    uint64_t pixels() const { return m_pixels; }
    // Textures filled since the cache was made.
    uint64_t uploads() const { return m_uploads; }
    void setBudget(uint64_t pixels) { m_budget = pixels; }
    uint64_t budget() const { return m_budget; }

private:
    using Order = std::list<std::unique_ptr<Entry>>;
    void drop(Order::iterator entry);

    GLDrawContext& m_context;
    Order m_order;  // newest first
    std::unordered_map<DeviceRunKey, Order::iterator, DeviceRunKeyHash> m_entries;
    uint64_t m_pixels = 0;
    uint64_t m_uploads = 0;
    uint64_t m_budget = kPixelBudget;
};

}  // namespace render
