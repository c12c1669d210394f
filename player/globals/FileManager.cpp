/*
 * Supplies the parts of the file layer that do not depend on a platform: creation of randomly
 * named temporary entries, translation of errno values to player error ids, failing defaults for
 * the file API's operations, and whole-file, text and path helpers. The helpers reach the file
 * system through the virtual `open`, `createDirectory` and `resolvePathOnce`, so a derived manager
 * gets them by supplying those. A text read runs through `readWholeFile`, whose trailing zero
 * bytes the decoding relies on to find the end. The temporary-entry code calls POSIX directly and
 * reports through its return value, not through `lastError`.
 */
#include "player/globals/FileManager.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/platform/PlatformSecureRandom.h"
#include "base/text/TextEncoding.h"
#include "player/script/PlayerErrorId.h"

namespace coreplayer {

namespace {

enum class ByteOrderMark { None, Utf8, Utf16LittleEndian, Utf16BigEndian };

// Each length test comes before the bytes it covers, so an empty or one-byte file gives `None`. A
// UTF-8 mark cut to two bytes (EF BB) is not a mark either and stays in the text.
ByteOrderMark byteOrderMarkOf(const uint8_t* bytes, size_t length) {
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return ByteOrderMark::Utf8;
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return ByteOrderMark::Utf16LittleEndian;
    if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return ByteOrderMark::Utf16BigEndian;
    return ByteOrderMark::None;
}

SystemBytes copyOfText(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(Zunder::systemAlloc(length + 1, 0));
    std::memcpy(copy, text, length + 1);
    return SystemBytes(copy);
}

// The units after the mark, in host order and ended by a 0 unit; an odd last byte is
// not part of any unit.
SystemBytes utf16TextToUtf8(const uint8_t* bytes, size_t length, bool bigEndian) {
    // Seven bytes after the mark give 3 units, with room for a fourth that holds the terminator.
    const size_t count = length / 2;
    auto* units = static_cast<char16_t*>(Zunder::systemAlloc((count + 1) * sizeof(char16_t), 0));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t first = bytes[2 * i], second = bytes[2 * i + 1];
        // Building the unit by shifts makes the result independent of the host's byte order and
        // the buffer's alignment. Bytes 41 00 become 0x0041 ("A") as little-endian and 0x4100 as
        // big-endian.
        units[i] = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    }
    units[count] = 0;
    char* text = Zunder::utf16ToUtf8Alloc(units, false);
    Zunder::systemFree(units);
    // A failed conversion becomes an empty text, because `readTextFile` takes the length of the
    // result with `strlen` and keeps null for a file that could not be read.
    return text ? SystemBytes(text) : copyOfText("");
}

// Names already taken are drawn again, a few times, before the directory counts as full.
constexpr int kTemporaryNameDraws = 16;
constexpr size_t kTemporaryNameRandomCharacters = 6;
// 64 characters, so each random byte picks one without bias.
constexpr char kTemporaryNameCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// The subtraction leaves out the literal's NUL. The `& 63` mask in `createTemporaryEntryIn`
// depends on this size: a shorter table would be read past its end, a longer one never fully used.
static_assert(sizeof(kTemporaryNameCharacters) - 1 == 64);

// Lets a `unique_ptr` hand the source back through its own `release` on every return path.
struct SecureRandomRelease {
    void operator()(Zunder::PlatformSecureRandom* random) const {
        Zunder::PlatformSecureRandom::release(random);
    }
};

// Made exclusively (O_EXCL, mkdir), so a name that is taken, a link among them, is
// never opened: another draw follows.
bool madeTemporaryEntry(const std::string& path, bool makeDirectory) {
    // The process's umask can take bits away from the mode given to `mkdir`, so `chmod` sets the
    // final permissions explicitly.
    if (makeDirectory) return ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), 0755) == 0;
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    // Working on the descriptor changes the file just made, even if the name has since come to
    // mean something else.
    const bool permitted = ::fchmod(descriptor, 0644) == 0;
    ::close(descriptor);
    return permitted;
}

}  // namespace

