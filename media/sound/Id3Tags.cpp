/*
 * Decodes ID3 tags into UTF-8 names and values, either from bytes at hand or from a load that
 * arrives in blocks. The reader is a cursor over memory it does not own: readHeader() sets the
 * limit and the version, then each nextFrame() reads a frame header, has readBody() consume and
 * unpack the body, and decodes the text. The tag bytes must therefore stay alive until the last
 * nextFrame(). A body is consumed before it is judged, which is what lets an unreadable frame be
 * passed over without losing the place of the next. The stream capture only collects raw tag bytes
 * and leaves the decoding of frames to the reader.
 */
#include "media/sound/Id3Tags.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace coreplayer {

namespace {

constexpr size_t kVersion1Bytes = Id3StreamCapture::kVersion1Bytes;

// Writes one code point as one to four UTF-8 bytes. For example 0xE9 takes the second branch: 0xC0
// | 3 and 0x80 | 0x29 give the bytes C3 A9.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

std::string latin1Text(const uint8_t* p, size_t size) {
    std::string out;
    // Each byte is its own code point, so bytes from 0x80 up become two in the result. A field
    // that fills its whole width needs no terminator.
    for (size_t i = 0; i < size && p[i]; ++i) appendUtf8(out, p[i]);
    return out;
}

// One zero-terminated string of the frame's encoding from `p`; `used` becomes the bytes
// it took, its terminator included.
std::string decodeString(uint8_t encoding, const uint8_t* p, size_t size, size_t& used) {
    std::string out;
    // Encoding 3 is UTF-8 already and its bytes are copied without a check; encoding 0 is
    // converted byte by byte.
    if (encoding == 0 || encoding == 3) {
        size_t at = 0;
        for (; at < size && p[at]; ++at) {
            if (encoding == 0)
                appendUtf8(out, p[at]);
            else
                out += char(p[at]);
        }
        // For "ab", NUL, "c" this is 3, so the caller goes on at "c". Without a terminator at + 1
        // would be one past the end, hence the bound.
        used = std::min(size, at + 1);
        return out;
    }
    // UTF-16: encoding 1 from its byte-order mark (little-endian without one), 2 big-endian.
    bool bigEndian = encoding == 2;
    size_t at = 0;
    // A mark decides the byte order even for encoding 2, and is not part of the text.
    if (size >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        bigEndian = p[0] == 0xFE;
        at = 2;
    }
    // A high surrogate waiting for its partner, 0 when there is none. One still waiting when the
    // string ends is dropped.
    uint32_t high = 0;
    for (; at + 2 <= size; at += 2) {
        const uint32_t unit = bigEndian ? uint32_t(p[at] << 8 | p[at + 1]) : uint32_t(p[at + 1] << 8 | p[at]);
        if (unit == 0) {
            at += 2;
            break;
        }
        if (high) {
            // A high surrogate pairs with the unit after it, or both go.
            if (unit >= 0xDC00 && unit < 0xE000)
                appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. When the second unit
            // is no low surrogate, it is dropped along with the first.
            high = 0;
            continue;
        }
        if (unit >= 0xD800 && unit < 0xDC00) {
            high = unit;
            continue;
        }
        if (unit >= 0xDC00 && unit < 0xE000) continue;  // a low surrogate alone
        appendUtf8(out, unit);
    }
    used = std::min(size, at);
    return out;
}

// The bytes with every zero that follows an 0xFF removed.
void undoUnsynchronisation(std::vector<uint8_t>& bytes) {
    size_t out = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Works in place: the write index never passes the read index, so bytes[i - 1] still holds
        // its original value. FF 00 00 becomes FF 00, because the second zero follows a zero.
        if (i > 0 && bytes[i] == 0 && bytes[i - 1] == 0xFF) continue;
        bytes[out++] = bytes[i];
    }
    bytes.resize(out);
}

bool isReadableKind(const char* id) {
    return id[0] == 'T' || id[0] == 'W' || std::memcmp(id, "COMM", 4) == 0;
}

bool hasDescription(const char* id) {
    // The second test looks past the first letter, so it matches both TXXX and WXXX.
    return std::memcmp(id, "COMM", 4) == 0 || std::memcmp(id + 1, "XXX", 3) == 0;
}

// Seven bits a byte, the top bit ignored: 00 00 02 01 is 2 * 128 + 1 = 257.
uint32_t syncsafe(const uint8_t* p) {
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 |
           (p[3] & 0x7F);
}

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

