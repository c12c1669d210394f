/*
 * Turns parsed movie structure and single samples into serialized message bodies. Each build
 * method creates its own writer, opens the named array, appends key and value pairs in order,
 * closes the array and moves the bytes out. The parser is only read, so bodies can be built in any
 * order once it holds the needed data. Sizes of strict arrays are written before their elements,
 * which is why several steps count or collect first. The timed-text builder also walks untyped
 * sample bytes and gives up on the whole body when a field does not fit.
 */
#include "media/stream/container/Mp4MetaDataBuilder.h"

#include <cmath>
#include <cstring>

namespace coreplayer {

namespace {

// The AMF0 pieces of a metadata body.
class MetaDataWriter {
public:
    explicit MetaDataWriter(bool useAmf3) : m_useAmf3(useAmf3) {}

    void u8(uint8_t value) { bytes.push_back(value); }
    // Multi-byte values go out high byte first. Bits above the low 16 are dropped, which u32
    // relies on for its second half.
    void u16(uint32_t value) {
        u8(uint8_t(value >> 8));
        u8(uint8_t(value));
    }
    void u32(uint32_t value) {
        u16(value >> 16);
        u16(value);
    }
    void raw(const void* data, size_t length) {
        const auto* begin = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), begin, begin + length);
    }
    // A key longer than 65535 bytes is cut.
    void key(const std::string& text) {
        const size_t length = std::min<size_t>(text.size(), 65535);
        u16(uint32_t(length));
        raw(text.data(), length);
    }
    // The short form has a 16-bit length, so a text of 65536 bytes or more switches to the
    // long-string marker with a 32-bit length.
    void string(const std::string& text) {
        if (text.size() > 65535) {
            u8(0x0C);
            u32(uint32_t(text.size()));
        } else {
            u8(0x02);
            u16(uint32_t(text.size()));
        }
        raw(text.data(), text.size());
    }
    void number(double value) {
        u8(0x00);
        uint64_t bits;
        // The double's bit pattern is copied into an integer so that shifts, not the machine's
        // byte order, decide the order written.
        std::memcpy(&bits, &value, 8);
        u32(uint32_t(bits >> 32));
        u32(uint32_t(bits));
    }
    void beginObject() { u8(0x03); }
    void beginEcmaArray(uint32_t count) {
        u8(0x08);
        u32(count);
    }
    // An empty key followed by the end marker closes both objects and ECMA arrays. Strict arrays
    // must not be closed this way, as their count alone ends them.
    void end() {
        u16(0);
        u8(0x09);
    }
    void beginStrictArray(uint32_t count) {
        u8(0x0A);
        u32(count);
    }
    // An AMF3 byte array behind the switch marker.
    void byteArray(const uint8_t* data, size_t length) {
        u8(0x11);
        u8(0x0C);
        // The low bit set marks the bytes as following inline rather than as a reference, and the
        // length sits above it. The result is stored in one to four bytes, with the high bit of
        // the first three meaning that more follow. For 100 bytes the value is 201, written as
        // 0x81 0x49: 201 >> 7 is 1, and the low seven bits are 73.
        uint32_t reference = uint32_t(length * 2 + 1);
        if (reference < 0x80) {
            u8(uint8_t(reference));
        } else if (reference < 0x4000) {
            u8(uint8_t(reference >> 7 | 0x80));
            u8(uint8_t(reference & 0x7F));
        } else if (reference < 0x200000) {
            u8(uint8_t(reference >> 14 | 0x80));
            u8(uint8_t((reference >> 7 & 0x7F) | 0x80));
            u8(uint8_t(reference & 0x7F));
        } else {
            // The fourth byte carries eight value bits instead of seven, so the shifts here are
            // 22, 15 and 8 rather than multiples of seven.
            u8(uint8_t(reference >> 22 | 0x80));
            u8(uint8_t((reference >> 15 & 0x7F) | 0x80));
            u8(uint8_t((reference >> 8 & 0x7F) | 0x80));
            u8(uint8_t(reference));
        }
        raw(data, length);
    }
    void numberProperty(const char* name, double value) {
        key(name);
        number(value);
    }
    void stringProperty(const char* name, const std::string& value) {
        key(name);
        string(value);
    }

