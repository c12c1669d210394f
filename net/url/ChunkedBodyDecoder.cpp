/*
 * Decodes a chunked HTTP body with a state machine that can stop and resume at any byte, so the
 * input may be split anywhere. `decode` copies chunk data itself and passes other bytes to `step`,
 * which reads size lines, line ends and trailers. `endSizeLine` and `endTrailerLine` choose what
 * follows a line and reset its counters. Finished and Failed are final: further calls use no
 * bytes.
 */
#include "net/url/ChunkedBodyDecoder.h"

#include <algorithm>
#include <limits>

namespace net {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A control character that no extension or trailer text may hold (a tab may).
bool isForbiddenControl(char c) {
    const auto unit = static_cast<unsigned char>(c);
    return (unit < 0x20 && c != '\t') || unit == 0x7F;
}

}  // namespace

// A chunk's data is copied in one piece; everything else goes byte by byte.
size_t ChunkedBodyDecoder::decode(std::string_view raw, std::string& out) {
    size_t used = 0;
    while (used < raw.size() && !finished() && !failed()) {
        if (m_state == State::Data) {
            // The smaller value is taken in 64 bits, since a chunk may be larger than size_t can
            // hold; the result fits because it is no more than the input left.
            const size_t take = size_t(std::min<uint64_t>(m_remaining, raw.size() - used));
            out.append(raw.data() + used, take);
            used += take;
            m_remaining -= take;
            if (m_remaining == 0) m_state = State::DataReturn;
            continue;
        }
        // The byte is counted before it is judged, so one that fails the body is among those used.
        step(raw[used++]);
    }
    return used;
}

void ChunkedBodyDecoder::step(char c) {
    const bool inSizeLine =
        m_state == State::SizeDigits || m_state == State::SizeEnd || m_state == State::Extension;
    // Counts digits, blanks, extension and CR together: the 4096th byte is still accepted, the
    // next fails.
    if (inSizeLine && ++m_lineLength > kSizeLineLimit) return fail();
    switch (m_state) {
        case State::SizeDigits: {
            const int digit = hexValue(c);
            if (digit >= 0) {
                // Tests that the top four bits are free before the shift, which would lose them.
                // Sixteen F digits pass, a seventeenth fails; leading zeros cost nothing.
                if (m_size > (std::numeric_limits<uint64_t>::max() >> 4)) return fail();
                // For "1A" the size goes from 1 to 1 * 16 + 10 = 26.
                m_size = m_size << 4 | uint64_t(digit);
                m_sawDigit = true;
                return;
            }
            if (!m_sawDigit) return fail();
            // The first byte after the digits is read as one after them.
            m_state = State::SizeEnd;
            [[fallthrough]];
        }
        case State::SizeEnd:
            // Blanks keep this state, where digits are not accepted, so "1 2" fails at the 2.
            if (isBlank(c)) return;
            if (c == ';')
                m_state = State::Extension;
            else if (c == '\r')
                m_state = State::SizeLineFeed;
            else
                fail();
            return;
        case State::Extension:
            if (c == '\r')
                m_state = State::SizeLineFeed;
            else if (isForbiddenControl(c))
                fail();
            return;
        case State::SizeLineFeed:
            if (c != '\n') return fail();
            return endSizeLine();
        case State::DataReturn:
            // A chunk with more data than its size announced is caught here, at the first extra
            // byte unless that is a CR.
            if (c != '\r') return fail();
            m_state = State::DataLineFeed;
            return;
        case State::DataLineFeed:
            if (c != '\n') return fail();
            m_state = State::SizeDigits;
            return;
        case State::TrailerLine:
            // Counts over all trailer lines and is not reset between them, so many short lines are
            // bounded too.
            if (++m_trailerBytes > kTrailerLimit) return fail();
            if (c == '\r') {
                m_state = State::TrailerLineFeed;
                return;
            }
            if (isForbiddenControl(c)) return fail();
            if (c == ':') m_lineHasColon = true;
            // The counter of the size line serves again here; it leaves out the CR, so 0 means an
            // empty line.
            ++m_lineLength;
            return;
        case State::TrailerLineFeed:
            if (c != '\n') return fail();
            return endTrailerLine();
        // `decode` handles these states itself and does not call `step` in them.
        case State::Data:
        case State::Finished:
        case State::Failed:
            return;
    }
}

// The last chunk (size 0) leads to the trailers; any other to its data.
void ChunkedBodyDecoder::endSizeLine() {
    m_remaining = m_size;
    m_state = m_size == 0 ? State::TrailerLine : State::Data;
    // Size and digit flag start over, or the next chunk's digits would be appended to this size.
    m_size = 0;
    m_sawDigit = false;
    m_lineLength = 0;
}

void ChunkedBodyDecoder::endTrailerLine() {
    // An empty line ends the body, even directly after the last chunk's size line when there are
    // no trailers.
    if (m_lineLength == 0) {
        m_state = State::Finished;
        return;
    }
    if (!m_lineHasColon) return fail();
    m_lineLength = 0;
    m_lineHasColon = false;
    m_state = State::TrailerLine;
}

}  // namespace net
