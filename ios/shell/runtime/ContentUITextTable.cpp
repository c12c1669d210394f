/*
 * Finds, measures and reads the user-interface text resource for the string table base class, and
 * keeps the process-wide table. locateFile turns the resource's name into a path, fileSize
 * measures the file at a path, and readFile measures again before it copies. The last two work
 * through the player given to the latest getInstance call and fail without one.
 */
#include "ios/shell/runtime/ContentUITextTable.h"

#include <memory>
#include <optional>

#include "ios/shell/runtime/Hesk_HeskBundle.h"
#include "ios/shell/runtime/RuntimeDeleteable.h"
#include "player/core/CorePlayer.h"
#include "player/globals/FileManager.h"

namespace ios {

namespace {

ContentUITextTable* g_textTable = nullptr;

// Deletes the table at the runtime's teardown and forgets it.
class InstanceHolder final : public runtime::Deleteable {
public:
    ~InstanceHolder() override {
        delete g_textTable;
        g_textTable = nullptr;
    }
};

}  // namespace

ContentUITextTable* ContentUITextTable::getInstance(coreplayer::CorePlayer* player) {
    if (!g_textTable) {
        g_textTable = new ContentUITextTable(player);
        // No pointer is kept here: the holder is reached through its Deleteable base, whose
        // destroyAll ends it and the table with it.
        new InstanceHolder;
    }
    g_textTable->setPlayer(player);
    return g_textTable;
}

ContentUITextTable* ContentUITextTable::existingInstance() {
    return g_textTable;
}

bool ContentUITextTable::locateFile(std::string& path) {
    const std::optional<std::string> found =
        Hesk_HeskBundle::heskbundle()->pathForResource_ofType(kResourceName, kResourceType);
    if (!found) return false;
    path = *found;
    return true;
}

bool ContentUITextTable::fileSize(const std::string& path, const void*& data, size_t& size) {
    data = nullptr;
    std::unique_ptr<coreplayer::FileManager> files = player() ? player()->createFileManager() : nullptr;
    std::unique_ptr<coreplayer::FileStream> stream =
        files ? files->open(path.c_str(), coreplayer::OpenMode::Read) : nullptr;
    uint64_t bytes = 0;
    if (!stream || !stream->size(&bytes)) return false;
    size = size_t(bytes);
    return true;
}

bool ContentUITextTable::readFile(const std::string& path, void* buffer, size_t capacity, size_t& size) {
    size = 0;
    const void* data = nullptr;
    size_t length = 0;
    // A file larger than the buffer is refused whole, not cut: 300 bytes into 256 give false and
    // size 0. Success also proves player() non-null for the next line.
    if (!fileSize(path, data, length) || length > capacity) return false;
    std::unique_ptr<coreplayer::FileManager> files = player()->createFileManager();
    if (!files || !files->readFileInto(path.c_str(), buffer, length)) return false;
    size = length;
    return true;
}

}  // namespace ios
