/*
 * Walks the nested boxes of an MP4 stream and gathers tracks, tags, chapters and download hints
 * from them. parseBoxes starts walk, which reads one box header at a time and passes the body to
 * handleBox; containers lead back into walk one level deeper, and other known boxes go to a parser
 * of their own. Track boxes fill the track opened last, so a trak must come before them. Two flags
 * carry failure through all of this: invalid means the structure is wrong, m_readError means that
 * bytes could not be read.
 */
#include "media/stream/container/Mp4Parser.h"

#include <algorithm>
#include <cstring>

#include "media/stream/container/WindowByteStream.h"

namespace coreplayer {

namespace {

// Containers nest no deeper than this; a file that does is not a movie.
constexpr int kDeepestNesting = 32;
// Bounds for counts and lengths taken from the file. They are tested before the loop or allocation
// that depends on them, so a few header bytes cannot ask for an arbitrary amount of memory or
// work.
constexpr uint32_t kMostDescriptions = 149796;
constexpr uint32_t kMostTableEntries = 1398101;
constexpr uint32_t kMostSampleSizes = 4194304;
constexpr uint32_t kMostDownloadEntries = 2097151;
constexpr uint64_t kLargestUuidPayload = 67108863;
constexpr uint32_t kLongestDecoderInfo = 1048575;
constexpr uint8_t kSphericalVideoId[16] = {0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93,
                                           0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};
// Indexed by the four-bit rate field of the AAC configuration, so sixteen entries keep every index
// in range. For index 15 parseEsds replaces the 0 with a rate spelled out in the stream.
constexpr double kAacSampleRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                        16000, 12000, 11025, 8000,  0,     0,     0,     0};

// The comparison is exact in case, which is why H264 and h264 are both listed.
bool isVisualFormat(uint32_t format) {
    for (uint32_t visual : {fourCC("avc1"), fourCC("H264"), fourCC("h264"), fourCC("VP60"), fourCC("VP61"),
                            fourCC("VP62"), fourCC("VP6F"), fourCC("VP6A")})
        if (format == visual) return true;
    return false;
}

// The casts come before the shifts because a plain uint8_t would be promoted to int, and a top
// byte of 0x80 or more would then run into the sign bit. The bytes 00 00 01 2C give 300.
uint32_t mp4BigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Stays at -1 when the stream does not fill in a position; walk takes a negative value as a reason
// to stop.
int64_t positionOf(MediaByteStream& stream) {
    int64_t position = -1;
    stream.getPosition(position);
    return position;
}

// Each branch puts the high bits in the lead byte and six bits in each following one: 0x20AC
// becomes E2 82 AC. textOf passes at most 0x10FFFF, the largest value a surrogate pair can form,
// so four bytes are enough.
void appendMp4Utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | code >> 6));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | code >> 12));
        out.push_back(char(0x80 | (code >> 6 & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | code >> 18));
        out.push_back(char(0x80 | (code >> 12 & 0x3F)));
        out.push_back(char(0x80 | (code >> 6 & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// Text as the builders take it: up to the first NUL; a text that starts with the UTF-16
// byte-order mark is UTF-16 big-endian and is turned into UTF-8 (a lone surrogate
// becomes the replacement character).
std::string textOf(const std::vector<uint8_t>& bytes) {
    std::string out;
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        // Starts behind the byte-order mark and takes two bytes a step; an odd byte at the end is
        // left out.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            uint32_t unit = uint32_t(bytes[i]) << 8 | bytes[i + 1];
            if (unit == 0) break;
            // A high surrogate needs two more bytes behind it. When the text ends first, this test
            // fails and the branch for lone surrogates below takes over.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
                const uint32_t low = uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
                if (low >= 0xDC00 && low < 0xE000) {
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600. The extra step of i uses up the low half; when the second unit is
                    // not a low half, i stays, so that unit is read on its own in the next round.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                } else {
                    unit = 0xFFFD;
                }
            } else if (unit >= 0xD800 && unit < 0xE000) {
                unit = 0xFFFD;
            }
            appendMp4Utf8(out, unit);
        }
        return out;
    }
    // Without the mark the bytes are copied as they are, with no check of their encoding.
    for (uint8_t byte : bytes) {
        if (byte == 0) break;
        out.push_back(char(byte));
    }
    return out;
}

// The buffer is sized before anything is read, so callers must bound count first. A count of zero
// succeeds without touching the stream, and a failed read leaves the buffer empty. Like skipBytes,
// this raises error but never clears it, so a caller can run several steps and test the flag once.
bool readBytes(MediaByteStream& stream, uint64_t count, std::vector<uint8_t>& bytes, bool& error) {
    bytes.resize(size_t(count));
    if (count != 0 && !stream.readExactly(bytes.data(), count)) {
        error = true;
        bytes.clear();
        return false;
    }
    return true;
}

void skipBytes(MediaByteStream& stream, int64_t count, bool& error) {
    int64_t before = positionOf(stream), after = 0;
    // A seek may report success and still land short, so the position reached is compared with the
    // one asked for.
    if (!stream.seek(count, MediaByteStream::kFromCurrent, after) || after != before + count) error = true;
}

// A descriptor length: seven bits a byte while the top bit is set.
uint32_t readDescriptorLength(MediaByteStream& stream, bool& error) {
    uint32_t length = 0;
    // At most four bytes are taken, which gives 28 bits and cannot overflow. The bytes 81 05 give
    // 1 << 7 | 5 = 133, and a padded 80 80 80 22 gives 34.
    for (int i = 0; i < 4; ++i) {
        const uint64_t byte = readBigEndian(stream, 1, error);
        if (error) return 0;
        length = length << 7 | uint32_t(byte & 0x7F);
        if (!(byte & 0x80)) break;
    }
    return length;
}

}  // namespace

// Reads one byte at a time so that the stream stops right behind the terminator. Reaching limit
// without a NUL still counts as success; false means that a read failed, and text then holds what
// came before it.
bool readCString(MediaByteStream& stream, uint64_t limit, std::string& text) {
    text.clear();
    for (uint64_t i = 0; i < limit; ++i) {
        uint8_t byte;
        if (!stream.readExactly(&byte, 1)) return false;
        if (byte == 0) break;
        text.push_back(char(byte));
    }
    return true;
}

