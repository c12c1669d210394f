// The chunked body decoder: sizes in hexadecimal with extensions and trailers, fed whole
// or byte by byte; malformed lines, sizes beyond 64 bits and missing line ends fail the
// body; a body that stops before its last chunk is neither finished nor failed.

#include <gtest/gtest.h>

#include <string>

#include "net/url/ChunkedBodyDecoder.h"

namespace {

using net::ChunkedBodyDecoder;

// Open stands for a decoder that is neither finished nor failed and still waits for more bytes.
enum class End { Finished, Failed, Open };

struct Decoded {
    std::string data;
    End end;
    size_t used;
};

// Feeds the whole input in one call to a fresh decoder. The count that decode returns is kept,
// since it shows where the decoder stopped when the input goes on past the end or the fault.
Decoded decodeWhole(const std::string& raw) {
    ChunkedBodyDecoder decoder;
    Decoded result;
    result.used = decoder.decode(raw, result.data);
    result.end = decoder.finished() ? End::Finished : decoder.failed() ? End::Failed : End::Open;
    return result;
}

// Feeds the same input in pieces of one byte, so that each state of the decoder has to survive
// between calls. The result starts zeroed because the consumed counts are summed into it.
Decoded decodeByteByByte(const std::string& raw) {
    ChunkedBodyDecoder decoder;
    Decoded result{};
    for (char c : raw) {
        // Feeding must stop at the end or the fault; the sum can then be compared with the count
        // of the single call, which stops there by itself.
        if (decoder.finished() || decoder.failed()) break;
        result.used += decoder.decode(std::string(1, c), result.data);
    }
    result.end = decoder.finished() ? End::Finished : decoder.failed() ? End::Failed : End::Open;
    return result;
}

TEST(ChunkedBodyDecoder, DecodesChunksWithExtensionsAndTrailersHoweverTheBytesArrive) {
    struct Case {
        const char* name;
        std::string raw;
        std::string data;  // what was decoded before the end (or the fault)
        End end;
    };
    // Sixteen F digits are the largest value that fits 64 bits; a 1 with sixteen zeros is one more
    // and fails. Data is delimited by its size, not by line ends, so a chunk of size 4 may be CR
    // LF CR LF. In "3\r\nhello" the first three bytes are delivered before the missing line end
    // fails the body, hence "hel" with Failed.
    const Case cases[] = {
        {"two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world", End::Finished},
        {"hexadecimal sizes in either case", "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n\r\n",
         "0123456789abcdefghijk", End::Finished},
        {"leading zeros", "0005\r\nhello\r\n000\r\n\r\n", "hello", End::Finished},
        {"an empty body", "0\r\n\r\n", "", End::Finished},
        {"extensions", "5;name=value;quoted=\"a;b\"\r\nhello\r\n0;last\r\n\r\n", "hello", End::Finished},
        {"blanks before an extension", "5 \t;x\r\nhello\r\n0\r\n\r\n", "hello", End::Finished},
        {"trailers", "5\r\nhello\r\n0\r\nExpires: never\r\nX-Sum: 1\r\n\r\n", "hello", End::Finished},
        {"chunk data holding CR LF", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n", End::Finished},
        {"the largest size", "FFFFFFFFFFFFFFFF\r\nab", "ab", End::Open},
        {"cut inside a chunk", "5\r\nhel", "hel", End::Open},
        {"cut before the last chunk", "5\r\nhello\r\n", "hello", End::Open},
        {"cut inside the trailers", "0\r\nX-Sum: 1\r\n", "", End::Open},
        {"no digit", "\r\nhello\r\n0\r\n\r\n", "", End::Failed},
        {"a sign", "+5\r\nhello\r\n0\r\n\r\n", "", End::Failed},
        {"a prefix", "0x5\r\nhello\r\n0\r\n\r\n", "", End::Failed},
        {"a letter past f", "5g\r\nhello\r\n0\r\n\r\n", "", End::Failed},
        {"a size beyond 64 bits", "10000000000000000\r\nhello\r\n0\r\n\r\n", "", End::Failed},
        {"a lone LF after the size", "5\nhello\r\n0\r\n\r\n", "", End::Failed},
        {"a lone CR after the size", "5\rhello\r\n0\r\n\r\n", "", End::Failed},
        {"a chunk longer than its size", "3\r\nhello\r\n0\r\n\r\n", "hel", End::Failed},
        {"a chunk without its CR LF", "5\r\nhello0\r\n\r\n", "hello", End::Failed},
        {"a control character in an extension", "5;a\x01\r\nhello\r\n0\r\n\r\n", "", End::Failed},
        {"a trailer without a colon", "0\r\nnot a field\r\n\r\n", "", End::Failed},
        {"a lone LF in the trailers", "0\r\nX: 1\n\r\n", "", End::Failed},
        {"a size line beyond its bound",
         "5;" + std::string(ChunkedBodyDecoder::kSizeLineLimit, 'x') + "\r\nhello\r\n0\r\n\r\n", "",
         End::Failed},
        {"trailers beyond their bound",
         "0\r\nX: " + std::string(ChunkedBodyDecoder::kTrailerLimit, 'x') + "\r\n\r\n", "", End::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded whole = decodeWhole(c.raw);
        EXPECT_EQ(whole.data, c.data);
        EXPECT_EQ(whole.end, c.end);
        const Decoded bytes = decodeByteByByte(c.raw);
        EXPECT_EQ(bytes.data, c.data);
        EXPECT_EQ(bytes.end, c.end);
        // Both ways must consume the same number of bytes, for failed bodies too, so the fault is
        // found at the same byte however the input is cut.
        EXPECT_EQ(bytes.used, whole.used);
        // A decoder that still waits has nothing to leave over, so it must have taken all of its
        // input.
        if (c.end == End::Open) {
            EXPECT_EQ(whole.used, c.raw.size());
        }
    }
}

// What follows the empty line that ends the body is not the body's.
TEST(ChunkedBodyDecoder, StopsAtTheEndOfTheBody) {
    // The body is 3 + 5 + 3 + 2 = 13 bytes long, so 13 is the count expected although a response
    // line follows in the same buffer.
    const std::string body = "3\r\nabc\r\n0\r\n\r\n";
    const Decoded decoded = decodeWhole(body + "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(decoded.end, End::Finished);
    EXPECT_EQ(decoded.data, "abc");
    EXPECT_EQ(decoded.used, body.size());
}

}  // namespace
