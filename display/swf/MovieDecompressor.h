#pragma once
// The decompressor of one compressed movie: a zlib stream for "CWS" bodies, the LZMA
// decoder for "ZWS" bodies. Each chunk decodes straight into the movie buffer, whose
// room the caller grows on demand (OutputSpace) up to the declared file length.
//
// A "ZWS" body starts with a 4-byte compressed length and the 5 LZMA property bytes;
// they are gathered across chunks before decoding starts. A stream is over at its end
// (for zlib also once the declared length is full and no more input fits): bytes after
// that are ignored in whatever chunk they arrive, so a movie decodes alike however its
// bytes are cut.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace coreplayer {

class MovieDecompressor {
public:
    enum Method : uint32_t { kZlib = 0, kLzma = 1 };

    explicit MovieDecompressor(Method method);
    ~MovieDecompressor();
    MovieDecompressor(const MovieDecompressor&) = delete;
    MovieDecompressor& operator=(const MovieDecompressor&) = delete;

    enum class Result { Ok, Failed, NoMemory };

    // Where decoded bytes go. `room` answers the place for the byte after `produced`
    // bytes of this chunk and how many may follow it (0 once the declared length is
    // reached); null when the buffer cannot grow.
    class OutputSpace {
    public:
        virtual uint8_t* room(size_t produced, size_t& available) = 0;
        // The bytes the declared length still allows after `produced`.
        virtual size_t declaredRoom(size_t produced) const = 0;

    protected:
        ~OutputSpace() = default;
    };

    // Decodes one chunk; `produced` is what it added.
    Result decodeChunk(const uint8_t* input, size_t length, OutputSpace& space, size_t& produced);
    void reset();

    Method method;
    bool finished = false;
    uint8_t lzmaHeader[9] = {};
    uint64_t lzmaHeaderCount = 0;
    uint64_t lzmaConsumed = 0;
    uint64_t lzmaProduced = 0;  // every byte the LZMA stream decoded so far
    // The most bytes the stream may produce; the LZMA dictionary size is cut to it.
    uint32_t outputLimit = 0xFFFFFFFF;

private:
    Result inflateChunk(const uint8_t* input, size_t length, OutputSpace& space, size_t& produced);
    Result lzmaChunk(const uint8_t* input, size_t length, OutputSpace& space, size_t& produced);
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace coreplayer
