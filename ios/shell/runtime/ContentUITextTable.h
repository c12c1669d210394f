#pragma once
// The texts of the runtime's own user interface (the edit menu's entries, for one): the
// resource "ContentUIText" of type "xml" of the runtime's bundle (Hesk_HeskBundle),
// read through the player's file manager. One table exists per process, made on the
// first request and deleted at the runtime's teardown.

#include "ios/shell/runtime/XmlStringTable.h"

namespace ios {

class ContentUITextTable final : public XmlStringTable {
public:
    static constexpr const char* kResourceName = "ContentUIText";
    static constexpr const char* kResourceType = "xml";

    // The process's table, reading through `player` from now on.
    static ContentUITextTable* getInstance(coreplayer::CorePlayer* player);
    // The table if one was made; for tests.
    static ContentUITextTable* existingInstance();

    using XmlStringTable::XmlStringTable;

protected:
    bool locateFile(std::string& path) override;
    bool fileSize(const std::string& path, const void*& data, size_t& size) override;
    bool readFile(const std::string& path, void* buffer, size_t capacity, size_t& size) override;
};

}  // namespace ios
