/*
 * Works in two steps over one JxrImage: decode does nothing until readHeader has succeeded, and
 * `m_limitHit` tells a refusal for size or memory from other failures.
 */
#include "stage3d/zqt/JxrBitmapDecoder.h"

#include "render/bitmaps/SBitmapCore.h"

namespace stage3d {

bool JxrBitmapDecoder::readHeader() {
    const int32_t result = m_image.readHeader();
    m_limitHit = result == -6;
    // An empty image counts as no header, so a later decode returns false without a limit hit.
    m_headerRead = result == 0 && m_image.width() > 0 && m_image.height() > 0;
    return m_headerRead;
}

bool JxrBitmapDecoder::decode(render::SBitmapCore& bitmap) {
    m_limitHit = false;
    if (!m_headerRead) return false;
    if ((m_limit && !m_limit->isSizeAllowed(width(), height())) ||
        !bitmap.allocBits(render::SBitmapCore::kARGB32, width(), height(), nullptr, false, false)) {
        m_limitHit = true;
        return false;
    }
    const int32_t result = m_image.decode(bitmap.bits.get(), bitmap.rowBytes.get());
    if (result != 0) {
        m_limitHit = result == -6;
        bitmap.releaseBits(false);
        return false;
    }
    bitmap.transparent = hasAlpha() ? 1 : 0;
    return true;
}

}  // namespace stage3d
