#pragma once
// A temporary file of a file manager, for bytes that outgrow memory (a download being
// played): made in the manager's temporary folder under a name the file manager draws
// from the secure random source, never one a caller gives, opened for reading and
// writing, and removed when the object goes. One thread at a time.

#include <cstdint>
#include <memory>
#include <string>

namespace coreplayer {
class FileHandle;
class FileManager;
}  // namespace coreplayer

namespace storage {

class TemporaryFile {
public:
    enum Origin : int { kFromStart, kFromCurrent, kFromEnd };

    // Null when the manager has no temporary folder or the file cannot be made or opened
    // (nothing is left behind then).
    static std::unique_ptr<TemporaryFile> create(std::unique_ptr<coreplayer::FileManager> files);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool seek(int64_t offset, Origin origin, uint64_t& newPosition);
    // At the end of the file `got` is 0 and the read succeeds.
    bool read(void* buffer, uint64_t count, uint64_t& got);
    // Every byte or failure.
    bool write(const void* data, uint64_t count);
    bool size(uint64_t& bytes);
    const std::string& path() const { return m_path; }

private:
    TemporaryFile(std::unique_ptr<coreplayer::FileManager> files,
                  std::unique_ptr<coreplayer::FileHandle> file, std::string path);

    std::unique_ptr<coreplayer::FileManager> m_files;
    std::unique_ptr<coreplayer::FileHandle> m_file;
    std::string m_path;
};

}  // namespace storage
