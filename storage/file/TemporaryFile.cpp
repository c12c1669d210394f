#include "storage/file/TemporaryFile.h"

#include "player/globals/FileManager.h"

namespace storage {

std::unique_ptr<TemporaryFile> TemporaryFile::create(std::unique_ptr<coreplayer::FileManager> files) {
    if (!files) return nullptr;
    Zunder::VantorFileString directory;
    std::string path;
    if (!files->getTemporaryDirectory(directory) ||
        !files->createTemporaryEntry(directory.native(), false, path))
        return nullptr;
    std::unique_ptr<coreplayer::FileHandle> file =
        files->openHandle(path.c_str(), coreplayer::kOpenRead | coreplayer::kOpenWrite);
    if (!file) {
        files->removeFile(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<TemporaryFile>(
        new TemporaryFile(std::move(files), std::move(file), std::move(path)));
}

TemporaryFile::TemporaryFile(std::unique_ptr<coreplayer::FileManager> files,
                             std::unique_ptr<coreplayer::FileHandle> file, std::string path)
    : m_files(std::move(files)), m_file(std::move(file)), m_path(std::move(path)) {}

TemporaryFile::~TemporaryFile() {
    m_file.reset();
    m_files->removeFile(m_path.c_str());
}

bool TemporaryFile::seek(int64_t offset, Origin origin, uint64_t& newPosition) {
    const coreplayer::SeekOrigin from = origin == kFromStart ? coreplayer::SeekOrigin::Start
                                        : origin == kFromEnd ? coreplayer::SeekOrigin::End
                                                             : coreplayer::SeekOrigin::Current;
    return m_file->seek(offset, from, &newPosition);
}

bool TemporaryFile::read(void* buffer, uint64_t count, uint64_t& got) {
    got = 0;
    return m_file->read(buffer, count, &got);
}

bool TemporaryFile::write(const void* data, uint64_t count) {
    return m_file->write(data, count);
}

bool TemporaryFile::size(uint64_t& bytes) {
    return m_file->size(&bytes);
}

}  // namespace storage