// Everything but m_tracksUsed returns to its initial state. That one keeps the largest number of
// tracks held at any reset, since handleBox treats track slots that were used before differently
// from new ones.
void Mp4Parser::reset() {
    const size_t tracksUsed = std::max(m_tracksUsed, tracks.size());
    *this = Mp4Parser();
    m_tracksUsed = tracksUsed;
}

// Returns false so that bool methods can write "return fail()". The flag ends the running walk,
// and parseBoxes will not go on with a container while it is set.
bool Mp4Parser::fail() {
    invalid = true;
    return false;
}

// The pointer refers into the tracks vector, so it holds only until the next trak box adds an
// element.
Mp4Track* Mp4Parser::currentTrack() {
    return tracks.empty() ? nullptr : &tracks.back();
}

// With containerEnd at zero or above, the walk goes on from the stream's current position and adds
// to what has been gathered. Otherwise everything starts again from byte 0, so a caller that got
// false for lack of data can call again later. m_stop and fileLength are set after reset because
// reset would wipe them. A negative length switches off the checks against the file size.
bool Mp4Parser::parseBoxes(MediaByteStream& stream, const bool* stop, int64_t length, int64_t containerEnd) {
    if (invalid) return false;
    if (containerEnd >= 0) return walk(stream, containerEnd, false, 1);
    reset();
    m_stop = stop;
    fileLength = length;
    if (!stream.seekTo(0) || !stream.getLength(m_streamLength)) return false;
    return walk(stream, m_streamLength, true, 0);
}

// One level of boxes up to `end`. Every box is checked against its parent before its
// body is looked at, and is handed over as a window of its body.
bool Mp4Parser::walk(MediaByteStream& stream, int64_t end, bool topLevel, int depth) {
    for (;;) {
        // The flag belongs to the caller and is looked at before each box, so a long walk can be
        // ended between two boxes.
        if (m_stop && *m_stop) return false;
        const int64_t position = positionOf(stream);
        if (position < 0) return false;
        // When the file size is known and the walk has come to its last byte without entering a
        // moov box, waiting for more data cannot help. For a moov that closes the file, the inner
        // walks also reach this position; they pass because parseWholeBox sets moovPosition before
        // going in.
        if (fileLength >= 0 && position >= fileLength - 1 && moovPosition == 0) return fail();
        if (position >= end) return topLevel ? moovParsed : true;
        Box box{};
        box.start = position;
        uint64_t size = readBigEndian(stream, 4, m_readError);
        box.type = uint32_t(readBigEndian(stream, 4, m_readError));
        if (m_readError) return false;
        int64_t headerSize = 8;
        // A size of 1 says that the real size follows as 64 bits, which makes the header 16 bytes
        // long. At position 100 with a long size of 5000, the body runs from 116 to 5100.
        if (size == 1) {
            size = readBigEndian(stream, 8, m_readError);
            if (m_readError) return false;
            if (int64_t(size) < 0) return fail();
            headerSize = 16;
        } else if (size == 0) {
            // A size of 0 means that the box lasts to the end of its level. Its body is not handed
            // to handleBox, and nothing can follow it, so this level is finished.
            int64_t reached;
            stream.seek(end, MediaByteStream::kFromBegin, reached);
            return topLevel ? moovParsed : true;
        }
        // The size includes the header, so a smaller value would give a negative body length. The
        // upper bound is written as a subtraction because position plus size could overflow before
        // it was compared.
        if (size < uint64_t(headerSize) || int64_t(size) > INT64_MAX - position) return fail();
        box.end = position + int64_t(size);
        box.bodyStart = position + headerSize;
        // Only nested boxes are held to their parent's end. At the top level, end is the length
        // the stream reports now, and a box may reach past it while data is still arriving;
        // parseWholeBox and parseUuid check for that themselves.
        if (!topLevel && box.end > end) return fail();
        // The window begins where the header ended. Positions read from it are compared directly
        // with box.end and other absolute ends, so the whole parser counts in file positions at
        // every depth.
        WindowByteStream body(stream, box.bodyLength());
        const Outcome outcome = handleBox(body, box, depth);
        // Many box parsers return nothing, and handleBox then answers kGoOn for them, so both
        // flags have to be tested as well as the outcome.
        if (invalid || outcome == Outcome::kFail || m_readError) return false;
        if (outcome == Outcome::kDone) return true;
        int64_t reached;
        // The next box is found from the declared end and not from where the parser stopped. That
        // is what lets a parser return early from a version it does not read.
        stream.seek(box.end, MediaByteStream::kFromBegin, reached);
    }
}

Mp4Parser::Outcome Mp4Parser::parseContainer(MediaByteStream& body, const Box& box, int depth) {
    // The top level has depth 0 and each container adds one, so the walk at depth 32 is the last
    // one allowed. This bounds the recursion, and with it the stack a file can use up.
    if (depth + 1 > kDeepestNesting) {
        fail();
        return Outcome::kFail;
    }
    return walk(body, box.end, false, depth + 1) ? Outcome::kGoOn : Outcome::kFail;
}

// The movie box is parsed only once all of it is there. Inside it every byte is present,
// so a read that fails there means the structure lies about its sizes.
Mp4Parser::Outcome Mp4Parser::parseWholeBox(MediaByteStream& body, const Box& box, int depth) {
    int64_t length = 0;
    if (!body.getLength(length) || length < box.end) {
        // Missing bytes alone give kFail without invalid, meaning "not yet". The file is wrong
        // only when its known size shows that the rest of the box can never come.
        if (fileLength >= 0 && fileLength < box.end) fail();
        return Outcome::kFail;
    }
    moovPosition = box.bodyStart;
    if (parseContainer(body, box, depth) != Outcome::kGoOn) {
        // A raised stop flag can also be the cause of a failed read, and that says nothing about
        // the file, so invalid is left unset then.
        if (m_readError && !(m_stop && *m_stop)) fail();
        return Outcome::kFail;
    }
    // Runs after the container has been walked, when the tables of all tracks are in place. kDone
    // then ends the top-level walk, so boxes behind the movie are not read.
    countSamples();
    if (totalSamples >= kMostSamples) return Outcome::kFail;
    moovParsed = true;
    return Outcome::kDone;
}

