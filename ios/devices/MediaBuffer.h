#pragma once
// The bytes of a picked picture, made on demand: `loadDataBuffer` turns the image into
// PNG when it has alpha (premultiplied or not, first or last, or alpha only) and into
// JPEG at quality 0.9 otherwise, keeps the bytes and lets the image go.
// `ImageMediaSource` is the media source scripts read a picked picture through: one
// buffer, filled with one image (a second fill replaces the first).

#include <cstdint>
#include <memory>
#include <vector>

#include "api/media/MediaBufferSource.h"
#include "host/uikit/UIImage.h"

namespace ios {

class MediaBuffer {
public:
    explicit MediaBuffer(std::shared_ptr<host::UIImage> image = nullptr) : m_uiimage(std::move(image)) {}

    // YES once the bytes are made; NO without an image or when it cannot be encoded.
    bool loadDataBuffer();
    bool isBufferLoaded() const { return m_dataBufferLoaded; }
    uint32_t availableSize() const { return uint32_t(m_databuffer.size()); }
    // NO when fewer than `size` bytes follow `offset`.
    bool readBufferTo_ofSize_fromOffset(void* destination, uint32_t size, uint32_t offset) const;

private:
    std::shared_ptr<host::UIImage> m_uiimage;
    bool m_dataBufferLoaded = false;
    std::vector<uint8_t> m_databuffer;
};

class ImageMediaSource final : public coreplayer::MediaBufferSource {
public:
    void fill(std::shared_ptr<host::UIImage> image) {
        m_buffer = std::make_unique<MediaBuffer>(std::move(image));
    }

    bool read(void* destination, uint32_t offset, uint32_t size) override;
    bool isLoaded() override { return m_buffer && m_buffer->isBufferLoaded(); }
    uint32_t availableSize() override { return m_buffer ? m_buffer->availableSize() : 0; }
    bool load() override { return m_buffer && m_buffer->loadDataBuffer(); }

private:
    std::unique_ptr<MediaBuffer> m_buffer;
};

}  // namespace ios
