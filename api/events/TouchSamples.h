#pragma once
// The sample history and tool buttons of one touch event. A sample is three floats: x, y
// and a third value carried through unchanged. While `samplesNeedConversion` holds, x and
// y are in the platform's window coordinates, in twips; otherwise they are stage
// coordinates in pixels. Samples attached from the platform need conversion, and the
// first `getSamples` that finds the player's main display list converts them once;
// samples given by script are stage pixels already.
//
// Every one of the `sampleFloatCount` floats is initialized: a new buffer is zeroed
// before it is filled, so the floats a failed `setSamples` did not read are written out
// as 0, never as what the memory held before.

#include <cstdint>
#include <memory>

namespace coreplayer {
class CorePlayer;
}

namespace Quenvar {

class ByteArrayObject;
class Toplevel;

class TouchSamples {
public:
    static constexpr uint32_t kFloatsPerSample = 3;

    // Takes ownership of `floatCount` floats in the platform's coordinates.
    void attachSamples(std::unique_ptr<float[]> buffer, uint32_t floatCount);
    void setToolButtonMask(uint8_t mask) { m_toolButtonMask = mask; }

    // Writes the samples as floats into `bytes` (emptied first unless `append`) and
    // answers the number of whole samples. `player` may be null: nothing is converted.
    // TypeError 2007 naming "bytes" for null.
    uint32_t getSamples(Toplevel* toplevel, ByteArrayObject* bytes, bool append,
                        coreplayer::CorePlayer* player);
    // Replaces the samples with length / 4 floats read from `bytes` at its position. When
    // fewer remain, the end-of-file error propagates and the unread floats stay 0.
    // TypeError 2007 naming "bytes" for null.
    void setSamples(Toplevel* toplevel, ByteArrayObject* bytes);
    // Bit (index AND 31) of the mask: indexes 8 to 31 are never down, 32 reads as 0.
    bool isToolButtonDown(int32_t index) const;

    uint32_t sampleFloatCount() const { return m_sampleFloatCount; }
    bool samplesNeedConversion() const { return m_samplesNeedConversion; }

private:
    // Into the stage pixels of the main display list's root, with the stage matrix.
    void convertToStagePixels(coreplayer::CorePlayer* player);

    std::unique_ptr<float[]> m_sampleBuffer;
    uint32_t m_sampleFloatCount = 0;
    bool m_samplesNeedConversion = false;
    uint8_t m_toolButtonMask = 0;
};

}  // namespace Quenvar