    // The name, then the ECMA array the properties go in.
    void begin(const char* name) {
        if (m_useAmf3) u8(0x00);
        u8(0x02);
        key(name);
        // The count is written as 0 because the number of properties is not known yet. Readers
        // find the end by the marker from end.
        beginEcmaArray(0);
    }

    std::vector<uint8_t> bytes;

private:
    bool m_useAmf3;
};

// A four-character code as text: bytes of 128 or more become two-byte UTF-8.
std::string fourCCText(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t byte = uint8_t(code >> shift);
        if (byte < 128) {
            text.push_back(char(byte));
        } else {
            text.push_back(char(0xC0 | byte >> 6));
            text.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

// Unpacks three letters of five bits each, where 1 stands for 'a' and 0 gives a space. For example
// 0x15C7 splits into 5, 14 and 7, which is "eng".
std::string languageText(uint16_t language) {
    std::string text;
    for (int shift : {10, 5, 0}) {
        const int letter = language >> shift & 0x1F;
        text.push_back(letter == 0 ? ' ' : char(letter + 0x60));
    }
    return text;
}

// Writes its properties into an object the caller has already opened and will close. Only the two
// nested objects and the font objects are closed here.
void writeTextEntry(MetaDataWriter& out, const Mp4SampleEntry& entry) {
    out.numberProperty("displayflags", entry.displayFlags);
    out.numberProperty("horizontaljustification", entry.horizontalJustification);
    out.numberProperty("verticaljustification", entry.verticalJustification);
    out.numberProperty("backgroundcolor", entry.backgroundColor);
    out.key("defaulttextbox");
    out.beginObject();
    out.numberProperty("top", entry.top);
    out.numberProperty("left", entry.left);
    out.numberProperty("bottom", entry.bottom);
    out.numberProperty("right", entry.right);
    out.end();
    out.key("defaultstyle");
    out.beginObject();
    out.numberProperty("startchar", entry.startChar);
    out.numberProperty("endchar", entry.endChar);
    out.numberProperty("fontid", entry.fontId);
    out.numberProperty("facestyleflags", entry.faceStyleFlags);
    out.numberProperty("fontsize", entry.fontSize);
    out.numberProperty("textcolor", entry.textColor);
    out.end();
    // Without fonts the key is left out altogether, instead of being written with an empty array.
    if (entry.fonts.empty()) return;
    out.key("fonttable");
    out.beginStrictArray(uint32_t(entry.fonts.size()));
    for (const Mp4Font& font : entry.fonts) {
        out.beginObject();
        out.numberProperty("fontid", font.fontId);
        out.stringProperty("fontname", font.name);
        out.end();
    }
}

// Big-endian fields of a timed-text sample, each checked against the sample's end.
class SampleFields {
public:
    SampleFields(const uint8_t* sample, size_t length) : m_sample(sample), m_length(length) {}
    // Comparing count with what remains, after at is known to be inside, avoids an overflow in at
    // + count.
    bool has(size_t at, size_t count) const { return at <= m_length && count <= m_length - at; }
    uint32_t get(size_t at, int byteCount) const {
        uint32_t value = 0;
        for (int i = 0; i < byteCount; ++i) value = value << 8 | m_sample[at + size_t(i)];
        return value;
    }
    std::string text(size_t at, size_t count) const {
        return std::string(reinterpret_cast<const char*>(m_sample + at), count);
    }

private:
    const uint8_t* m_sample;
    size_t m_length;
};

}  // namespace

Mp4MetaDataBuilder::Body Mp4MetaDataBuilder::buildOnMetaData() const {
    const Mp4Parser& parser = m_parser;
    MetaDataWriter out(m_useAmf3);
    out.begin("onMetaData");

    // The longest playable track gives the duration in seconds. Each track is divided by its own
    // timescale before comparing, since raw durations in different units cannot be compared. With
    // no playable track it stays 0.
    double duration = 0;
    for (const Mp4Track& track : parser.tracks)
        if (track.playable()) duration = std::max(duration, double(track.duration) / track.timescale);
    out.numberProperty("duration", duration);
    out.numberProperty("moovposition", double(parser.moovPosition));

    for (const Mp4Track& track : parser.tracks) {
        if (!track.playable() || track.sampleEntries.empty()) continue;
        const Mp4SampleEntry& entry = track.sampleEntries.front();
        // The first sample entry decides the kind: nonzero dimensions mean picture properties,
        // otherwise a positive sample rate means an audio codec. An entry with neither adds
        // nothing.
        if (entry.width != 0 && entry.height != 0) {
            out.numberProperty("width", entry.width);
            out.numberProperty("height", entry.height);
            // The cut to four counts bytes, so it matters only when a code byte of 128 or more was
            // widened to two.
            out.stringProperty("videocodecid", fourCCText(entry.format).substr(0, 4));
        } else if (entry.sampleRate > 0) {
            out.stringProperty("audiocodecid", fourCCText(entry.format).substr(0, 4));
        }
    }
    // The index is tested for being negative before the cast, because a negative value would turn
    // into a huge unsigned index.
    if (parser.hasAvcConfig && parser.videoTrack >= 0) {
        out.numberProperty("avcprofile", parser.tracks[size_t(parser.videoTrack)].avcProfile);
        out.numberProperty("avclevel", parser.tracks[size_t(parser.videoTrack)].avcLevel);
    }
    if (parser.audioCodec == Mp4Parser::kAudioAac && parser.audioTrack >= 0)
        out.numberProperty("aacaot", parser.tracks[size_t(parser.audioTrack)].aacObjectType);

    for (const Mp4Track& track : parser.tracks) {
        if (!track.playable()) continue;
        if (track.isVideo) {
            // The rate comes from the first stts entry alone. A timescale of 30000 with a value of
            // 1001 gives about 29.97 frames per second.
            out.numberProperty("videoframerate", double(track.timescale) / track.stts[0].value);
            if (track.syncPoints.empty()) continue;
            out.key("seekpoints");
            out.beginStrictArray(uint32_t(track.syncPoints.size()));
            for (const Mp4SyncPoint& point : track.syncPoints) {
                out.beginObject();
                // Times are rounded to whole milliseconds and written in seconds. A decode time of
                // 1001 at timescale 30000 is 33.37 ms, which becomes 0.033.
                out.numberProperty(
                    "time", double(std::lrint(double(point.decodeTime) / track.timescale * 1000)) / 1000);
                out.numberProperty("offset", double(point.fileOffset));
                out.end();
            }
        } else if (track.isAudio && !track.sampleEntries.empty()) {
            out.numberProperty("audiosamplerate", track.sampleEntries.front().sampleRate);
            out.numberProperty("audiochannels", track.sampleEntries.front().channels);
        }
    }

    if (!parser.tags.empty()) {
        out.key("tags");
        // The count is that of the tags, while a run of images takes a single key, so fewer
        // entries may follow. The end marker closes the array.
        out.beginEcmaArray(uint32_t(parser.tags.size()));
        for (size_t i = 0; i < parser.tags.size(); ++i) {
            const Mp4MetaTag& tag = parser.tags[i];
            std::string name = fourCCText(tag.type);
            // The language suffix keeps translations of one tag apart, as in a name ending in
            // "-eng".
            if (tag.language != 0) name += "-" + languageText(tag.language);
            out.key(name);
            if (tag.kind == Mp4MetaTag::kText) {
                out.string(tag.text);
            } else if (tag.kind == Mp4MetaTag::kImplicit || tag.kind == Mp4MetaTag::kInteger) {
                // A lone value is written as a plain number. Several values, or none, become a
                // strict array.
                if (tag.values.size() == 1) {
                    out.number(tag.values[0]);
                } else {
                    out.beginStrictArray(uint32_t(tag.values.size()));
                    for (int32_t value : tag.values) out.number(value);
                }
            } else if ((tag.kind == Mp4MetaTag::kJpeg || tag.kind == Mp4MetaTag::kPng) && m_useAmf3) {
                // One key for the run of images of the same type and kind.
                size_t last = i;
                // Only neighbouring tags are joined. With matching images at 2, 3 and 4, last
                // stops at 4 and the array gets three elements. Setting i to 4 lets the loop
                // continue at 5.
                while (last + 1 < parser.tags.size() && parser.tags[last + 1].type == tag.type &&
                       parser.tags[last + 1].kind == tag.kind)
                    ++last;
                out.beginStrictArray(uint32_t(last - i + 1));
                for (size_t j = i; j <= last; ++j)
                    out.byteArray(parser.tags[j].data.data(), parser.tags[j].data.size());
                i = last;
            } else {
                // The key is already written, so a value has to follow. Images land here when AMF3
                // is off, because their bytes have no form in that case.
                out.number(0);
            }
        }
        out.end();
    }

    if (!parser.chapters.empty()) {
        out.key("chapters");
        out.beginStrictArray(uint32_t(parser.chapters.size()));
        for (const Mp4Chapter& chapter : parser.chapters) {
            out.beginObject();
            // Chapter starts are in movie timescale units, unlike sync points, which use the
            // timescale of their track.
            out.numberProperty("time", double(chapter.startTime) / parser.movieTimescale);
            out.stringProperty("title", chapter.title);
            out.end();
        }
    }
    if (!parser.downloadInfo.empty()) {
        out.key("progressivedownloadinfo");
        out.beginStrictArray(uint32_t(parser.downloadInfo.size()));
        for (const Mp4DownloadInfo& info : parser.downloadInfo) {
            out.beginObject();
            out.numberProperty("rate", info.rate);
            out.numberProperty("initialdelay", info.initialDelay);
            out.end();
        }
    }

    // Every track is listed, playable or not, so a position in this array equals the trackid sent
    // with text and image messages.
    out.key("trackinfo");
    out.beginStrictArray(uint32_t(parser.tracks.size()));
    for (const Mp4Track& track : parser.tracks) {
        out.beginObject();
        // The length stays in the track's own units. The timescale beside it is needed to get
        // seconds.
        out.numberProperty("length", double(track.duration));
        out.numberProperty("timescale", track.timescale);
        if (track.language != 0) out.stringProperty("language", languageText(track.language));
        out.key("sampledescription");
        out.beginStrictArray(uint32_t(track.sampleEntries.size()));
        for (const Mp4SampleEntry& entry : track.sampleEntries) {
            out.beginObject();
            out.stringProperty("sampletype", fourCCText(entry.format));
            if (track.isText && track.playable()) writeTextEntry(out, entry);
            out.end();
        }
        out.end();
    }

    if (m_useAmf3) {
        // Matching tracks are collected first because the array's count precedes its elements. The
        // pointers refer to strings in the parser, which does not change during the build.
        std::vector<const std::string*> spherical;
        for (const Mp4Track& track : parser.tracks)
            if (track.complete() && track.isVideo && track.hasSphericalXml)
                spherical.push_back(&track.sphericalXml);
        if (!spherical.empty()) {
            out.key("sphericalVideoInfo");
            out.beginStrictArray(uint32_t(spherical.size()));
            for (const std::string* xml : spherical) out.string(*xml);
        }
    }
    out.end();
    // The buffer is a member of a local object, so without the explicit move it would be copied.
    return std::move(out.bytes);
}

Mp4MetaDataBuilder::Body Mp4MetaDataBuilder::buildOnXmpData(const std::string& xmpText) const {
    MetaDataWriter out(m_useAmf3);
    out.begin("onXMPData");
    out.stringProperty("data", xmpText);
    out.end();
    return std::move(out.bytes);
}

std::optional<Mp4MetaDataBuilder::Body> Mp4MetaDataBuilder::buildOnImageData(uint32_t track,
                                                                             const uint8_t* sample,
                                                                             size_t sampleLength) const {
    // The track is an index into the parser's tracks, so one equal to their count is already out
    // of range.
    if (track >= m_parser.tracks.size()) return std::nullopt;
    MetaDataWriter out(m_useAmf3);
    out.begin("onImageData");
    out.numberProperty("trackid", track);
    // Without AMF3 the message still goes out, carrying only the track id.
    if (m_useAmf3) {
        out.key("data");
        out.byteArray(sample, sampleLength);
    }
    out.end();
    return std::move(out.bytes);
}

// A 3GPP timed-text sample: the text, then modifier boxes to the end of the sample.
std::optional<Mp4MetaDataBuilder::Body> Mp4MetaDataBuilder::buildOnTextData(uint32_t track,
                                                                            const uint8_t* sample,
                                                                            size_t sampleLength) const {
    if (track >= m_parser.tracks.size()) return std::nullopt;
    const double timescale = m_parser.movieTimescale;
    const SampleFields fields(sample, sampleLength);
    MetaDataWriter out(m_useAmf3);
    out.begin("onTextData");
    out.numberProperty("trackid", track);
    // A sample shorter than two bytes has no length field and counts as empty text.
    const size_t textLength = fields.has(0, 2) ? fields.get(0, 2) : 0;
    // The declared length is clipped to the bytes present. A sample of 8 bytes that declares 10
    // yields 6 bytes of text.
    const size_t textShown = std::min(textLength, sampleLength >= 2 ? sampleLength - 2 : 0);
    out.stringProperty("text", fields.text(std::min<size_t>(2, sampleLength), textShown));
    // The unclipped length is used here. In that same case the walk would start at 12, past the 8
    // bytes, and so no boxes are read.
    size_t at = 2 + textLength;
    while (at < sampleLength) {
        // Leftover bytes too few for a box header discard the whole body, including properties
        // already written.
        if (!fields.has(at, 8)) return std::nullopt;
        uint64_t size = fields.get(at, 4);
        const uint32_t type = fields.get(at + 4, 4);
        size_t header = 8;
        // A size of 1 means that the real size follows the type as 64 bits, which moves the body
        // to 16 bytes after the box start.
        if (size == 1) {
            if (!fields.has(at + 8, 8)) return std::nullopt;
            size = uint64_t(fields.get(at + 8, 4)) << 32 | fields.get(at + 12, 4);
            header = 16;
        } else if (size == 0) {
            // A zero size ends the walk without reading the box, and keeps what was built so far.
            break;
        }
        // A size smaller than the basic header is rejected. This also guarantees that each pass
        // moves forward.
        if (size < 8) return std::nullopt;
        const size_t body = at + header;
        auto need = [&](size_t count) { return fields.has(body, count); };
        switch (type) {
            case fourCC("styl"): {
                if (!need(2)) return std::nullopt;
                const uint32_t count = fields.get(body, 2);
                // All records are checked before the array is opened, since its count promises
                // that many elements. Two records need 2 + 2 * 12 = 26 bytes.
                if (!need(2 + size_t(count) * 12)) return std::nullopt;
                out.key("style");
                out.beginStrictArray(count);
                for (uint32_t i = 0; i < count; ++i) {
                    const size_t record = body + 2 + size_t(i) * 12;
                    out.beginObject();
                    out.numberProperty("startchar", fields.get(record, 2));
                    out.numberProperty("endchar", fields.get(record + 2, 2));
                    out.numberProperty("fontid", fields.get(record + 4, 2));
                    out.numberProperty("facestyleflags", fields.get(record + 6, 1));
                    out.numberProperty("fontsize", fields.get(record + 7, 1));
                    out.numberProperty("textcolor", fields.get(record + 8, 4));
                    out.end();
                }
                break;
            }
            case fourCC("hlit"):
            case fourCC("blnk"):
                if (!need(4)) return std::nullopt;
                // Both boxes hold the same pair of character positions, so only the key differs.
                out.key(type == fourCC("hlit") ? "highlight" : "blink");
                out.beginObject();
                out.numberProperty("startchar", fields.get(body, 2));
                out.numberProperty("endchar", fields.get(body + 2, 2));
                out.end();
                break;
            case fourCC("hclr"):
                if (!need(4)) return std::nullopt;
                out.numberProperty("highlightcolor", fields.get(body, 4));
                break;
            case fourCC("krok"): {
                if (!need(6)) return std::nullopt;
                const uint32_t count = fields.get(body + 4, 2);
                // Six bytes come before the entries, the start time and the count, and each entry
                // takes eight. Three entries need 30 bytes.
                if (!need(6 + size_t(count) * 8)) return std::nullopt;
                out.key("karaoke");
                out.beginObject();
                // Times are converted to seconds with the movie timescale. At 600 units per
                // second, a value of 900 becomes 1.5.
                out.numberProperty("starttime", fields.get(body, 4) / timescale);
                out.key("highlight");
                out.beginStrictArray(count);
                for (uint32_t i = 0; i < count; ++i) {
                    const size_t entry = body + 6 + size_t(i) * 8;
                    out.beginObject();
                    out.numberProperty("endtime", fields.get(entry, 4) / timescale);
                    out.numberProperty("startchar", fields.get(entry + 4, 2));
                    out.numberProperty("endchar", fields.get(entry + 6, 2));
                    out.end();
                }
                out.end();
                break;
            }
            case fourCC("dlay"):
                if (!need(4)) return std::nullopt;
                out.numberProperty("scrolldelay", fields.get(body, 4) / timescale);
                break;
            case fourCC("href"): {
                if (!need(5)) return std::nullopt;
                const size_t urlLength = fields.get(body + 4, 1);
                // The two lengths are checked in stages, because the second lies behind the first
                // text. With a 20-byte url, 26 bytes must exist before the alt length at offset 25
                // can be read. An alt of 4 bytes then raises the need to 30.
                if (!need(5 + urlLength + 1)) return std::nullopt;
                const size_t altLength = fields.get(body + 5 + urlLength, 1);
                if (!need(5 + urlLength + 1 + altLength)) return std::nullopt;
                out.key("hypertext");
                out.beginObject();
                out.numberProperty("startchar", fields.get(body, 2));
                out.numberProperty("endchar", fields.get(body + 2, 2));
                out.stringProperty("url", fields.text(body + 5, urlLength));
                out.stringProperty("alt", fields.text(body + 6 + urlLength, altLength));
                out.end();
                break;
            }
            case fourCC("tbox"):
                if (!need(8)) return std::nullopt;
                out.key("textbox");
                out.beginObject();
                out.numberProperty("top", fields.get(body, 2));
                out.numberProperty("left", fields.get(body + 2, 2));
                out.numberProperty("bottom", fields.get(body + 4, 2));
                out.numberProperty("right", fields.get(body + 6, 2));
                out.end();
                break;
            case fourCC("twrp"):
                if (!need(1)) return std::nullopt;
                out.numberProperty("wrapflag", fields.get(body, 1));
                break;
            case fourCC("drpo"):
                if (!need(4)) return std::nullopt;
                // Offsets are signed, so the cast restores the sign that the unsigned read lost:
                // 0xFFFE becomes -2.
                out.numberProperty("dropshadowoffsetx", int16_t(fields.get(body, 2)));
                out.numberProperty("dropshadowoffsety", int16_t(fields.get(body + 2, 2)));
                break;
            case fourCC("drpt"):
                if (!need(2)) return std::nullopt;
                out.numberProperty("dropshadowalpha", fields.get(body, 2));
                break;
            // Boxes of other types add nothing and are stepped over by their size.
            default:
                break;
        }
        // The size is compared with the remaining bytes before being added, so a huge 64-bit size
        // cannot overflow the position. A box reaching to or past the end of the sample is the
        // last one.
        if (size >= sampleLength - at) break;
        at += size_t(size);
    }
    out.end();
    return std::move(out.bytes);
}

}  // namespace coreplayer
