#include "base/lzma/LzmaCodec.h"

#include "base/memory/SystemAlloc.h"

extern "C" {
#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>
}

namespace Zunder {

namespace {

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

}  // namespace Zunder