Mp4Parser::Outcome Mp4Parser::handleBox(MediaByteStream& body, const Box& box, int depth) {
    const uint32_t type = box.type;
    if (type == fourCC("moov")) return parseWholeBox(body, box, depth);
    if (type == fourCC("trak")) {
        // Refuses the movie without setting invalid.
        if (tracks.size() == kMostTracks) return Outcome::kFail;
        Mp4Track track;
        // A slot that held a track before the last reset starts with a zero matrix instead of the
        // default one. After a parse with two tracks, the next parse zeroes tracks 0 and 1 and
        // leaves a third as constructed. A tkhd box that is read in full overwrites either.
        if (tracks.size() < m_tracksUsed) std::fill(std::begin(track.matrix), std::end(track.matrix), 0);
        // A starting value until mdhd supplies the track's own. A mvhd that comes later does not
        // change tracks already opened.
        track.timescale = movieTimescale;
        tracks.push_back(std::move(track));
        return parseContainer(body, box, depth);
    }
    if (type == fourCC("mdia") || type == fourCC("minf") || type == fourCC("stbl") || type == fourCC("udta"))
        return parseContainer(body, box, depth);
    if (type == fourCC("meta")) {
        // The four bytes of version and flags stand before the children; without this skip the
        // walk would take them for the size of the first child.
        skipBytes(body, 4, m_readError);
        return m_readError ? Outcome::kFail : parseContainer(body, box, depth);
    }
    if (type == fourCC("mvhd")) {
        parseMovieHeader(body);
        return Outcome::kGoOn;
    }
    if (type == fourCC("ilst")) {
        parseItemList(body, box);
        return Outcome::kGoOn;
    }
    if (type == fourCC("cprt") || type == fourCC("auth") || type == fourCC("dscp") ||
        type == fourCC("titl")) {
        parseTextBox(body, box);
        return Outcome::kGoOn;
    }
    if (type == fourCC("pdin")) {
        parseDownloadInfo(body, box);
        return Outcome::kGoOn;
    }
    if (type == fourCC("uuid")) return parseUuid(body, box);

    // These boxes need an open track, and one that comes before the first trak makes the file
    // invalid. Unknown types return kGoOn and are stepped over by walk.
    const bool trackBox = type == fourCC("tkhd") || type == fourCC("mdhd") || type == fourCC("stsd") ||
                          type == fourCC("stts") || type == fourCC("ctts") || type == fourCC("stsc") ||
                          type == fourCC("stco") || type == fourCC("co64") || type == fourCC("stss") ||
                          type == fourCC("stsz") || type == fourCC("esds") || type == fourCC("chpl");
    if (!trackBox) return Outcome::kGoOn;
    Mp4Track* track = currentTrack();
    if (!track) {
        fail();
        return Outcome::kFail;
    }
    if (type == fourCC("tkhd"))
        parseTrackHeader(body, *track);
    else if (type == fourCC("mdhd"))
        parseMediaHeader(body, *track);
    else if (type == fourCC("stsd"))
        parseSampleDescriptions(body, box, *track);
    else if (type == fourCC("stts"))
        parseTimeTable(body, box, *track, false);
    else if (type == fourCC("ctts"))
        parseTimeTable(body, box, *track, true);
    else if (type == fourCC("stsc"))
        parseChunkRuns(body, box, *track);
    else if (type == fourCC("stco"))
        parseChunkOffsets(body, box, *track, false);
    else if (type == fourCC("co64"))
        parseChunkOffsets(body, box, *track, true);
    else if (type == fourCC("stss"))
        parseSyncSamples(body, box, *track);
    else if (type == fourCC("stsz"))
        parseSampleSizes(body, box, *track);
    else if (type == fourCC("chpl"))
        parseChapters(body, box);
    // An elementary stream descriptor outside a sample description has nothing to
    // describe: it is read only through the search inside an audio entry.
    return Outcome::kGoOn;
}

void Mp4Parser::parseMovieHeader(MediaByteStream& body) {
    if (m_movieHeaderSeen) {
        fail();
        return;
    }
    m_movieHeaderSeen = true;
    const uint64_t version = readBigEndian(body, 1, m_readError);
    if (version > 1) return;
    // Skips the flags and the creation and modification times: 3 + 4 + 4 bytes in version 0, 3 + 8
    // + 8 in version 1.
    skipBytes(body, version == 1 ? 19 : 11, m_readError);
    const uint32_t timescale = uint32_t(readBigEndian(body, 4, m_readError));
    // Still read, so that a header cut off here raises m_readError and its timescale is not taken.
    readBigEndian(body, version == 1 ? 8 : 4, m_readError);  // the movie's duration is not used
    if (!m_readError && timescale != 0) movieTimescale = timescale;
}

void Mp4Parser::parseTrackHeader(MediaByteStream& body, Mp4Track& track) {
    const uint64_t version = readBigEndian(body, 1, m_readError);
    if (version > 1) return;
    // Behind the version come flags, two times, the track number, a reserved field and the
    // duration. Version 1 widens the times and the duration to eight bytes, hence 32 instead of
    // 20.
    skipBytes(body, version == 1 ? 3 + 32 : 3 + 20, m_readError);
    skipBytes(body, 16, m_readError);
    // Filled on the side and copied only when all nine values were read, so the track never holds
    // half a matrix. parseVisualEntry uses the matrix when it meets the sample description, so
    // tkhd has to come before stsd to have an effect.
    int32_t matrix[9];
    for (int32_t& value : matrix) value = int32_t(uint32_t(readBigEndian(body, 4, m_readError)));
    if (!m_readError) std::copy(std::begin(matrix), std::end(matrix), track.matrix);
}

void Mp4Parser::parseMediaHeader(MediaByteStream& body, Mp4Track& track) {
    // A non-zero duration doubles as the sign that this box was already read. A header with
    // duration 0 leaves no such trace, and another may follow it.
    if (track.duration != 0) {
        fail();
        return;
    }
    const uint64_t version = readBigEndian(body, 1, m_readError);
    if (version > 1) return;
    skipBytes(body, version == 1 ? 3 + 16 : 3 + 8, m_readError);
    const uint32_t timescale = uint32_t(readBigEndian(body, 4, m_readError));
    const int64_t duration = int64_t(readBigEndian(body, version == 1 ? 8 : 4, m_readError));
    // Possible only in version 1, where all 64 bits come from the file; a 32-bit duration is
    // always positive here.
    if (duration < 0) {
        fail();
        return;
    }
    const uint16_t language = uint16_t(readBigEndian(body, 2, m_readError));
    if (m_readError) return;
    track.duration = duration;
    track.language = language;
    // Without a usable timescale and duration the track keeps the movie's timescale, and the box
    // does not count towards boxesSeen.
    if (timescale == 0 || duration == 0) return;
    track.timescale = timescale;
    ++track.boxesSeen;
}

