/*
 * Decodes the AMF0 values at the front of a data message and picks out what the stream itself acts
 * on. bodyOf() strips the AMF3 format byte first, and the other functions take the body it
 * returns. Those that need values each build their own Amf0ValueReader, check the first value as
 * the message's name, then read on in order. The reader moves forward through the body without
 * copying it, and a failed read ends the decoding because the start of the next value is then
 * unknown.
 */
#include "media/stream/container/StreamDataMessage.h"

#include <cstring>

namespace coreplayer {

namespace {

constexpr std::string_view kReservedHandlerNames[] = {
    "publish",       "play",        "receiveAudio",  "receiveVideo",  "pause",       "seek",
    "close",         "attachAudio", "attachVideo",   "send",          "call",        "onStatus",
    "setBufferTime", "play2",       "getBufferInfo", "onPeerConnect", "appendBytes", "appendBytesAction"};

// Folds ASCII letters alone, so the result does not depend on the locale and bytes outside A to Z
// must match exactly.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The numbers of the object behind "onMetaData" that the stream takes.
struct LegacyMetaDataWanted {
    // Keys are matched with their case, and a repeated key overwrites the earlier number. Both
    // frame rates are kept apart so that the choice between them does not depend on their order in
    // the object.
    void take(const std::string& key, double number) {
        if (key == "width")
            found.width = number;
        else if (key == "height")
            found.height = number;
        else if (key == "framerate")
            frameRate = number;
        else if (key == "videoframerate")
            videoFrameRate = number;
    }
    StreamDataMessage::LegacyMetaData found;
    std::optional<double> frameRate, videoFrameRate;
};

// Reads AMF0 values one at a time; a value it cannot decode (or one that runs past the
// body) ends the reading.
class Amf0ValueReader {
public:
    enum class Kind { kNone, kNumber, kBoolean, kString, kObject, kOther };
    struct Value {
        Kind kind = Kind::kNone;
        double number = 0;
        bool boolean = false;
        std::string text;
    };

    explicit Amf0ValueReader(std::string_view body) : m_body(body) {}
    bool atEnd() const { return m_at >= m_body.size(); }

    // The next value; an object's members are read only as far as `wanted` asks, the
    // rest skipped. Kind kNone on an error.
    Value next(LegacyMetaDataWanted* wanted = nullptr) {
        // A value that fails halfway may already carry a kind and some content, so the kind is
        // reset to kNone to make the failure visible to the caller.
        Value value;
        if (!read(value, 0, wanted)) value.kind = Kind::kNone;
        return value;
    }

private:
    // Bounds the recursion between read() and members(), so deeply nested input fails instead of
    // exhausting the call stack.
    static constexpr int kDeepest = 64;

    // Every advance of m_at follows a successful has(), so m_at stays within the body and the
    // subtraction cannot wrap. Comparing with what remains also avoids overflow in m_at + count.
    bool has(size_t count) const { return count <= m_body.size() - m_at; }
    // Reads big-endian without a bounds check, so callers must call has() first. The bytes 01 02
    // give 258; the uint8_t cast keeps a byte of 0x80 or more from being sign-extended over the
    // higher bits.
    uint32_t take(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = v << 8 | uint8_t(m_body[m_at++]);
        return v;
    }
    // A null `out` skips the bytes, still checked against the body's end.
    bool text(size_t length, std::string* out) {
        if (!has(length)) return false;
        if (out) out->assign(m_body.substr(m_at, length));
        m_at += length;
        return true;
    }
    bool shortString(std::string* out) { return has(2) && text(take(2), out); }
    // Members up to the empty key and the end marker.
    bool members(int depth, LegacyMetaDataWanted* wanted) {
        for (;;) {
            std::string key;
            if (!shortString(&key)) return false;
            // An empty key ends the object only when the end marker 0x09 follows; otherwise it is
            // an ordinary key and its value is read next.
            if (key.empty() && has(1) && uint8_t(m_body[m_at]) == 0x09) {
                ++m_at;
                return true;
            }
            Value member;
            // Nested values get no `wanted`, so a "width" inside an inner object is not mistaken
            // for the picture's width. They must still be decoded, because that is how the next
            // key is found.
            if (!read(member, depth + 1, nullptr)) return false;
            if (wanted && member.kind == Kind::kNumber) wanted->take(key, member.number);
        }
    }
    bool read(Value& value, int depth, LegacyMetaDataWanted* wanted) {
        if (depth > kDeepest || !has(1)) return false;
        const uint8_t marker = uint8_t(m_body[m_at++]);
        switch (marker) {
            case 0x00: {
                if (!has(8)) return false;
                // The two halves are read in separate statements to fix their order. The bytes 40
                // 94 00 00 00 00 00 00 become the double 1280.
                uint64_t bits = uint64_t(take(4)) << 32;
                bits |= take(4);
                std::memcpy(&value.number, &bits, 8);
                value.kind = Kind::kNumber;
                return true;
            }
            case 0x01:
                if (!has(1)) return false;
                value.boolean = m_body[m_at++] != 0;
                value.kind = Kind::kBoolean;
                return true;
            case 0x02:
                value.kind = Kind::kString;
                return shortString(&value.text);
            case 0x0C:
                value.kind = Kind::kString;
                return has(4) && text(take(4), &value.text);
            case 0x03:
                value.kind = Kind::kObject;
                return members(depth, wanted);
            // The count of an ECMA array is dropped: its members are read like an object's, up to
            // the end marker, so a wrong count does no harm.
            case 0x08:
                if (!has(4)) return false;
                take(4);
                value.kind = Kind::kObject;
                return members(depth, wanted);
            // A typed object has its class name ahead of the members; it is skipped.
            case 0x10:
                if (!shortString(nullptr)) return false;
                value.kind = Kind::kObject;
                return members(depth, wanted);
            case 0x05:
            case 0x06:
                value.kind = Kind::kOther;
                return true;
            // A reference is stepped over and not resolved, so it yields no object even if it
            // points to one.
            case 0x07:
                value.kind = Kind::kOther;
                return has(2) && (take(2), true);
            // A date is an 8-byte number followed by a 2-byte time zone.
            case 0x0B:
                value.kind = Kind::kOther;
                return has(10) && text(10, nullptr);
            case 0x0F:
                value.kind = Kind::kOther;
                return has(4) && text(take(4), nullptr);
            case 0x0A: {
                if (!has(4)) return false;
                const uint32_t count = take(4);
                // The count comes from the input and may be huge, but each element uses at least
                // its marker byte, so the loop fails once the body runs out. Nothing is allocated
                // from the count.
                for (uint32_t i = 0; i < count; ++i) {
                    Value element;
                    if (!read(element, depth + 1, nullptr)) return false;
                }
                value.kind = Kind::kOther;
                return true;
            }
            default:
                return false;  // AMF3 values and unknown markers end the reading
        }
    }

