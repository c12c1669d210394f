// A configuration file from outside through the text reader (byte-order marks, the
// system code page) and one file's key handlers. The first byte picks the file and the
// host trace flags; the rest is the file. Whatever the file says, every setting with a
// range rule stays inside its range and the trace log name stays a plain name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/memory/GCHeapConfig.h"
#include "player/globals/ConfigFiles.h"
#include "player/globals/CoreGlobals.h"

namespace {

using coreplayer::FileStream;
using coreplayer::OpenMode;

// Reads straight from the caller's bytes without copying them, so the input buffer must outlive
// every stream.
class BytesStream final : public FileStream {
public:
    BytesStream(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    int64_t read(void* buffer, size_t size) override {
        // m_position never passes m_size, so the subtraction can't wrap. With 10 bytes held and 8
        // already read, a request for 4 copies 2, and the next one returns 0 as the end of the
        // file.
        const size_t count = std::min(size, m_size - m_position);
        std::memcpy(buffer, m_bytes + m_position, count);
        m_position += count;
        return int64_t(count);
    }
    bool write(const void*, size_t) override { return false; }
    bool size(uint64_t* bytes) override {
        *bytes = m_size;
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_position = 0;
};

// One file, whatever the path.
class BytesFileManager final : public coreplayer::FileManager {
public:
    BytesFileManager(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    // The path is ignored: each read open gets a new stream at position 0 over the same bytes, so
    // a second open sees the whole file again.
    std::unique_ptr<FileStream> open(const char*, OpenMode mode) override {
        if (mode != OpenMode::Read) return nullptr;
        return std::make_unique<BytesStream>(m_bytes, m_size);
    }
    bool createDirectory(const char*, bool) override { return false; }
    bool getBundleDirectory(Zunder::VantorFileString& directory) override {
        directory.assign("/bundle");
        return true;
    }
    bool getDocumentsDirectory(Zunder::VantorFileString&) override { return false; }
    bool getLibraryDirectory(Zunder::VantorFileString&) override { return false; }
    bool getTemporaryDirectory(Zunder::VantorFileString&) override { return false; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
};

// Traps instead of using assert, so the checks still stop the run when NDEBUG is defined.
void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t switches = data[0];
    // A one-byte input gives an empty file, which must also leave the settings in range.
    BytesFileManager files(data + 1, size - 1);
    Zunder::GCHeapConfig heap;
    coreplayer::CoreGlobals globals;
    // globals keeps a pointer to this local; heap is declared first and so is destroyed after
    // globals.
    globals.heapConfiguration = &heap;
    globals.isDebugger = true;
    globals.hostTraceFlag = switches & 4 ? 1 : 0;
    globals.hostLogNameFlag = switches & 8 ? 1 : 0;
    Zunder::VantorFileString bundle("/bundle");
    // Bits 0-1 pick the reader, and both 2 and 3 take the default case. For example, 0x06 runs
    // readOemCfg with hostTraceFlag 1 and hostLogNameFlag 0.
    switch (switches & 3) {
        case 0:
            coreplayer::readMmCfg(globals, files, bundle);
            break;
        case 1:
            coreplayer::readMmsCfg(globals, files, bundle);
            break;
        default:
            coreplayer::readOemCfg(globals, files, bundle);
            break;
    }

    // These checks run after whichever reader was picked, so the values it leaves untouched must
    // satisfy them too.
    check(globals.traceOutputFileName.empty() || coreplayer::isPlainLogFileName(globals.traceOutputFileName));
    check(globals.localStorageLimit >= 0 && globals.localStorageLimit <= 5);
    // Zero is accepted apart from the range: 0 and 1000 pass, 999 traps.
    check(globals.networkRequestTimeout == 0 ||
          (globals.networkRequestTimeout >= 1000 && globals.networkRequestTimeout <= 30000));
    check(globals.legacyDomainMatching == 0 || globals.legacyDomainMatching == 2 ||
          globals.legacyDomainMatching == 3);
    check(globals.avmCoreInitialSettings.executionMode >= 0 &&
          globals.avmCoreInitialSettings.executionMode <= 2);
    check((globals.enableFileLogging & 0x100) == 0);
    // Limits are whole multiples of 256, at most 4095 * 256 = 1048320.
    check(globals.heapSoftLimit % 256 == 0 && globals.heapSoftLimit <= 0xFFF * 256);
    check(globals.heapHardLimit % 256 == 0 && globals.heapHardLimit <= 0xFFF * 256);
    check(int32_t(globals.gpuMinSizePixels) >= 0);
    const coreplayer::PlayerSettings defaults;
    // The host is tested only if the page URL differs from a fresh PlayerSettings; substr drops
    // the eight characters of the scheme first.
    check(globals.settingsPageUrl == defaults.settingsPageUrl ||
          coreplayer::isMakerSettingsHost(globals.settingsSiteUrl.substr(std::strlen("https://"))));
    if (globals.hostTraceFlag) check(globals.traceOutputFileEnable == 0);
    return 0;
}
