#pragma once
// A table of texts by id read from one XML file: a root element "asf" whose "str"
// elements each name their id in the attribute "name" and hold the text in the first
// text of a "val" child. The last "val" with text of the last "str" of an id wins; a
// "str" without a name is skipped. The file may be UTF-8 or UTF-16 of either order when
// its byte-order mark says so.
//
// The file is loaded on the first lookup. A load that fails (no file, a short read,
// text that does not parse) leaves the table unloaded and every id without text, and
// the next lookup tries again. The map is held by a runtime::Deleteable, so it goes at
// the runtime's teardown. Main thread only.

#include <cstddef>
#include <map>
#include <string>

namespace coreplayer {
class CorePlayer;
}

namespace ios {

class XmlStringTable {
public:
    explicit XmlStringTable(coreplayer::CorePlayer* player);
    virtual ~XmlStringTable();
    XmlStringTable(const XmlStringTable&) = delete;
    XmlStringTable& operator=(const XmlStringTable&) = delete;

    // The text of the id; the empty text when the id has none. The text stays the
    // table's until the runtime's teardown.
    const char* lookup(const char* id);
    bool isLoaded() const { return m_loaded; }
    // The player whose file manager reads the file.
    void setPlayer(coreplayer::CorePlayer* player) { m_player = player; }

protected:
    struct ByteOrder {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using Strings = std::map<std::string, std::string, ByteOrder>;

    virtual bool locateFile(std::string& path) = 0;
    // The file's size; `data` set when the whole file is at hand already, else null.
    virtual bool fileSize(const std::string& path, const void*& data, size_t& size) = 0;
    // Up to `capacity` bytes of the file into `buffer`, the count read in `size`.
    virtual bool readFile(const std::string& path, void* buffer, size_t capacity, size_t& size) = 0;

    coreplayer::CorePlayer* player() const { return m_player; }

private:
    class StringsHolder;
    void load();

    StringsHolder* m_strings;  // the teardown deletes it
    coreplayer::CorePlayer* m_player;
    bool m_loaded = false;
};

}  // namespace ios
