#include "base/lzma/LzmaCodec.h"

#include <algorithm>

#include "base/memory/SystemAlloc.h"

extern "C" {
#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>
}

namespace Zunder {

namespace {

// The bytes the range decoder starts from; fewer cannot be a stream.
constexpr size_t kRangeCoderInitSize = 5;

void* lzmaAlloc(void*, size_t size) {
    return size == 0 ? nullptr : systemAlloc(size, kSystemAllocMayFail);
}

void lzmaFree(void*, void* address) {
    systemFree(address);
}

ISzAlloc systemAllocator = {lzmaAlloc, lzmaFree};

}  // namespace

ISzAlloc* lzmaSystemAllocator() {
    return &systemAllocator;
}

int LzmaCompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t srcLen, uint8_t* outProps,
                 size_t* outPropsSize, int level, uint32_t dictSize) {
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level;
    props.dictSize = dictSize;
    props.writeEndMark = 1;
    props.numThreads = 1;
    *outPropsSize = kLzmaPropsSize;
    return LzmaEncode(dest, destLen, src, srcLen, &props, outProps, outPropsSize, 1, nullptr,
                      lzmaSystemAllocator(), lzmaSystemAllocator());
}

int LzmaUncompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t* srcLen, const uint8_t* props,
                   size_t propsSize) {
    ELzmaStatus status;
    int result = LzmaDecode(dest, destLen, src, srcLen, props, static_cast<unsigned>(propsSize),
                            LZMA_FINISH_END, &status, lzmaSystemAllocator());
    if (result == SZ_OK && status == LZMA_STATUS_NEEDS_MORE_INPUT) return SZ_ERROR_INPUT_EOF;
    if (result == SZ_OK && status == LZMA_STATUS_NOT_FINISHED) return SZ_ERROR_OUTPUT_EOF;
    return result;
}

int LzmaUncompressGrowing(size_t* destLen, const uint8_t* src, size_t* srcLen, const uint8_t* props,
                          size_t propsSize, const LzmaOutputGrowth& grow) {
    const size_t limit = *destLen;
    const size_t inSize = *srcLen;
    *destLen = 0;
    *srcLen = 0;
    if (inSize < kRangeCoderInitSize) return SZ_ERROR_INPUT_EOF;
    CLzmaDec state;
    LzmaDec_Construct(&state);
    SRes result =
        LzmaDec_AllocateProbs(&state, props, static_cast<unsigned>(propsSize), lzmaSystemAllocator());
    if (result != SZ_OK) return result;
    struct Freed {
        CLzmaDec& state;
        ~Freed() { LzmaDec_FreeProbs(&state, lzmaSystemAllocator()); }
    } freed{state};
    // The room is the decoder's dictionary. It never wraps: the room grows before the
    // decoder reaches its end, and moving it is safe between calls, which address the
    // dictionary by position.
    uint8_t none = 0;
    state.dic = &none;
    state.dicBufSize = 0;
    LzmaDec_Init(&state);
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    for (;;) {
        if (state.dicPos == state.dicBufSize && state.dicBufSize < limit) {
            size_t room = 0;
            state.dic = grow(state.dicPos, &room);
            if (room <= state.dicPos) return SZ_ERROR_MEM;
            state.dicBufSize = std::min(room, limit);
        }
        // Only the room that reaches the limit is decoded as the end of the stream, as
        // one call over the whole room decodes it.
        const bool atLimit = state.dicBufSize == limit;
        size_t consumed = inSize - *srcLen;
        result = LzmaDec_DecodeToDic(&state, state.dicBufSize, src + *srcLen, &consumed,
                                     atLimit ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        *srcLen += consumed;
        *destLen = state.dicPos;
        const bool roomFull = state.dicPos == state.dicBufSize;
        if (result != SZ_OK || atLimit || !roomFull || status == LZMA_STATUS_FINISHED_WITH_MARK) break;
    }
    if (result == SZ_OK && status == LZMA_STATUS_NEEDS_MORE_INPUT) return SZ_ERROR_INPUT_EOF;
    if (result == SZ_OK && status == LZMA_STATUS_NOT_FINISHED) return SZ_ERROR_OUTPUT_EOF;
    return result;
}

}  // namespace Zunder