// The version and flags of a table box and its entry count. The count must fit in the
// bytes of the box before anything is made for it.
bool Mp4Parser::readTableHeader(MediaByteStream& body, const Box& box, uint32_t entrySize, uint32_t limit,
                                bool zeroAllowed, uint32_t& count, bool& ignored) {
    // The result has three forms: false for failure, true with ignored set for a version that is
    // not read, and true with a checked count. Callers must test both values before using count.
    // An ignored table leaves the caller's read flag unset, so a later one can still be taken.
    ignored = false;
    const uint64_t version = readBigEndian(body, 1, m_readError);
    if (m_readError) return false;
    if (version != 0) {
        ignored = true;
        return true;
    }
    skipBytes(body, 3, m_readError);
    count = uint32_t(readBigEndian(body, 4, m_readError));
    if (m_readError) return false;
    if ((count == 0 && !zeroAllowed) || count > limit) return fail();
    // The 8 bytes are version, flags and the count itself. A table of 100 entries of 12 bytes thus
    // needs a body of at least 1208 bytes. The product is taken in 64 bits so that it cannot wrap.
    if (uint64_t(count) * entrySize > uint64_t(box.bodyLength() - 8)) return fail();
    return true;
}

void Mp4Parser::parseTimeTable(MediaByteStream& body, const Box& box, Mp4Track& track, bool composition) {
    // Refers to the flag of the table in question, so one body serves both boxes. It is set only
    // after all runs were read.
    bool& read = composition ? track.compositionRead : track.timesRead;
    if (read) {
        fail();
        return;
    }
    uint32_t count = 0;
    bool ignored = false;
    if (!readTableHeader(body, box, 8, kMostTableEntries, false, count, ignored) || ignored) return;
    std::vector<Mp4TimeRun> runs(count);
    for (Mp4TimeRun& run : runs) {
        run.count = uint32_t(readBigEndian(body, 4, m_readError));
        run.value = uint32_t(readBigEndian(body, 4, m_readError));
        // A time step with its top bit set would move time backwards, so it becomes 0: 0xFFFFFFFF
        // is -1 and is stored as 0. Composition values keep their bits.
        if (!composition && int32_t(run.value) < 0) run.value = 0;
    }
    if (m_readError) return;
    read = true;
    if (composition) {
        track.ctts = std::move(runs);
    } else {
        track.stts = std::move(runs);
        // boxesSeen rises for mdhd, stts, stsc, stco or co64, stsz and stsd. Composition offsets
        // and sync samples are optional in the format and do not count.
        ++track.boxesSeen;
    }
}

void Mp4Parser::parseChunkRuns(MediaByteStream& body, const Box& box, Mp4Track& track) {
    if (track.chunkRunsRead) {
        fail();
        return;
    }
    uint32_t count = 0;
    bool ignored = false;
    if (!readTableHeader(body, box, 12, kMostTableEntries, false, count, ignored) || ignored) return;
    // One more than the file holds, for the closing entry set below.
    std::vector<Mp4ChunkRun> runs(count + 1);
    uint64_t samplesPerChunkSum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The file counts chunks from 1, the parser from 0. The description index is left as it is
        // and matches the index that parseSampleDescriptions gives out, which starts at 1.
        runs[i].firstChunk = uint32_t(readBigEndian(body, 4, m_readError)) - 1;
        runs[i].samplesPerChunk = uint32_t(readBigEndian(body, 4, m_readError));
        runs[i].sampleDescriptionIndex = uint32_t(readBigEndian(body, 4, m_readError));
        samplesPerChunkSum += runs[i].samplesPerChunk;
    }
    if (m_readError) return;
    if (samplesPerChunkSum >= kMostSamples) {
        fail();
        return;
    }
    // Closes the list with a chunk number beyond the real ones, so the last run also has a
    // following entry that marks where it ends.
    runs[count] = {0xFFFFFFFF, 0, 0};
    track.stsc = std::move(runs);
    track.chunkRunsRead = true;
    ++track.boxesSeen;
}

void Mp4Parser::parseChunkOffsets(MediaByteStream& body, const Box& box, Mp4Track& track, bool wide) {
    // stco and co64 share this flag: a track has one table of chunk offsets, and a second in
    // either width makes the file invalid.
    if (track.chunkOffsetsRead) {
        fail();
        return;
    }
    uint32_t count = 0;
    bool ignored = false;
    if (!readTableHeader(body, box, wide ? 8 : 4, kMostTableEntries, false, count, ignored) || ignored)
        return;
    std::vector<uint64_t> offsets(count);
    for (uint64_t& offset : offsets) {
        offset = readBigEndian(body, wide ? 8 : 4, m_readError);
        // Stream positions are signed, so an offset with the top bit set could not be sought to.
        // Only the 64-bit table can contain one.
        if (int64_t(offset) < 0) {
            fail();
            return;
        }
    }
    if (m_readError) return;
    track.chunkOffsets = std::move(offsets);
    track.chunkOffsetsRead = true;
    ++track.boxesSeen;
}

void Mp4Parser::parseSyncSamples(MediaByteStream& body, const Box& box, Mp4Track& track) {
    if (track.syncRead) {
        fail();
        return;
    }
    uint32_t count = 0;
    bool ignored = false;
    // An empty table is allowed here, unlike in the other tables. syncRead then tells "no sync
    // samples" apart from a track without the box. Sample numbers stay as the file has them.
    if (!readTableHeader(body, box, 4, kMostTableEntries, true, count, ignored) || ignored) return;
    std::vector<Mp4SyncPoint> points(count);
    for (Mp4SyncPoint& point : points) point.sampleNumber = uint32_t(readBigEndian(body, 4, m_readError));
    if (m_readError) return;
    track.syncPoints = std::move(points);
    track.syncRead = true;
}