std::optional<std::string> createTemporaryEntryIn(const std::string& directory, bool makeDirectory) {
    const std::unique_ptr<Zunder::PlatformSecureRandom, SecureRandomRelease> random(
        Zunder::PlatformSecureRandom::create());
    if (!random || directory.empty()) return std::nullopt;
    // "/a/tmp" and "/a/tmp/" both give the stem "/a/tmp/VantorTmp.".
    const std::string stem = directory + (directory.back() == '/' ? "" : "/") + "VantorTmp.";
    for (int draw = 0; draw < kTemporaryNameDraws; ++draw) {
        uint8_t bytes[kTemporaryNameRandomCharacters];
        if (random->getRandomBytes(bytes, sizeof bytes) != Zunder::PlatformSecureRandom::kOK)
            return std::nullopt;
        std::string path = stem;
        // The mask keeps the low six bits, so four of the 256 byte values lead to each character:
        // 65 & 63 is 1, which picks "B".
        for (const uint8_t byte : bytes) path += kTemporaryNameCharacters[byte & 63];
        if (madeTemporaryEntry(path, makeDirectory)) return path;
        // Only a taken name is worth another draw; a missing directory or a refused permission
        // would fail the same way again.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

int32_t fileErrorIdForErrno(int error) {
    using namespace PlayerErrorId;
    // Several causes can share one id: a link loop and an overlong name both count as an illegal
    // path. Values not listed, EISDIR among them, fall to the general I/O error.
    switch (error) {
        case EPERM:
            return NotAFile;
        case ENOENT:
            return FileDoesNotExist;
        case EACCES:
            return FileAccessDenied;
        case EBUSY:
            return FileInUse;
        case EEXIST:
            return DestinationExists;
        case ENOTDIR:
            return NotADirectory;
        case EINVAL:
        case ELOOP:
        case ENAMETOOLONG:
            return IllegalPathName;
        case ENOSPC:
        case EDQUOT:
            return InsufficientFileSpace;
        case EROFS:
            return ReadOnlyMedia;
        case ENOTEMPTY:
            return DirectoryNotEmpty;
        default:
            return FileIOError;
    }
}

std::unique_ptr<FileHandle> FileManager::openHandle(const char*, uint32_t) {
    fail(PlayerErrorId::FileIOError);
    return nullptr;
}
bool FileManager::entryExists(const char*) {
    return fail(PlayerErrorId::FileIOError);
}
bool FileManager::entryIsDirectory(const char*) {
    return fail(PlayerErrorId::FileIOError);
}
bool FileManager::entryIsHidden(const char*) {
    return fail(PlayerErrorId::FileIOError);
}
bool FileManager::entryIsSymbolicLink(const char*) {
    return fail(PlayerErrorId::FileIOError);
}
bool FileManager::removeFile(const char*) {
    return fail(PlayerErrorId::FileIOError);
}
bool FileManager::removeDirectory(const char*, bool) {
    return fail(PlayerErrorId::FileIOError);
}
bool FileManager::removeToTrash(const char*) {
    return fail(PlayerErrorId::FileIOError);
}
bool FileManager::copyEntry(const char*, const char*, bool) {
    return fail(PlayerErrorId::FileIOError);
}
bool FileManager::moveEntry(const char*, const char*, bool) {
    return fail(PlayerErrorId::FileIOError);
}
bool FileManager::listDirectory(const char*, std::vector<DirectoryEntry>&) {
    return fail(PlayerErrorId::FileIOError);
}
bool FileManager::createTemporaryEntry(const char*, bool, std::string&) {
    return fail(PlayerErrorId::FileIOError);
}

// A single read may deliver fewer bytes than asked, hence the loop. A file that ends early is a
// failure, and the buffer may then be partly overwritten; bytes beyond `length` are left unread.
bool FileManager::readFileInto(const char* path, void* buffer, size_t length) {
    std::unique_ptr<FileStream> file = open(path, OpenMode::Read);
    if (!file) return false;
    auto* bytes = static_cast<char*>(buffer);
    size_t arrived = 0;
    while (arrived < length) {
        const int64_t count = file->read(bytes + arrived, length - arrived);
        if (count <= 0) return false;
        arrived += size_t(count);
    }
    return true;
}

SystemBytes FileManager::readWholeFile(const char* path, size_t* length) {
    std::unique_ptr<FileStream> file = open(path, OpenMode::Read);
    uint64_t size = 0;
    // The limit is checked before 2 is added: the largest accepted size, 0xFFFFFFFC, gives
    // 0xFFFFFFFE, which still fits a 32-bit `size_t`.
    if (!file || !file->size(&size) || size > kLargestWholeFile) return nullptr;
    SystemBytes data(static_cast<char*>(Zunder::systemAlloc(size_t(size) + 2, Zunder::kSystemAllocMayFail)));
    if (!data) return nullptr;
    size_t arrived = 0;
    // The size taken above is fixed for the whole read: bytes appended meanwhile are not picked
    // up, and a file that has shrunk gives null.
    while (arrived < size) {
        const int64_t count = file->read(data.get() + arrived, size_t(size) - arrived);
        if (count <= 0) return nullptr;
        arrived += size_t(count);
    }
    data.get()[size] = 0;
    data.get()[size + 1] = 0;
    *length = size_t(size);
    return data;
}

// Decodes by the byte-order mark; text without one is in the system code page, which
// on this platform has no flags set.
SystemBytes FileManager::readTextFile(const char* path, size_t* length) {
    size_t size = 0;
    SystemBytes data = readWholeFile(path, &size);
    if (!data) return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.get());
    SystemBytes text;
    switch (byteOrderMarkOf(bytes, size)) {
        case ByteOrderMark::Utf8:
            // For a file holding only the mark, this points at the first trailing zero byte, so
            // the text is empty.
            text = copyOfText(data.get() + 3);
            break;
        case ByteOrderMark::Utf16LittleEndian:
            // The subtraction cannot wrap, since finding this mark took at least two bytes. FF FE
            // 41 00 leaves two bytes, one unit, "A".
            text = utf16TextToUtf8(bytes + 2, size - 2, false);
            break;
        case ByteOrderMark::Utf16BigEndian:
            text = utf16TextToUtf8(bytes + 2, size - 2, true);
            break;
        case ByteOrderMark::None:
            text = SystemBytes(Zunder::encodedBytesToUtf8(data.get(), Zunder::kEncodingSystemCodePage, 0));
            if (!text) text = copyOfText("");
            break;
    }
    *length = std::strlen(text.get());
    return text;
}

bool FileManager::writeBuffer(const char* path, const void* buffer, size_t length, OpenMode mode) {
    std::unique_ptr<FileStream> file = open(path, mode);
    return file && file->write(buffer, length);
}

bool FileManager::createParentDirectory(const char* path) {
    // "a/b/c.txt" gives the parent "a/b"; a null path is refused like one without a slash.
    const char* lastSlash = path ? std::strrchr(path, '/') : nullptr;
    if (!lastSlash) return false;
    const std::string parent(path, size_t(lastSlash - path));
    return createDirectory(parent.c_str(), true);
}

bool FileManager::canonicalizePath(Zunder::VantorFileString& path) {
    Zunder::VantorFileString current(path);
    // Settling takes one extra step that changes nothing: if a resolves to b and b to c, the third
    // step confirms c. Thirty steps therefore allow at most 29 changes, and links that form a loop
    // end in false.
    for (int step = 0; step < kMostResolutionSteps; ++step) {
        Zunder::VantorFileString next(current);
        if (!resolvePathOnce(next)) return false;
        if (std::strcmp(next.utf8(), current.utf8()) == 0) {
            path = current;
            return true;
        }
        current = next;
    }
    return false;
}

}  // namespace coreplayer
