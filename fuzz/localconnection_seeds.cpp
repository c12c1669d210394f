// Writes the seed inputs of fuzz_local_connection: segments the store itself recorded,
// a registry of listeners of every sandbox and a bare old entry, with a message of each
// header form posted into the slot, in the target's input layout.
//
//   localconnection_seeds <directory>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/localconnection/LocalConnectionSegment.h"
#include "net/localconnection/LocalConnectionStore.h"

namespace {

// Runs the store's own code over a plain heap buffer. The base works through `segment`, which
// points into `memory`, so the vector must not be resized or moved to other storage after
// construction. Locking has nothing to guard here, and the fixed clock makes runs repeatable.
class RecordingStore final : public net::LocalConnectionStore {
public:
    RecordingStore() : memory(net::kLocalConnectionSegmentSize) {
        segment = memory.data();
        initialiseSegment(segment);
    }
    int lock() override { return 1; }
    void unlock() override {}
    uint32_t lockTime() const override { return 1000; }
    uint32_t messageTimeout() const override { return 300; }
    std::vector<uint8_t> memory;
};

using Bytes = std::vector<uint8_t>;

// An AMF0 string: type byte, 16-bit big-endian length, then the bytes, so "two" gives 02 00 03 74
// 77 6F. The length field holds at most 65535.
Bytes text(const std::string& value) {
    Bytes bytes = {0x02, uint8_t(value.size() >> 8), uint8_t(value.size())};
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}
Bytes flag(bool value) {
    return {0x01, uint8_t(value)};
}
// Shifting from the top byte down gives big-endian output on any host: 1.0 becomes 00 3F F0 and
// six zero bytes.
Bytes number(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Bytes bytes = {0x00};
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(uint8_t(bits >> shift));
    return bytes;
}
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// The registry's used bytes: up to and including its terminator.
size_t registryLength(const RecordingStore& store) {
    // Entries are NUL-terminated strings laid end to end, and an empty one ends the walk. An empty
    // registry therefore has length 1.
    size_t at = net::kLocalConnectionRegistryOffset;
    while (store.memory[at] != 0) at += std::strlen(reinterpret_cast<const char*>(&store.memory[at])) + 1;
    return at + 1 - net::kLocalConnectionRegistryOffset;
}

void write(const std::string& directory, const std::string& name, uint8_t switches, const Bytes& message) {
    RecordingStore store;
    store.addListener("b.example:chat", 0, 0, '3');
    store.addListener("localhost:files", 1, 1, '3');
    store.addListener("_Shared", 2, 2, '3');
    store.addListener("app#game:app", 5, 5, '4');
    // The length counts the terminator, so length - 1 is the terminator's own offset. The bare
    // name starts there and joins the list; one byte later it would sit behind the end mark and
    // the walk would miss it.
    const char bare[] = "_old";
    std::memcpy(&store.memory[net::kLocalConnectionRegistryOffset + registryLength(store) - 1], bare,
                sizeof bare);
    store.memory[net::kLocalConnectionRegistryOffset + registryLength(store)] = 0;
    store.postMessage(message.data(), message.size(), 10, 3, 3);
    Bytes input = {switches};
    // The size goes in twice: four bytes in host order, then two big-endian. On a little-endian
    // host 300 is written as 2C 01 00 00, then 01 2C.
    const uint32_t size = uint32_t(message.size());
    input.insert(input.end(), reinterpret_cast<const uint8_t*>(&size),
                 reinterpret_cast<const uint8_t*>(&size) + 4);
    input.push_back(uint8_t(message.size() >> 8));
    input.push_back(uint8_t(message.size()));
    input.insert(input.end(), message.begin(), message.end());
    const uint8_t* registry = &store.memory[net::kLocalConnectionRegistryOffset];
    input.insert(input.end(), registry, registry + registryLength(store));
    // A file that can't be opened is skipped, and the exit code stays 0.
    if (FILE* file = std::fopen((directory + "/" + name).c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), file);
        std::fclose(file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string directory = argv[1];
    // Shared arguments: a string, a number and an object whose one member `k` is null.
    const Bytes args = join({text("two"), number(1), {0x03, 0x00, 0x01, 'k', 0x05, 0x00, 0x00, 0x09}});
    // The forms differ in what stands between the second string and "go": nothing here, two flags
    // in form7, then flags with two numbers and a path, or with three numbers.
    write(directory, "form6", 0x00, join({text("_old"), text("a.example"), text("go"), args}));
    write(directory, "form7", 0x02,
          join({text("_shared"), text("a.example"), flag(true), flag(false), text("go"), args}));
    write(directory, "form8-file", 0x02,
          join({text("localhost:files"), text("localhost"), flag(true), flag(true), number(1), number(10),
                text("/movies/s.swf"), text("go"), args}));
    write(directory, "form9-app", 0x08,
          join({text("app#game:app"), text("app#game"), flag(true), flag(true), number(5), number(30),
                number(0), text("go"), args}));
    write(directory, "stale", 0xF0, join({text("b.example:chat"), text("b.example"), text("go")}));
    return 0;
}
