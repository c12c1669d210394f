#include "display/swf/MovieDecompressor.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "base/lzma/LzmaCodec.h"

extern "C" {
#include <lzma/LzmaDec.h>
}

namespace coreplayer {

struct MovieDecompressor::State {
    z_stream zlib = {};
    bool zlibReady = false;
    CLzmaDec lzma;
    bool lzmaAllocated = false;
};

MovieDecompressor::MovieDecompressor(Method chosen) : method(chosen), m_state(std::make_unique<State>()) {
    m_state->zlibReady = inflateInit2(&m_state->zlib, 15) == Z_OK;
    LzmaDec_Construct(&m_state->lzma);
}

MovieDecompressor::~MovieDecompressor() {
    reset();
}

void MovieDecompressor::reset() {
    if (m_state->zlibReady) inflateEnd(&m_state->zlib);
    m_state->zlibReady = false;
    if (m_state->lzmaAllocated) LzmaDec_FreeProbs(&m_state->lzma, Zunder::lzmaSystemAllocator());
    m_state->lzmaAllocated = false;
    finished = false;
    lzmaHeaderCount = 0;
    lzmaConsumed = 0;
    lzmaProduced = 0;
}

MovieDecompressor::Result MovieDecompressor::decodeChunk(const uint8_t* input, size_t length,
                                                         OutputSpace& space, size_t& produced) {
    produced = 0;
    if (method == kZlib) return inflateChunk(input, length, space, produced);
    size_t headerPart = std::min<size_t>(9 - lzmaHeaderCount, length);
    std::memcpy(lzmaHeader + lzmaHeaderCount, input, headerPart);
    lzmaHeaderCount += headerPart;
    if (lzmaHeaderCount < 9) return Result::Ok;
    return lzmaChunk(input + headerPart, length - headerPart, space, produced);
}

// Trailing bytes after the stream's end are ignored, and so is input that finds the
// declared length full: whether they arrive in the chunk that ends the stream or later,
// the movie is the same.
MovieDecompressor::Result MovieDecompressor::inflateChunk(const uint8_t* input, size_t length,
                                                          OutputSpace& space, size_t& produced) {
    if (finished) return Result::Ok;
    if (!m_state->zlibReady) return Result::Failed;
    z_stream& stream = m_state->zlib;
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(length);
    // With the declared length full, inflate still reads the stream's check value.
    while (stream.avail_in > 0) {
        size_t available = 0;
        uint8_t* out = space.room(produced, available);
        if (!out) return Result::NoMemory;
        available = std::min<size_t>(available, 1u << 30);
        uInt inputBefore = stream.avail_in;
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(available);
        int result = inflate(&stream, Z_NO_FLUSH);
        produced += available - stream.avail_out;
        if (result == Z_STREAM_END) {
            finished = true;
            break;
        }
        if (available == 0 && (result == Z_BUF_ERROR || stream.avail_in == inputBefore)) {
            finished = true;
            break;
        }
        if (result != Z_OK) return Result::Failed;
    }
    return Result::Ok;
}

// The finish mode turns to "end" once the input reaches the last six bytes of the
// declared compressed length, where the end marker lies. The movie buffer holds every
// byte the stream has produced, contiguously, so it is the decoder's dictionary: no
// dictionary is allocated, whatever size the properties name, and memory grows only
// with the decoded data. A decoder that filled the declared length exactly still has
// its end marker to read, which the "end" mode checks at the full room.
MovieDecompressor::Result MovieDecompressor::lzmaChunk(const uint8_t* input, size_t length,
                                                       OutputSpace& space, size_t& produced) {
    State& state = *m_state;
    if (!state.lzmaAllocated) {
        uint8_t props[LZMA_PROPS_SIZE];
        std::memcpy(props, lzmaHeader + 4, LZMA_PROPS_SIZE);
        uint32_t dictionarySize =
            props[1] | props[2] << 8 | props[3] << 16 | static_cast<uint32_t>(props[4]) << 24;
        uint32_t limit = std::max<uint32_t>(outputLimit, 1u << 12);  // the decoder's least dictionary
        if (dictionarySize > limit) {
            for (int i = 0; i < 4; ++i) props[1 + i] = static_cast<uint8_t>(limit >> (8 * i));
        }
        if (LzmaDec_AllocateProbs(&state.lzma, props, LZMA_PROPS_SIZE, Zunder::lzmaSystemAllocator()) !=
            SZ_OK)
            return Result::Failed;
        LzmaDec_Init(&state.lzma);
        state.lzmaAllocated = true;
    }
    uint64_t compressedLength =
        static_cast<uint32_t>(lzmaHeader[0] | lzmaHeader[1] << 8 | lzmaHeader[2] << 16 |
                              static_cast<uint32_t>(lzmaHeader[3]) << 24);
    if (compressedLength > 0x7FFFFFFF) return Result::Failed;
    if (finished) return Result::Ok;
    ELzmaFinishMode finishMode = LZMA_FINISH_ANY;
    while (length > 0) {
        if (lzmaConsumed + length + 6 >= compressedLength) finishMode = LZMA_FINISH_END;
        size_t available = 0;
        uint8_t* out = space.room(produced, available);
        if (!out) return Result::NoMemory;
        // Short of the declared end, a room that is only as large as the buffer has grown
        // so far must not be taken for the end of the stream.
        ELzmaFinishMode modeNow = available < space.declaredRoom(produced) ? LZMA_FINISH_ANY : finishMode;
        state.lzma.dic = out - lzmaProduced;
        state.lzma.dicPos = lzmaProduced;
        state.lzma.dicBufSize = lzmaProduced + available;
        SizeT inSize = length;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        SRes result =
            LzmaDec_DecodeToDic(&state.lzma, state.lzma.dicBufSize, input, &inSize, modeNow, &status);
        size_t outSize = state.lzma.dicPos - lzmaProduced;
        state.lzma.dic = nullptr;  // the buffer may move before the next call
        lzmaProduced += outSize;
        produced += outSize;
        input += inSize;
        length -= inSize;
        lzmaConsumed += inSize;
        if (result != SZ_OK) return Result::Failed;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
            finished = true;
            return Result::Ok;
        }
        if (status == LZMA_STATUS_NEEDS_MORE_INPUT) {
            if (modeNow == LZMA_FINISH_END && length > 0) return Result::Failed;
            continue;
        }
        if (status == LZMA_STATUS_NOT_FINISHED && outSize == available && available > 0)
            continue;  // the room is full: the next round grows it
        return Result::Failed;
    }
    return Result::Ok;
}

}  // namespace coreplayer