int32_t Id3Reader::readHeader(const uint8_t* bytes, size_t length) {
    *this = Id3Reader();
    if (!bytes || length < kHeaderBytes || std::memcmp(bytes, "ID3", 3) != 0) return -1;
    const uint8_t major = bytes[3];
    const uint8_t flags = bytes[5];
    // Flag bits outside 0xD0 make the header invalid.
    if (major < 2 || major > 4 || (flags & ~0xD0)) return -1;
    m_data = bytes;
    m_version = major;
    m_unsync = flags & 0x80;
    // The size leaves out the header itself, so a declared 257 ends the tag at 267. The largest
    // 28-bit size plus 10 still fits the int32_t returned.
    m_tagEnd = int64_t(syncsafe(bytes + 6)) + int64_t(kHeaderBytes);
    // Reads stop at the nearer of the data's end and the tag's end. Both are at least 10 here, so
    // m_position never starts beyond m_limit, and the subtractions m_limit - m_position rely on
    // that.
    m_limit = size_t(std::min<int64_t>(int64_t(length), m_tagEnd));
    m_position = kHeaderBytes;
    if ((flags & 0x40) && major >= 3) {
        uint32_t size = 0;
        const bool read = major == 3 ? readBigEndian(4, m_unsync, size) : readSyncsafe(4, false, size);
        // Version 4 counts the size field itself.
        if (!read || (major == 4 && size < 4) || !skip(major == 4 ? size - 4 : size, major == 3 && m_unsync))
            m_position = m_limit;
    }
    return m_tagEnd > int64_t(length) ? 0 : int32_t(m_tagEnd);
}

bool Id3Reader::readByte(uint8_t& out, bool unsync) {
    if (m_position >= m_limit) return false;
    uint8_t byte = m_data[m_position++];
    // m_lastByte lives on between calls, so an 0xFF that ends one field and the zero that starts
    // the next are still recognised as a pair. The byte after the dropped zero is taken as it is,
    // even if it is zero too.
    if (unsync && m_lastByte == 0xFF && byte == 0) {
        if (m_position >= m_limit) return false;
        byte = m_data[m_position++];
    }
    m_lastByte = byte;
    out = byte;
    return true;
}

bool Id3Reader::readBigEndian(size_t n, bool unsync, uint32_t& out) {
    out = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t byte;
        if (!readByte(byte, unsync)) return false;
        out = out << 8 | byte;
    }
    return true;
}

bool Id3Reader::readSyncsafe(size_t n, bool unsync, uint32_t& out) {
    out = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t byte;
        if (!readByte(byte, unsync)) return false;
        out = out << 7 | (byte & 0x7F);
    }
    return true;
}

bool Id3Reader::readBytes(size_t n, bool unsync, std::vector<uint8_t>& out) {
    out.clear();
    if (!unsync) {
        // Compared with what is left, not as m_position + n, which could overflow for a large n.
        if (n > m_limit - m_position) return false;
        out.assign(m_data + m_position, m_data + m_position + n);
        m_position += n;
        if (n) m_lastByte = out.back();
        return true;
    }
    // With unsynchronisation, n counts the bytes after the removal, so more than n stored bytes
    // may be consumed. Reserving no more than what is left keeps a large n from claiming memory.
    out.reserve(std::min(n, m_limit - m_position));
    for (size_t i = 0; i < n; ++i) {
        uint8_t byte;
        if (!readByte(byte, true)) return false;
        out.push_back(byte);
    }
    return true;
}

bool Id3Reader::skip(size_t n, bool unsync) {
    if (!unsync) {
        if (n > m_limit - m_position) return false;
        m_position += n;
        return true;
    }
    for (size_t i = 0; i < n; ++i) {
        uint8_t byte;
        if (!readByte(byte, true)) return false;
    }
    return true;
}

bool Id3Reader::nextFrame(Id3Frame& out) {
    while (m_version >= 3 && !atEnd()) {
        // Version 3 unsynchronises the frame headers with the rest of the tag.
        const bool headerUnsync = m_version == 3 && m_unsync;
        std::vector<uint8_t> id;
        // A zero where an id should start is the padding after the last frame.
        if (!readBytes(4, headerUnsync, id) || id[0] == 0) return false;
        uint32_t size = 0;
        const bool sized =
            m_version == 4 ? readSyncsafe(4, false, size) : readBigEndian(4, headerUnsync, size);
        if (!sized || size > 0x7FFFFFFF) return false;
        uint8_t status = 0;
        uint8_t format = 0;
        if (!readByte(status, headerUnsync) || !readByte(format, headerUnsync)) return false;
        // Also holds for unsynchronised bodies, which take at least `size` stored bytes.
        if (size > m_limit - m_position) return false;
        out = Id3Frame();
        std::memcpy(out.id, id.data(), 4);
        std::vector<uint8_t> body;
        const Body read = readBody(size, status, format, out.id, body);
        if (read == Body::kEnd) return false;
        // A skipped frame or an unknown encoding goes round the loop again; the position is
        // already behind the frame's body.
        if (read == Body::kRead && decodeFrame(body, out)) return true;
    }
    return false;
}