void Mp4Parser::parseSampleSizes(MediaByteStream& body, const Box& box, Mp4Track& track) {
    if (track.sizesRead) {
        fail();
        return;
    }
    // Version, flags, common size and count take 12 bytes; the subtraction below relies on this
    // check.
    if (box.bodyLength() < 12) {
        fail();
        return;
    }
    const uint64_t version = readBigEndian(body, 1, m_readError);
    if (m_readError || version != 0) return;
    skipBytes(body, 3, m_readError);
    const uint32_t sampleSize = uint32_t(readBigEndian(body, 4, m_readError));
    const uint32_t sampleCount = uint32_t(readBigEndian(body, 4, m_readError));
    if (m_readError) return;
    // The declared count is cut to the entries the box has room for: 1000 declared in a body of 52
    // bytes gives (52 - 12) / 4 = 10. A box with a common size has no table and usually gets 0,
    // which is an error only when the common size is 0 too.
    const uint32_t count = std::min<uint64_t>(sampleCount, uint64_t(box.bodyLength() - 12) / 4);
    if (count > kMostSampleSizes || (count == 0 && sampleSize == 0)) {
        fail();
        return;
    }
    if (sampleSize != 0) {
        if (sampleSize >= kMostSamples) {
            fail();
            return;
        }
        // A single element stands for all samples, so code that looks up a size must test
        // constantSize before indexing.
        track.sizes = {sampleSize};
        track.constantSize = true;
    } else {
        std::vector<uint32_t> sizes(count);
        for (uint32_t& size : sizes) size = uint32_t(readBigEndian(body, 4, m_readError));
        if (m_readError) return;
        track.sizes = std::move(sizes);
    }
    track.sizesRead = true;
    ++track.boxesSeen;
}

void Mp4Parser::parseSampleDescriptions(MediaByteStream& body, const Box& box, Mp4Track& track) {
    if (track.descriptionsRead) {
        fail();
        return;
    }
    uint32_t count = 0;
    bool ignored = false;
    // An entry holds at least its size, format, reserved bytes and reference index.
    if (!readTableHeader(body, box, 16, kMostDescriptions, false, count, ignored) || ignored) return;
    // Set before the entries are read, because they write straight into the track and cannot be
    // taken back. The other tables set their flag at the end.
    track.descriptionsRead = true;
    for (uint32_t i = 0; i < count && !m_readError && !invalid; ++i) {
        const int64_t entryStart = positionOf(body);
        const uint64_t size = readBigEndian(body, 4, m_readError);
        if (m_readError) return;
        // The entry must hold its fixed 16 bytes and end inside the box, otherwise the window made
        // below would reach into foreign data.
        if (size < 16 || int64_t(size) > box.end - entryStart) {
            fail();
            return;
        }
        const int64_t entryEnd = entryStart + int64_t(size);
        // Four bytes less than the entry, since its size field has already been read.
        WindowByteStream entry(body, int64_t(size) - 4);
        parseSampleEntry(entry, entryEnd, i + 1, track);
        int64_t reached;
        // Moves to the next entry however much of this one was used; unknown formats read little
        // more than their first fields.
        body.seek(entryEnd, MediaByteStream::kFromBegin, reached);
    }
    if (!m_readError && !invalid) ++track.boxesSeen;
}

void Mp4Parser::parseSampleEntry(MediaByteStream& entry, int64_t entryEnd, uint32_t index, Mp4Track& track) {
    Mp4SampleEntry sample;
    sample.format = uint32_t(readBigEndian(entry, 4, m_readError));
    sample.index = index;
    skipBytes(entry, 8, m_readError);  // reserved, data reference index
    if (m_readError) return;
    // Stored before the format is looked at, so an unsupported entry still takes its place in the
    // list. The reference below points into the vector and stays good because nothing is added
    // until this entry is finished.
    track.sampleEntries.push_back(sample);
    Mp4SampleEntry& kept = track.sampleEntries.back();
    const uint32_t format = kept.format;
    if (format == fourCC("mp4a") || format == fourCC(".mp3")) {
        parseAudioEntry(entry, entryEnd, kept, track);
    } else if (isVisualFormat(format)) {
        parseVisualEntry(entry, entryEnd, kept, track);
    } else if (format == fourCC("tx3g")) {
        track.isText = track.selected = hasText = true;
        parseTextEntry(entry, kept);
    } else if (format == fourCC("text")) {
        track.isText = track.selected = hasText = true;
    } else if (format == fourCC("jpeg") || format == fourCC("png ") || format == fourCC("gif ")) {
        track.selected = hasImages = true;
    } else if ((format == fourCC("amf0") || format == fourCC("amf3")) && !hasDataTrack) {
        track.selected = hasDataTrack = true;
    }
}

void Mp4Parser::parseAudioEntry(MediaByteStream& entry, int64_t entryEnd, Mp4SampleEntry& sample,
                                Mp4Track& track) {
    track.isAudio = true;
    const uint64_t version = readBigEndian(entry, 2, m_readError);
    skipBytes(entry, 6, m_readError);
    sample.channels = uint32_t(readBigEndian(entry, 2, m_readError));
    sample.sampleBits = uint32_t(readBigEndian(entry, 2, m_readError));
    skipBytes(entry, 4, m_readError);
    // A 16.16 fixed-point number: 0xAC440000 / 65536 is 44100. For AAC, parseEsds replaces it with
    // the rate from the decoder configuration.
    sample.sampleRate = double(readBigEndian(entry, 4, m_readError)) / 65536.0;
    // Version 1 of the QuickTime sound description adds four 32-bit fields here.
    if (version == 1) skipBytes(entry, 16, m_readError);
    if (m_readError) return;
    if (sample.format == fourCC(".mp3")) {
        // The first usable audio track wins, whether MP3 or AAC; audioCodec being 0 means that
        // none was chosen yet. The index is that of the last track because the open track is
        // always at the end.
        if (audioCodec == 0) {
            audioCodec = kAudioMp3;
            audioTrack = int32_t(tracks.size() - 1);
            track.selected = true;
        }
        return;
    }
    Box esds{};
    // A search instead of a walk also finds the box when it is wrapped in another one. An entry
    // without it is kept, but its track is not selected here.
    if (!findInEntry(entry, entryEnd, "esds", esds)) return;
    WindowByteStream body(entry, esds.bodyLength());
    parseEsds(body, sample, track);
}

