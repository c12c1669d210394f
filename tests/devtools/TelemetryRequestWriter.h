#pragma once
// The bytes a profiler writes to a player: AMF3 values with every string and traits
// inline, up to the ".request" record that asks for a command.

#include <cstdint>
#include <string>
#include <vector>

namespace telemetrytest {

using Bytes = std::vector<uint8_t>;

struct RequestWriter {
    static void u29(Bytes& out, uint32_t v) {
        if (v < 0x80) {
            out.push_back(uint8_t(v));
        } else if (v < 0x4000) {
            out.push_back(uint8_t((v >> 7) | 0x80));
            out.push_back(uint8_t(v & 0x7F));
        } else if (v < 0x200000) {
            out.push_back(uint8_t((v >> 14) | 0x80));
            out.push_back(uint8_t(((v >> 7) & 0x7F) | 0x80));
            out.push_back(uint8_t(v & 0x7F));
        } else {
            out.push_back(uint8_t((v >> 22) | 0x80));
            out.push_back(uint8_t(((v >> 15) & 0x7F) | 0x80));
            out.push_back(uint8_t(((v >> 8) & 0x7F) | 0x80));
            out.push_back(uint8_t(v & 0xFF));
        }
    }
    static void body(Bytes& out, const std::string& s) {
        u29(out, uint32_t(s.size() << 1) | 1);
        out.insert(out.end(), s.begin(), s.end());
    }
    static Bytes string(const std::string& s) {
        Bytes out{0x06};
        body(out, s);
        return out;
    }
    static Bytes integer(uint32_t v) {
        Bytes out{0x04};
        u29(out, v);
        return out;
    }
    static Bytes array(const std::vector<Bytes>& values) {
        Bytes out{0x09};
        u29(out, uint32_t(values.size() << 1) | 1);
        out.push_back(0x01);
        for (const Bytes& v : values) out.insert(out.end(), v.begin(), v.end());
        return out;
    }
    // {".request" method, params, id}; a negative id is sent as null.
    static Bytes request(const std::string& method, const Bytes& params, int32_t id) {
        Bytes out{0x0A, 0x33};
        body(out, ".request");
        for (const char* name : {"method", "params", "id"}) body(out, name);
        const Bytes m = string(method);
        out.insert(out.end(), m.begin(), m.end());
        out.insert(out.end(), params.begin(), params.end());
        const Bytes i = id < 0 ? Bytes{0x01} : integer(uint32_t(id));
        out.insert(out.end(), i.begin(), i.end());
        return out;
    }
};

}  // namespace telemetrytest