Id3Reader::Body Id3Reader::readBody(uint32_t size, uint8_t status, uint8_t format, const char* id,
                                    std::vector<uint8_t>& body) {
    const bool version4 = m_version == 4;
    // Version 3 frame bodies are read through the tag's unsynchronisation; version 4
    // bodies are taken as stored and undone afterwards.
    std::vector<uint8_t> raw;
    // Read before any of the checks, so that every kSkip below leaves the position at the next
    // frame.
    if (!readBytes(size, !version4 && m_unsync, raw)) return Body::kEnd;
    const uint8_t statusAllowed = version4 ? 0x70 : 0xE0;
    const uint8_t formatAllowed = version4 ? 0x4F : 0xE0;
    if ((status & ~statusAllowed) || (format & ~formatAllowed) || size == 0 || size > kLargestFrame ||
        !isReadableKind(id))
        return Body::kSkip;
    bool compressed = false;
    bool encrypted = false;
    bool hasDecodedSize = false;
    uint32_t decodedSize = 0;
    size_t at = 0;
    // Steps over an extra field at the front of the body; false when the body is too short for it.
    // `at` never passes raw.size(), so the subtraction cannot wrap.
    const auto take = [&](size_t n) {
        if (n > raw.size() - at) return false;
        at += n;
        return true;
    };
    if (version4) {
        // The order of these steps is the order of the fields in the body: group byte, encryption
        // byte, then the four-byte decoded size.
        if ((format & 0x40) && !take(1)) return Body::kSkip;
        encrypted = format & 0x04;
        if (encrypted && !take(1)) return Body::kSkip;
        if (format & 0x01) {
            if (!take(4)) return Body::kSkip;
            decodedSize = syncsafe(raw.data() + at - 4);
            hasDecodedSize = true;
        }
        compressed = format & 0x08;
    } else {
        compressed = format & 0x80;
        // In version 3 the decoded size comes first and is a plain 32-bit number, followed by the
        // encryption and group bytes.
        if (compressed) {
            if (!take(4)) return Body::kSkip;
            decodedSize = bigEndian32(raw.data() + at - 4);
            hasDecodedSize = true;
        }
        encrypted = format & 0x40;
        if (encrypted && !take(1)) return Body::kSkip;
        if ((format & 0x20) && !take(1)) return Body::kSkip;
    }
    if (encrypted) return Body::kSkip;
    body.assign(raw.begin() + ptrdiff_t(at), raw.end());
    // Done before inflating, because in version 4 unsynchronisation was applied on top of the
    // compressed bytes.
    if (version4 && (m_unsync || (format & 0x02))) undoUnsynchronisation(body);
    // An empty body is skipped, so decodeFrame() may read its first byte without a check.
    if (!compressed) return body.empty() ? Body::kSkip : Body::kRead;
    // The declared size comes from the file: it is bounded before anything is sized by it.
    const size_t bound = std::min(kMaxInflatedFrame, kInflateRatio * size_t(m_tagEnd));
    if (!hasDecodedSize || decodedSize == 0 || decodedSize > bound) return Body::kSkip;
    std::vector<uint8_t> inflated(decodedSize);
    uLongf produced = decodedSize;
    // Damaged data, or a result of another length than declared, ends the whole frame list,
    // whereas a refused size above skips just this frame.
    if (uncompress(inflated.data(), &produced, body.data(), uLong(body.size())) != Z_OK ||
        produced != decodedSize)
        return Body::kEnd;
    body = std::move(inflated);
    return Body::kRead;
}

bool Id3Reader::decodeFrame(const std::vector<uint8_t>& body, Id3Frame& out) {
    const uint8_t* p = body.data();
    size_t size = body.size();
    // These frames have no encoding byte: the URL starts at the first byte of the body.
    const bool plainUrl = out.id[0] == 'W' && !hasDescription(out.id);
    if (plainUrl) {
        out.text = latin1Text(p, size);
        return true;
    }
    const uint8_t encoding = p[0];
    if (encoding > 3) return false;
    size_t at = 1;
    // COMM has a three-byte language code after the encoding. A body shorter than that is clamped
    // below and gives empty texts.
    if (std::memcmp(out.id, "COMM", 4) == 0) at += 3;
    if (at > size) at = size;
    size_t used = 0;
    if (!hasDescription(out.id)) {
        out.text = decodeString(encoding, p + at, size - at, used);
        return true;
    }
    out.description = decodeString(encoding, p + at, size - at, used);
    // `used` is at most size - at, so `at` stays within the body. With encoding 0, a COMM body of
    // "eng", "hi", NUL, "yo" starts at 4, uses 3 and reads "yo" from 7.
    at += used;
    // The user-defined URL frame's value is ISO-8859-1 whatever the description's encoding.
    out.text = decodeString(out.id[0] == 'W' ? 0 : encoding, p + at, size - at, used);
    return true;
}

