/*
 * Decodes a byte buffer into a SwdFile in one forward pass. After the header check, parse loops:
 * it reads a kind, reads that kind's fields into a local, and stores the local only once those
 * reads are known to have stayed inside the buffer. Leaving the loop returns whatever was gathered
 * so far, which may be no records at all.
 */
#include "devtools/debugger/SwdFile.h"

#include <limits>

#include "devtools/debugger/DebuggerProtocol.h"

namespace coreplayer {

namespace {

constexpr size_t kHeaderBytes = 4;

enum RecordKind : uint32_t {
    kScript = 0,
    kLine = 1,
    kBreakpoint = 2,
    kIdentity = 3,
    kRegisters = 5,
};

}  // namespace

std::optional<SwdFile> SwdFile::parse(const uint8_t* bytes, size_t length) {
    if (!bytes || length < kHeaderBytes || bytes[0] != 'F' || bytes[1] != 'W' || bytes[2] != 'D' ||
        bytes[3] < kMinVersion)
        return std::nullopt;
    SwdFile file;
    // The request reader's rule: a number or text past the end reads as 0 or absent, and
    // the record it belongs to is dropped.
    const size_t body = std::min(length - kHeaderBytes, size_t(std::numeric_limits<int32_t>::max()));
    RequestReader in(bytes + kHeaderBytes, int32_t(body));
    for (;;) {
        const uint32_t kind = in.u32();
        // Must come before the kind is compared: a number past the end reads as 0, which equals
        // kScript.
        if (in.overran()) break;
        if (kind == kScript) {
            Script script;
            script.index = in.u32();
            script.bitmap = in.u32();
            const std::optional<std::string_view> name = in.text();
            const std::optional<std::string_view> text = in.text();
            if (!name || !text) break;
            script.name = std::string(*name);
            script.text = std::string(*text);
            file.scripts.push_back(std::move(script));
        } else if (kind == kLine) {
            Line line;
            line.scriptIndex = in.u32();
            line.line = in.u32();
            line.offset = in.u32();
            if (in.overran()) break;
            file.lines.push_back(line);
        } else if (kind == kBreakpoint) {
            const uint32_t location = in.u32();
            if (in.overran()) break;
            file.breakpoints.push_back(location);
        } else if (kind == kIdentity) {
            Identity identity;
            for (uint8_t& byte : identity) byte = in.u8();
            // Checked before the assignment, so a cut-off identity neither appears half filled nor
            // replaces one from an earlier record.
            if (in.overran()) break;
            file.identity = identity;
        } else if (kind == kRegisters) {
            RegisterMap map;
            map.offset = in.u32();
            const uint8_t count = in.u8();
            for (uint8_t i = 0; i < count && !in.overran(); ++i) {
                const uint8_t number = in.u8();
                const std::optional<std::string_view> name = in.text();
                // Leaves only the loop over names; the overran check after it decides whether the
                // map is dropped and the parse ends.
                if (!name) break;
                map.names.emplace_back(number, std::string(*name));
            }
            if (in.overran()) break;
            file.registerMaps.push_back(std::move(map));
        } else {
            break;
        }
    }
    return file;
}

}  // namespace coreplayer