void Mp4Parser::parseVisualEntry(MediaByteStream& entry, int64_t entryEnd, Mp4SampleEntry& sample,
                                 Mp4Track& track) {
    skipBytes(entry, 16, m_readError);
    videoTrack = int32_t(tracks.size() - 1);
    track.isVideo = true;
    const uint32_t width = uint32_t(readBigEndian(entry, 2, m_readError));
    const uint32_t height = uint32_t(readBigEndian(entry, 2, m_readError));
    if (m_readError) return;
    // In 32-bit arithmetic as the matrix is defined: a rotation gives a negative width.
    const uint32_t* m = reinterpret_cast<const uint32_t*>(track.matrix);
    // The matrix is 16.16 fixed point and 0x8000 adds one half for rounding. With m[0] = 0x10000
    // and m[3] = 0 a width of 1920 stays 1920; with m[0] = 0x8000 a width of 1921 gives 961. The
    // products are unsigned because overflow of signed numbers is undefined in C++.
    sample.width = int32_t(m[0] * width + m[3] * height + 0x8000u) / 65536;
    sample.height = int32_t(m[1] * width + m[4] * height + 0x8000u) / 65536;
    track.displayWidth = sample.width;
    track.displayHeight = sample.height;
    skipBytes(entry, 8, m_readError);
    const bool dataSizeZero = readBigEndian(entry, 4, m_readError) == 0;
    const bool oneFrame = readBigEndian(entry, 2, m_readError) == 1;
    skipBytes(entry, 32 + 2, m_readError);
    const bool predefined = readBigEndian(entry, 2, m_readError) == 0xFFFF;
    // These fields have fixed values in a regular entry. One that differs keeps the dimensions set
    // above, but its track is not selected.
    if (m_readError || !dataSizeZero || !oneFrame || !predefined) return;
    // Fewer than 8 bytes cannot hold the header of another box.
    if (entryEnd - positionOf(entry) < 8) return;
    // The other formats are selected without a configuration box; avc1 needs its avcC first.
    if (sample.format != fourCC("avc1")) {
        track.selected = hasVideo = true;
        return;
    }
    Box avcC{};
    if (!findInEntry(entry, entryEnd, "avcC", avcC)) return;
    WindowByteStream body(entry, avcC.bodyLength());
    parseAvcConfiguration(body, avcC, sample, track);
}

void Mp4Parser::parseTextEntry(MediaByteStream& entry, Mp4SampleEntry& sample) {
    sample.displayFlags = uint32_t(readBigEndian(entry, 4, m_readError));
    // Signed bytes: 0xFF becomes -1.
    sample.horizontalJustification = int8_t(readBigEndian(entry, 1, m_readError));
    sample.verticalJustification = int8_t(readBigEndian(entry, 1, m_readError));
    sample.backgroundColor = uint32_t(readBigEndian(entry, 4, m_readError));
    // The file stores the edges in this order, as signed 16-bit numbers, so the list must not be
    // rearranged.
    for (int32_t* edge : {&sample.top, &sample.left, &sample.bottom, &sample.right})
        *edge = int16_t(readBigEndian(entry, 2, m_readError));
    sample.startChar = uint32_t(readBigEndian(entry, 2, m_readError));
    sample.endChar = uint32_t(readBigEndian(entry, 2, m_readError));
    sample.fontId = uint32_t(readBigEndian(entry, 2, m_readError));
    sample.faceStyleFlags = uint32_t(readBigEndian(entry, 1, m_readError));
    sample.fontSize = uint32_t(readBigEndian(entry, 1, m_readError));
    sample.textColor = uint32_t(readBigEndian(entry, 4, m_readError));
    skipBytes(entry, 8, m_readError);  // the font table box's header
    const uint32_t fontCount = uint32_t(readBigEndian(entry, 2, m_readError));
    for (uint32_t i = 0; i < fontCount && !m_readError; ++i) {
        Mp4Font font;
        font.fontId = uint32_t(readBigEndian(entry, 2, m_readError));
        const uint32_t nameLength = uint32_t(readBigEndian(entry, 1, m_readError));
        std::vector<uint8_t> name;
        // A name cut off by the end of the entry drops that font; the ones before it stay.
        if (!readBytes(entry, nameLength, name, m_readError)) break;
        font.name = textOf(name);
        sample.fonts.push_back(std::move(font));
    }
}

// Finds a box of `type` in the rest of a sample entry, byte by byte, and leaves the
// stream at its body. The box must lie inside the entry.
bool Mp4Parser::findInEntry(MediaByteStream& entry, int64_t entryEnd, const char* type, Box& found) {
    const int64_t start = positionOf(entry);
    std::vector<uint8_t> rest;
    if (!readBytes(entry, uint64_t(entryEnd - start), rest, m_readError)) return false;
    // Starts at 4 because the size stands in the four bytes before the type. With start at 1000
    // and a match at index 40, the box begins at 1036 and its body at 1044.
    for (size_t at = 4; at + 4 <= rest.size(); ++at) {
        if (std::memcmp(rest.data() + at, type, 4) != 0) continue;
        const uint32_t size = mp4BigEndian32(rest.data() + at - 4);
        found.type = mp4BigEndian32(rest.data() + at);
        found.start = start + int64_t(at) - 4;
        found.bodyStart = found.start + 8;
        found.end = found.start + size;
        // The first match decides. A wrong size there makes the file invalid and the search does
        // not go on, while finding no match returns false without marking anything.
        if (size < 8 || found.end > entryEnd) return fail();
        int64_t reached;
        // Reading the rest left the stream at the end of the entry; callers open their window at
        // the current position, so it has to go back to the body.
        entry.seek(found.bodyStart, MediaByteStream::kFromBegin, reached);
        return true;
    }
    return false;
}