    std::string_view m_body;
    size_t m_at = 0;
};

}  // namespace

// The view points into the message's payload, so the message must outlive it. An empty AMF3 body
// passes through as empty.
std::optional<std::string_view> StreamDataMessage::bodyOf(const net::RtmpMessage& message) {
    std::string_view body(reinterpret_cast<const char*>(message.payload.data()), message.payload.size());
    if (message.type == kAmf3Data && !body.empty()) {
        if (body[0] != 0) return std::nullopt;
        body.remove_prefix(1);
    }
    return body;
}

std::optional<std::string> StreamDataMessage::handlerName(std::string_view body) {
    Amf0ValueReader reader(body);
    Amf0ValueReader::Value first = reader.next();
    if (first.kind != Amf0ValueReader::Kind::kString) return std::nullopt;
    return std::move(first.text);
}

bool StreamDataMessage::isReservedHandlerName(std::string_view name) {
    for (std::string_view reserved : kReservedHandlerNames)
        if (equalIgnoringCase(name, reserved)) return true;
    return false;
}

// Searches the raw bytes with case, without decoding, so a match may lie in any value, nested ones
// included.
bool StreamDataMessage::payloadContainsText(std::string_view body, std::string_view text) {
    return body.find(text) != std::string_view::npos;
}

std::optional<StreamDataMessage::SampleAccess> StreamDataMessage::sampleAccessOf(std::string_view body) {
    Amf0ValueReader reader(body);
    const Amf0ValueReader::Value name = reader.next();
    if (name.kind != Amf0ValueReader::Kind::kString || !equalIgnoringCase(name.text, "|RtmpSampleAccess"))
        return std::nullopt;
    SampleAccess access;
    const Amf0ValueReader::Value audio = reader.next();
    access.audio = audio.kind == Amf0ValueReader::Kind::kBoolean && audio.boolean;
    // After a failed read the position is unreliable, so video stays off. An audio value of
    // another type merely leaves audio off, and video is still read.
    if (audio.kind == Amf0ValueReader::Kind::kNone) return access;
    const Amf0ValueReader::Value video = reader.next();
    access.video = video.kind == Amf0ValueReader::Kind::kBoolean && video.boolean;
    return access;
}

std::optional<StreamDataMessage::LegacyMetaData> StreamDataMessage::legacyMetaDataOf(std::string_view body) {
    Amf0ValueReader reader(body);
    const Amf0ValueReader::Value name = reader.next();
    if (name.kind != Amf0ValueReader::Kind::kString || name.text != "onMetaData") return std::nullopt;
    LegacyMetaDataWanted wanted;
    // An object that breaks off before its end marker yields nothing, even if width or height had
    // already been taken from it.
    if (reader.next(&wanted).kind != Amf0ValueReader::Kind::kObject) return std::nullopt;
    wanted.found.frameRate = wanted.frameRate ? wanted.frameRate : wanted.videoFrameRate;
    return wanted.found;
}

}  // namespace coreplayer
