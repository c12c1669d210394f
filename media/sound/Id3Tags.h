#pragma once
// ID3 tags of MP3 data, for the Sounds of both script machines: an ID3v2 tag at the
// start of the bytes (major versions 2, 3 and 4) and an ID3v1 block in their last 128.
//
// `Id3Reader` walks the frames of a version 2 tag: text frames ("T..."), URL frames
// ("W...") and "COMM", each decoded to UTF-8, undoing unsynchronisation and inflating
// compressed frames. Version 2.2 tags are recognised but give no frames. Malformed tags
// end the frame list early; a frame it cannot read (encrypted, unknown flag bits, an
// encoding above 3) is skipped and the next one read. Reads stay inside the given bytes
// and inside the tag.
//
// A compressed frame says how large it inflates; that size comes from the file, so a
// declared size above `kMaxInflatedFrame`, or above `kInflateRatio` times the tag's own
// length, refuses that frame (the others stay readable) rather than sizing a buffer by
// it.
//
// `Id3StreamCapture` collects the tags of a sound whose bytes arrive in blocks (a legacy
// Sound's load): the version 2 tag from the first blocks, the version 1 block from the
// last 128 bytes of the data.
//
// `readId3Fields` is what the script API's id3 object shows: the version 1 block of
// complete data first, then every text frame of a tag of major version 3 or 4, so that
// version 2 values replace version 1 ones. Frames named in the mapping table set their
// property and, except COMM, also a property named by the frame id; COMM texts are
// listed in `comments`. Texts are cut at their first NUL.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

struct Id3Frame {
    char id[5] = {};
    // The description of the frames that carry one: "COMM" and the user-defined text
    // and URL frames (ids ending in "XXX"); empty for the others.
    std::string description;
    std::string text;
};

class Id3Reader {
public:
    static constexpr size_t kHeaderBytes = 10;
    static constexpr size_t kMaxInflatedFrame = size_t(16) << 20;
    static constexpr size_t kInflateRatio = 64;
    // Bodies above this would need a text buffer of more than 32 bits (6 bytes a unit).
    static constexpr size_t kLargestFrame = 715827882;

    virtual ~Id3Reader() = default;

    // The tag end (its declared size plus the header) of a tag at the start of `bytes`;
    // 0 when the tag is longer than `length`, -1 when no valid header is there. After a
    // 0 the frames within `length` can still be read.
    int32_t readHeader(const uint8_t* bytes, size_t length);
    // The next frame of the tag; false at its end, after a malformed frame, and always
    // for version 2 tags.
    bool nextFrame(Id3Frame& out);

    uint8_t version() const { return m_version; }
    bool unsynchronised() const { return m_unsync; }
    // The tag end the header declares, whatever the length; -1 before a valid header.
    int64_t declaredTagEnd() const { return m_tagEnd; }

private:
    enum class Body { kRead, kSkip, kEnd };

    bool atEnd() const { return m_position >= m_limit; }
    // One byte, dropping the zero that unsynchronisation put after an 0xFF when `unsync`.
    bool readByte(uint8_t& out, bool unsync);
    bool readBigEndian(size_t n, bool unsync, uint32_t& out);
    bool readSyncsafe(size_t n, bool unsync, uint32_t& out);
    bool readBytes(size_t n, bool unsync, std::vector<uint8_t>& out);
    bool skip(size_t n, bool unsync);
    // A frame's body after its header: inflated, unsynchronisation undone, the extra
    // fields its flags announce taken off.
    Body readBody(uint32_t size, uint8_t status, uint8_t format, const char* id, std::vector<uint8_t>& body);
    // False for an encoding the reader does not know.
    bool decodeFrame(const std::vector<uint8_t>& body, Id3Frame& out);

    const uint8_t* m_data = nullptr;
    size_t m_position = 0;
    size_t m_limit = 0;
    int64_t m_tagEnd = -1;
    bool m_unsync = false;
    uint8_t m_version = 0;
    uint8_t m_lastByte = 0;
};

// Removes trailing tabs, line feeds, carriage returns and spaces; answers the length
// before.
size_t trimTrailingWhitespace(std::string& text);

class Id3StreamCapture {
public:
    static constexpr size_t kVersion1Bytes = 128;
    // How a block arrives: a block of a load (2), the whole data at its end (3), or the
    // newest 128 bytes of a streamed load (4).
    enum Stage : int { kBlock = 2, kWholeData = 3, kNewestBytes = 4 };

    // Takes a block; true when a version 2 tag (major 3 or 4) was completed by it or a
    // version 1 block that differs from the one held arrived with it.
    bool feed(const uint8_t* bytes, size_t length, int stage);
    void reset();

    bool version2Complete() const { return m_expected > 0 && m_tag.size() == m_expected; }
    // The captured tag bytes (complete or not).
    const std::vector<uint8_t>& version2() const { return m_tag; }
    const uint8_t* version1() const { return m_hasVersion1 ? m_version1.data() : nullptr; }

private:
    size_t m_expected = 0;  // the declared tag end; 0 before a header was seen
    bool m_started = false;
    std::vector<uint8_t> m_tag;
    std::array<uint8_t, kVersion1Bytes> m_version1 = {};
    bool m_hasVersion1 = false;
};

struct Id3Field {
    std::string name;
    std::string value;
};

struct Id3Fields {
    std::vector<Id3Field> fields;  // in the order they are set
    std::vector<std::string> comments;
};

Id3Fields readId3Fields(const uint8_t* bytes, size_t size, bool complete);

}  // namespace coreplayer
