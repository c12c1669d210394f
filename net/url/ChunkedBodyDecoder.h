#pragma once
// The body of an HTTP answer sent with "Transfer-Encoding: chunked", decoded as its bytes
// arrive: each chunk is a size line (hexadecimal digits, then optional extensions after a
// ";"), that many bytes and a CR LF; a chunk of size 0 ends the data, and trailer lines up
// to an empty line end the body. Extensions and trailers are read and dropped.
//
// Every line ends with CR LF; a lone CR or LF, a size with no digit or a character that
// cannot follow one, a size beyond 64 bits, a chunk not followed by CR LF, a trailer
// line without a colon, or a size line or the trailers longer than their bounds fail the
// body, and nothing after the fault is decoded. A body whose stream ends before its end
// was cut: the reader tells that apart from the end by `finished`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace net {

class ChunkedBodyDecoder {
public:
    static constexpr size_t kSizeLineLimit = 4096;
    static constexpr size_t kTrailerLimit = 65536;

    // Decodes as much of `raw` as it can, appending the data to `out`; the bytes of `raw`
    // used, all of them unless the body finished or failed inside it.
    size_t decode(std::string_view raw, std::string& out);

    bool finished() const { return m_state == State::Finished; }
    bool failed() const { return m_state == State::Failed; }

private:
    enum class State : uint8_t {
        SizeDigits,       // the size's first digit is due, or more of them
        SizeEnd,          // blanks after the digits, before ";" or CR
        Extension,        // after ";", up to CR
        SizeLineFeed,     // CR seen: LF due
        Data,             // m_remaining bytes of the chunk left
        DataReturn,       // CR due after the chunk
        DataLineFeed,     // LF due after the chunk
        TrailerLine,      // a trailer line, or the empty line that ends the body
        TrailerLineFeed,  // CR seen in the trailers: LF due
        Finished,
        Failed,
    };

    // One byte of a size line, a chunk's end or the trailers.
    void step(char c);
    void fail() { m_state = State::Failed; }
    void endSizeLine();
    void endTrailerLine();

    State m_state = State::SizeDigits;
    uint64_t m_size = 0;
    bool m_sawDigit = false;
    uint64_t m_remaining = 0;
    size_t m_lineLength = 0;
    bool m_lineHasColon = false;
    size_t m_trailerBytes = 0;
};

}  // namespace net
