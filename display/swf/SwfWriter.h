#pragma once
// A small writer of uncompressed movie bytes, for the movies the player makes around
// images and MP3 sound it loads (MediaMovies.cpp).
//
// The bytes grow in one block of plain memory. When the block cannot grow, the write
// that needed the room is skipped whole and the writer stays as it was: the movie comes
// out short, and the parser then reports it as malformed. Bits are written most
// significant first into a pending byte; `flushBits` writes it out. A tag is opened with
// `beginTag` (its header a placeholder) and closed with `endTag`, which writes the header
// for the bytes written in between.

#include <cstdint>

namespace coreplayer {

class SwfWriter {
public:
    SwfWriter() = default;
    SwfWriter(const SwfWriter&) = delete;
    SwfWriter& operator=(const SwfWriter&) = delete;
    ~SwfWriter();

    void writeBytes(const void* bytes, int32_t n);
    void writeByte(uint8_t value) { writeBytes(&value, 1); }
    void writeU16(uint32_t value);
    void writeU32(uint32_t value);
    // The low `n` bits of `value`, most significant first; n below 1 writes nothing.
    void writeBits(uint32_t value, int32_t n);
    void flushBits();
    // A RECT whose field width fits the largest absolute value, and at least 15.
    void writeRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    // A straight edge record, split into edges of at most 32767 a step when larger.
    void writeStraightEdge(int32_t delta, bool vertical);
    // A MATRIX scaling by 20 on both axes, so one bitmap pixel fills one pixel of twips.
    void writeBitmapFillMatrix();

    void beginTag(uint16_t code, bool longForm);
    void endTag();

    // Rewrites 16 or 32 bits already written at `offset`.
    void patchU16(int32_t offset, uint32_t value);
    void patchU32(int32_t offset, uint32_t value);

    // The number of bits needed for |value| as an unsigned number (0 for 0).
    static int32_t significantBits(uint32_t value);

    const uint8_t* bytes() const { return data; }
    int32_t size() const { return length; }

private:
    bool ensureCapacity(int64_t wanted);

    int32_t bitFree = 8;
    uint32_t bitByte = 0;
    uint8_t* data = nullptr;  // systemAlloc'd
    int32_t length = 0;
    int32_t capacity = 0;
    int32_t tagCode = -1;
    int32_t tagStart = 0;
    bool longTag = false;
};

}  // namespace coreplayer