void Mp4Parser::parseAvcConfiguration(MediaByteStream& body, const Box& box, Mp4SampleEntry& sample,
                                      Mp4Track& track) {
    // Only the place and length of the configuration are kept, as a file position, so the bytes
    // can be fetched from there later.
    sample.configOffset = uint64_t(box.bodyStart);
    sample.configLength = uint32_t(box.bodyLength());
    const uint64_t version = readBigEndian(body, 1, m_readError);
    const uint32_t profile = uint32_t(readBigEndian(body, 1, m_readError));
    readBigEndian(body, 1, m_readError);  // compatibility
    const uint32_t level = uint32_t(readBigEndian(body, 1, m_readError));
    if (m_readError) return;
    if (version != 1) {
        fail();
        return;
    }
    track.avcProfile = profile;
    track.avcLevel = level;
    // The first track with a configuration is selected. Later ones still record their profile and
    // level.
    if (!hasAvcConfig) track.selected = hasAvcConfig = hasVideo = true;
}

void Mp4Parser::parseEsds(MediaByteStream& body, Mp4SampleEntry& sample, Mp4Track& track) {
    if (readBigEndian(body, 1, m_readError) != 0 || m_readError) return;
    skipBytes(body, 3, m_readError);
    // Tag 3 opens the stream descriptor: a length, then a two-byte number and a flags byte. With
    // another first byte, two bytes are skipped, and tag 4 is expected next in both cases.
    if (readBigEndian(body, 1, m_readError) == 3) {
        readDescriptorLength(body, m_readError);
        skipBytes(body, 3, m_readError);
    } else {
        skipBytes(body, 2, m_readError);
    }
    if (readBigEndian(body, 1, m_readError) != 4 || m_readError) return;
    readDescriptorLength(body, m_readError);
    // The fixed part of the decoder configuration: object type, stream type, a 3-byte buffer size
    // and two 4-byte bit rates.
    skipBytes(body, 13, m_readError);
    if (readBigEndian(body, 1, m_readError) != 5 || m_readError) return;
    const uint32_t infoLength = readDescriptorLength(body, m_readError);
    if (m_readError || infoLength > kLongestDecoderInfo) return;
    sample.configOffset = uint64_t(positionOf(body));
    sample.configLength = infoLength;
    const uint32_t bits = uint32_t(readBigEndian(body, 2, m_readError));
    if (m_readError) return;
    // The first two bytes hold five bits of object type, four of rate index and four of channels.
    // 0x1210 gives type 2, index 4 (44100 Hz) and 2 channels.
    const uint32_t objectType = bits >> 11;
    track.aacObjectType = objectType;
    // 1, 2 and 5 are AAC Main, AAC LC and SBR. For other types the object type and the place of
    // the configuration are already stored, but the track is not selected.
    if (objectType != 1 && objectType != 2 && objectType != 5) return;
    const uint32_t rateIndex = bits >> 7 & 0xF;
    double rate = kAacSampleRates[rateIndex];
    uint32_t channels = bits >> 3 & 0xF;
    if (rateIndex == 15) {
        const uint32_t more = uint32_t(readBigEndian(body, 3, m_readError));
        if (m_readError) return;
        // Index 15 puts a 24-bit rate in the stream: its top 7 bits are the last ones of the first
        // two bytes, the other 17 lead the next three. The channel field moves behind it.
        rate = double((bits & 0x7F) << 17 | more >> 7);
        channels = more >> 3 & 0xF;
    }
    sample.sampleRate = rate;
    sample.channels = channels;
    if (audioCodec == 0) {
        track.selected = true;
        audioTrack = int32_t(tracks.size() - 1);
        audioCodec = kAudioAac;
    }
}

void Mp4Parser::parseItemList(MediaByteStream& body, const Box& box) {
    while (tags.size() < kMostTags && !m_readError && !invalid) {
        const int64_t itemStart = positionOf(body);
        // Leftover bytes too few for an item header end the list quietly; a header with an
        // impossible size makes the file invalid.
        if (box.end - itemStart < 8) return;
        const uint64_t itemSize = readBigEndian(body, 4, m_readError);
        const uint32_t itemType = uint32_t(readBigEndian(body, 4, m_readError));
        if (m_readError) return;
        if (itemSize < 8 || int64_t(itemSize) > box.end - itemStart) {
            fail();
            return;
        }
        const int64_t itemEnd = itemStart + int64_t(itemSize);
        // An item may hold several data boxes, and each can become a tag with the item's type. The
        // cap on tags is tested here too, since one item alone could exceed it.
        while (tags.size() < kMostTags && !m_readError && !invalid) {
            const int64_t dataStart = positionOf(body);
            if (itemEnd - dataStart < 8) break;
            const uint64_t dataSize = readBigEndian(body, 4, m_readError);
            const uint32_t dataType = uint32_t(readBigEndian(body, 4, m_readError));
            if (m_readError) return;
            if (dataSize < 8 || int64_t(dataSize) > itemEnd - dataStart) {
                fail();
                return;
            }
            const int64_t dataEnd = dataStart + int64_t(dataSize);
            if (dataType == fourCC("data")) parseItemData(body, itemType, dataEnd);
            int64_t reached;
            body.seek(dataEnd, MediaByteStream::kFromBegin, reached);
        }
        int64_t reached;
        body.seek(itemEnd, MediaByteStream::kFromBegin, reached);
    }
}

