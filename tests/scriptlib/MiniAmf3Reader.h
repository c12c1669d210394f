/*
 * Decodes by recursive descent over one byte sequence. A marker byte picks the branch, and
 * containers call back into the same entry point for their contents, so nested values come out as
 * nested text. All reading moves one shared position forward, and the string and traits tables
 * fill along the way. References resolve against those tables, so values must be read in stream
 * order with the same reader.
 */
#pragma once
// A small AMF3 reader written from the public description of the format, apart from
// the engine's reader: it turns AMF3 bytes into a line of text that names every value,
// so that a test can state what the writer must have written without listing bytes.
//
//   undefined null false true   the four constants
//   i:N  d:N                    integer, double
//   s:"text"                    string (inline or by reference, resolved)
//   date:N                      a date's time value
//   [d; name=v, ...; v, ...]    array: dense count, named entries, dense elements
//   {alias|dyn|ext n1=v1, ...; name=v, ...}   object (traits resolved)
//   bytes:HEX                   byte array
//   vi[...] vu[...] vd[...] vo<T>[...]  vectors, "!" after the kind when fixed
//   dict[weak] k=>v, ...        dictionary
//   @N                          a reference to object N (in order of appearance)
// Any malformed input throws std::runtime_error.

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace miniamf3 {

class Reader {
public:
    // Keeps a reference, not a copy: the vector must outlive the reader and stay unchanged while
    // it reads.
    explicit Reader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    std::string value() {
        const uint8_t marker = byte();
        switch (marker) {
            case 0:
                return "undefined";
            case 1:
                return "null";
            case 2:
                return "false";
            case 3:
                return "true";
            case 4: {
                uint32_t v = u29();
                // Bit 28 is the sign of a 29-bit integer, and setting the top three bits extends
                // it to 32. For example 0x1FFFFFFF becomes 0xFFFFFFFF, which is -1, while
                // 0x0FFFFFFF stays 268435455.
                int32_t s = (v & 0x10000000) ? int32_t(v | 0xE0000000) : int32_t(v);
                return "i:" + std::to_string(s);
            }
            case 5:
                return "d:" + number(float64());
            case 6:
                return "s:\"" + string() + "\"";
            case 8: {
                uint32_t h = u29();
                if (!(h & 1)) return "@" + std::to_string(h >> 1);
                ++m_objectCount;
                return "date:" + number(float64());
            }
            case 9:
                return array();
            case 10:
                return object();
            case 12: {
                uint32_t h = u29();
                if (!(h & 1)) return "@" + std::to_string(h >> 1);
                ++m_objectCount;
                std::ostringstream hex;
                // The width lasts for one output only, so it is set again for each byte. The cast
                // to int makes the stream print a number rather than a character.
                for (uint32_t i = 0; i < (h >> 1); ++i)
                    hex << std::hex << std::setw(2) << std::setfill('0') << int(byte());
                return "bytes:" + hex.str();
            }
            case 13:
            case 14:
            case 15:
            case 16:
                return vector(marker);
            case 17:
                return dictionary();
            default:
                throw std::runtime_error("marker " + std::to_string(marker));
        }
    }
    bool atEnd() const { return m_position == m_bytes.size(); }
    // A string without its marker, as a property name stands in a record.
    std::string name() { return string(); }
    // Lets a caller step through content that value() leaves unread, such as the body of an
    // externalizable object.
    uint8_t rawByte() { return byte(); }

private:
    struct Traits {
        std::string alias;
        bool dynamic, externalizable;
        std::vector<std::string> names;
    };

    // The only place that takes input, so its bounds check covers every read, including counts
    // larger than the data left.
    uint8_t byte() {
        if (m_position >= m_bytes.size()) throw std::runtime_error("end of input");
        return m_bytes[m_position++];
    }
    // Up to three bytes give 7 bits each while their high bit is set; a fourth gives all 8, making
    // 29. For example 0x81 0x00 gives (1 << 7) | 0 = 128.
    uint32_t u29() {
        uint32_t v = 0;
        for (int i = 0; i < 3; ++i) {
            uint8_t b = byte();
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        return (v << 8) | byte();
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return v;
    }
    // Builds the bits with the most significant byte first, so the result doesn't depend on the
    // host's byte order.
    double float64() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // 17 significant digits tell any two different finite doubles apart, at the price of text such
    // as 0.10000000000000001 for 0.1.
    static std::string number(double d) {
        std::ostringstream out;
        out << std::setprecision(17) << d;
        return out.str();
    }
    std::string string() {
        uint32_t h = u29();
        if (!(h & 1)) {
            if ((h >> 1) >= m_strings.size()) throw std::runtime_error("string reference");
            return m_strings[h >> 1];
        }
        std::string s;
        for (uint32_t i = 0; i < (h >> 1); ++i) s += char(byte());
        // Empty strings take no table index; storing one would shift every later reference. The
        // table is shared by values, property names, aliases and vector type names.
        if (!s.empty()) m_strings.push_back(s);
        return s;
    }
    std::string array() {
        uint32_t h = u29();
        if (!(h & 1)) return "@" + std::to_string(h >> 1);
        ++m_objectCount;
        std::string out = "[" + std::to_string(h >> 1) + ";";
        // An empty name ends the named entries, so the separator appears even when there are none:
        // two dense integers 1 and 2 read as "[2;; i:1, i:2,]".
        for (std::string name = string(); !name.empty(); name = string())
            out += " " + name + "=" + value() + ",";
        out += ";";
        for (uint32_t i = 0; i < (h >> 1); ++i) out += " " + value() + ",";
        return out + "]";
    }
    std::string object() {
        uint32_t h = u29();
        if (!(h & 1)) return "@" + std::to_string(h >> 1);
        ++m_objectCount;
        // A copy, because reading nested values can grow m_traits and move its elements.
        Traits traits;
        if (!(h & 2)) {
            if ((h >> 2) >= m_traits.size()) throw std::runtime_error("traits reference");
            traits = m_traits[h >> 2];
        } else {
            // Above the two inline bits come the externalizable flag, the dynamic flag and the
            // count of declared names. For example 0x1B means inline, dynamic, not externalizable,
            // with 27 >> 4 = 1 name.
            traits.externalizable = h & 4;
            traits.dynamic = h & 8;
            traits.alias = string();
            for (uint32_t i = 0; i < (h >> 4); ++i) traits.names.push_back(string());
            // Stored before any property value is read, so a nested object can already refer to
            // these traits.
            m_traits.push_back(traits);
        }
        std::string out =
            "{" + traits.alias + (traits.dynamic ? "|dyn" : "") + (traits.externalizable ? "|ext" : "");
        // The body has no general layout, so reading stops at its first byte and the caller must
        // consume it before the next value.
        if (traits.externalizable) return out + "}";
        for (const std::string& name : traits.names) out += " " + name + "=" + value() + ",";
        if (traits.dynamic) {
            out += ";";
            for (std::string name = string(); !name.empty(); name = string())
                out += " " + name + "=" + value() + ",";
        }
        return out + "}";
    }
    std::string vector(uint8_t marker) {
        uint32_t h = u29();
        if (!(h & 1)) return "@" + std::to_string(h >> 1);
        ++m_objectCount;
        const bool fixed = byte() != 0;
        static const char* kinds[] = {"vi", "vu", "vd", "vo"};
        // Markers 13 to 16 index the table in order, so its entries must keep this sequence.
        std::string out = kinds[marker - 13];
        if (fixed) out += "!";
        if (marker == 16) out += "<" + string() + ">";
        out += "[";
        for (uint32_t i = 0; i < (h >> 1); ++i) {
            if (marker == 13)
                out += std::to_string(int32_t(u32()));
            else if (marker == 14)
                out += std::to_string(u32());
            else if (marker == 15)
                out += number(float64());
            else
                out += value();
            out += ",";
        }
        return out + "]";
    }
    std::string dictionary() {
        uint32_t h = u29();
        if (!(h & 1)) return "@" + std::to_string(h >> 1);
        ++m_objectCount;
        std::string out = byte() ? "dict[weak]" : "dict[]";
        for (uint32_t i = 0; i < (h >> 1); ++i) {
            // The key is read in its own statement because operands of + have no fixed evaluation
            // order, and the value could otherwise be read first.
            std::string key = value();
            out += " " + key + "=>" + value() + ",";
        }
        return out;
    }

    const std::vector<uint8_t>& m_bytes;
    size_t m_position = 0;
    std::vector<std::string> m_strings;
    std::vector<Traits> m_traits;
    uint32_t m_objectCount = 0;
};

}  // namespace miniamf3