size_t trimTrailingWhitespace(std::string& text) {
    const size_t before = text.size();
    size_t end = before;
    while (end > 0 &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    text.resize(end);
    return before;
}

bool Id3StreamCapture::feed(const uint8_t* bytes, size_t length, int stage) {
    if (!bytes) return false;
    bool arrived = false;
    if ((stage == kBlock || stage == kWholeData) && !version2Complete()) {
        if (!m_started && length >= Id3Reader::kHeaderBytes) {
            // Set by the first block of at least 10 bytes, whether or not it holds a tag, so that
            // audio data in a later block is not taken for a header.
            m_started = true;
            Id3Reader header;
            // Version 2.2 tags are not captured.
            if (header.readHeader(bytes, length) >= 0 && header.version() >= 3)
                m_expected = size_t(header.declaredTagEnd());
        }
        // With a declared end of 267 and blocks of 100 bytes, the takes are 100, 100 and 67, and
        // the third one reports the tag complete. Without a tag m_expected stays 0 and nothing is
        // collected.
        if (m_expected > m_tag.size()) {
            // The tag grows with the bytes that arrive, never by its declared size alone.
            const size_t take = std::min(length, m_expected - m_tag.size());
            m_tag.insert(m_tag.end(), bytes, bytes + take);
            arrived = version2Complete();
        }
    }
    // Ordinary blocks are left out: their last 128 bytes need not be the end of the data.
    if ((stage == kWholeData || stage == kNewestBytes) && length >= kVersion1Bytes) {
        const uint8_t* tail = bytes + length - kVersion1Bytes;
        // The same block arriving again is not reported as new.
        if (std::memcmp(tail, "TAG", 3) == 0 &&
            (!m_hasVersion1 || std::memcmp(tail, m_version1.data(), kVersion1Bytes) != 0)) {
            std::memcpy(m_version1.data(), tail, kVersion1Bytes);
            m_hasVersion1 = true;
            arrived = true;
        }
    }
    return arrived;
}

void Id3StreamCapture::reset() {
    *this = Id3StreamCapture();
}

namespace {

// The result points at a string literal, so it stays valid; null means the frame has no property
// of its own.
const char* mappedProperty(std::string_view id) {
    static constexpr const char* kTable[][2] = {{"TALB", "album"},    {"TCON", "genre"}, {"TPE1", "artist"},
                                                {"TIT2", "songName"}, {"TYER", "year"},  {"TRCK", "track"},
                                                {"COMM", "comment"}};
    for (const auto& [frame, property] : kTable)
        if (id == frame) return property;
    return nullptr;
}

void readVersion1(const uint8_t* block, Id3Fields& out) {
    // A zero at byte 125 means the comment is cut to 28 bytes and byte 126 is a track number: 0
    // then 5 gives track "5". Otherwise the comment has all 30 bytes and no track is set.
    const bool hasTrack = block[125] == 0;
    out.fields.push_back({"songName", latin1Text(block + 3, 30)});
    out.fields.push_back({"artist", latin1Text(block + 33, 30)});
    out.fields.push_back({"album", latin1Text(block + 63, 30)});
    out.fields.push_back({"year", latin1Text(block + 93, 4)});
    out.fields.push_back({"comment", latin1Text(block + 97, hasTrack ? 28 : 30)});
    if (hasTrack) out.fields.push_back({"track", std::to_string(block[126])});
    // The genre stays a number in text form; no name is looked up.
    out.fields.push_back({"genre", std::to_string(block[127])});
}

}  // namespace

Id3Fields readId3Fields(const uint8_t* bytes, size_t size, bool complete) {
    Id3Fields out;
    if (!bytes) return out;
    // Checked only for complete data, as the last 128 bytes of a partial load are not the end of
    // the sound.
    if (complete && size >= kVersion1Bytes && std::memcmp(bytes + size - kVersion1Bytes, "TAG", 3) == 0)
        readVersion1(bytes + size - kVersion1Bytes, out);
    Id3Reader reader;
    // Whatever version 1 gave is still returned when there is no version 2 tag.
    if (reader.readHeader(bytes, size) < 0) return out;
    Id3Frame frame;
    while (reader.nextFrame(frame)) {
        const std::string_view id(frame.id, 4);
        // URL frames are decoded by the reader but not listed here.
        if (id[0] != 'T' && id != "COMM") continue;
        // TIT2 is thus listed twice, as songName and as TIT2, while COMM sets `comment` and goes
        // to `comments`. A repeated frame adds another entry.
        if (const char* property = mappedProperty(id)) out.fields.push_back({property, frame.text});
        if (id == "COMM")
            out.comments.push_back(frame.text);
        else
            out.fields.push_back({std::string(id), frame.text});
    }
    return out;
}

}  // namespace coreplayer