void Mp4Parser::parseItemData(MediaByteStream& body, uint32_t itemType, int64_t dataEnd) {
    if (dataEnd - positionOf(body) < 4) return;
    uint32_t kind = uint32_t(readBigEndian(body, 4, m_readError));
    // These two are read as text whatever kind the file states.
    if (itemType == fourCC("purl") || itemType == fourCC("egid")) kind = Mp4MetaTag::kText;
    Mp4MetaTag tag;
    tag.type = itemType;
    tag.kind = kind;
    if (dataEnd - positionOf(body) < 4) {
        // Too short for its locale: only a text, which is empty.
        if (kind == Mp4MetaTag::kText && !m_readError) tags.push_back(std::move(tag));
        return;
    }
    skipBytes(body, 4, m_readError);  // locale
    if (m_readError) return;
    const uint64_t valueLength = uint64_t(dataEnd - positionOf(body));
    std::vector<uint8_t> bytes;
    // Track and disc numbers are two 16-bit values behind two unused bytes: 00 00 00 03 00 0C
    // gives 3 and 12. A shorter value falls through to the integer branch, as its kind is
    // implicit.
    if (kind == Mp4MetaTag::kImplicit && (itemType == fourCC("trkn") || itemType == fourCC("disk")) &&
        valueLength >= 6) {
        skipBytes(body, 2, m_readError);
        tag.values.push_back(int32_t(readBigEndian(body, 2, m_readError)));
        tag.values.push_back(int32_t(readBigEndian(body, 2, m_readError)));
    } else if (kind == Mp4MetaTag::kText) {
        // Longer texts are cut at the limit, not refused; parseItemList seeks to the end of the
        // data box afterwards.
        if (!readBytes(body, std::min<uint64_t>(valueLength, Mp4MetaTag::kLongestText), bytes, m_readError))
            return;
        tag.text = textOf(bytes);
    } else if (kind == Mp4MetaTag::kJpeg || kind == Mp4MetaTag::kPng) {
        if (!readBytes(body, std::min<uint64_t>(valueLength, Mp4MetaTag::kLargestImage), tag.data,
                       m_readError))
            return;
    } else if (kind == Mp4MetaTag::kInteger || kind == Mp4MetaTag::kImplicit) {
        uint64_t left = valueLength;
        while (left > 0 && tag.values.size() < Mp4MetaTag::kMostValues) {
            const int byteCount = int(std::min<uint64_t>(left, 4));
            const uint64_t value = readBigEndian(body, byteCount, m_readError);
            const int shift = 32 - 8 * byteCount;
            // Moves the value to the top of 32 bits and back to spread its sign: a single byte FF
            // becomes 0xFF000000 and then -1. Five bytes give one 32-bit value and one 8-bit
            // value.
            tag.values.push_back(int32_t(uint32_t(value) << shift) >> shift);
            left -= uint64_t(byteCount);
        }
    } else {
        // Data of other kinds leaves no tag.
        return;
    }
    if (!m_readError) tags.push_back(std::move(tag));
}

void Mp4Parser::parseTextBox(MediaByteStream& body, const Box& box) {
    if (tags.size() >= kMostTags) return;
    // Version, flags and language take 6 bytes; the text behind them may be empty.
    if (box.bodyLength() < 6) {
        fail();
        return;
    }
    if (readBigEndian(body, 1, m_readError) != 0 || m_readError) return;
    skipBytes(body, 3, m_readError);
    Mp4MetaTag tag;
    tag.type = box.type;
    tag.kind = Mp4MetaTag::kText;
    tag.language = uint16_t(readBigEndian(body, 2, m_readError));
    std::vector<uint8_t> bytes;
    const uint64_t left = uint64_t(box.end - positionOf(body));
    if (m_readError ||
        !readBytes(body, std::min<uint64_t>(left, Mp4MetaTag::kLongestText), bytes, m_readError))
        return;
    tag.text = textOf(bytes);
    tags.push_back(std::move(tag));
}

void Mp4Parser::parseChapters(MediaByteStream& body, const Box& box) {
    (void)box;
    // A second chapter list is passed over, where a second movie header or sample table would make
    // the file invalid.
    if (m_chaptersSeen) return;
    m_chaptersSeen = true;
    if (readBigEndian(body, 1, m_readError) != 0 || m_readError) return;
    skipBytes(body, 3, m_readError);
    // The count and the title lengths are single bytes, so there are at most 255 chapters with
    // titles of at most 255 bytes.
    const uint32_t count = uint32_t(readBigEndian(body, 1, m_readError));
    for (uint32_t i = 0; i < count && !m_readError; ++i) {
        Mp4Chapter chapter;
        chapter.startTime = int64_t(readBigEndian(body, 8, m_readError));
        if (chapter.startTime < 0) {
            fail();
            return;
        }
        const uint32_t titleLength = uint32_t(readBigEndian(body, 1, m_readError));
        if (m_readError) return;
        std::vector<uint8_t> title;
        if (!readBytes(body, titleLength, title, m_readError)) {
            fail();
            return;
        }
        chapter.title = textOf(title);
        chapters.push_back(std::move(chapter));
    }
}

void Mp4Parser::parseDownloadInfo(MediaByteStream& body, const Box& box) {
    if (m_downloadInfoSeen) {
        fail();
        return;
    }
    m_downloadInfoSeen = true;
    if (readBigEndian(body, 1, m_readError) != 0 || m_readError) return;
    if (box.bodyLength() <= 3) {
        fail();
        return;
    }
    skipBytes(body, 3, m_readError);
    const int64_t rest = box.bodyLength() - 4;
    // The body behind version and flags is a row of 8-byte pairs: 28 bytes give 24 / 8 = 3
    // entries. A remainder makes the box ignored, while an empty row is an error.
    if (rest % 8 != 0) return;
    const int64_t count = rest / 8;
    if (count < 1 || count > kMostDownloadEntries) {
        fail();
        return;
    }
    std::vector<Mp4DownloadInfo> entries(static_cast<size_t>(count));
    for (Mp4DownloadInfo& entry : entries) {
        entry.rate = uint32_t(readBigEndian(body, 4, m_readError));
        entry.initialDelay = uint32_t(readBigEndian(body, 4, m_readError));
    }
    if (!m_readError) downloadInfo = std::move(entries);
}

Mp4Parser::Outcome Mp4Parser::parseUuid(MediaByteStream& body, const Box& box) {
    int64_t length = 0;
    // The whole box must be there before it is looked at, even when its id turns out to be a
    // foreign one. As with the movie box, missing bytes mean "not yet" unless the file is known to
    // be too short.
    if (!body.getLength(length) || length < box.end) {
        if (fileLength >= 0 && fileLength < box.end) fail();
        return Outcome::kFail;
    }
    uint8_t id[16];
    if (!body.readExactly(id, 16)) {
        m_readError = true;
        return Outcome::kFail;
    }
    // Cannot be negative, since 16 bytes of the body have just been read.
    const uint64_t payload = uint64_t(box.bodyLength() - 16);
    if (std::memcmp(id, kSphericalVideoId, 16) != 0 || payload > kLargestUuidPayload) return Outcome::kGoOn;
    Mp4Track* track = currentTrack();
    if (!track) {
        fail();
        return Outcome::kFail;
    }
    // The text ends at a NUL or at the end of the payload and goes to the track opened last. The
    // flag below is set only when reading it succeeded.
    if (!readCString(body, payload, track->sphericalXml)) {
        m_readError = true;
        return Outcome::kFail;
    }
    track->hasSphericalXml = true;
    return Outcome::kGoOn;
}

}  // namespace coreplayer
