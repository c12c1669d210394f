/*
 * Loads an XML file of texts on demand and answers lookups from a map. A subclass locates and
 * reads the bytes; `load` decodes them to UTF-8, has the player's XML parser build a tree and
 * copies the texts into the map. The failure exits of `load` come before the first write to the
 * map, so a failed attempt leaves nothing behind.
 */
#include "ios/shell/runtime/XmlStringTable.h"

#include <cstring>
#include <vector>

#include "avm1/core/ScriptXMLNode.h"
#include "base/text/StringRep16.h"
#include "base/text/TextEncoding.h"
#include "base/text/VantorString16.h"
#include "ios/shell/runtime/RuntimeDeleteable.h"
#include "player/core/CorePlayer.h"

namespace ios {

namespace {

// A UI text file is a few kilobytes; anything near this is not one.
constexpr size_t kLargestFile = size_t(16) << 20;

// The text of a parsed name or value as UTF-8.
std::string utf8Of(Zunder::StringRep16* text) {
    if (!text || text->length() == 0) return {};
    // A UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair needs four for its
    // two units, so this is enough, with one byte to spare. The resize below trims it to the
    // length written.
    std::string out(size_t(text->length()) * 3 + 1, '\0');
    const int32_t length =
        Zunder::utf16ToUtf8(text->getBuffer(), int32_t(text->length()), out.data(), int32_t(out.size()));
    out.resize(size_t(length > 0 ? length : 0));
    return out;
}

// The type is tested first, so text nodes between elements are passed over without asking for a
// name.
bool isElementNamed(avm1::ScriptXMLNode* node, const char* name) {
    Zunder::StringRep16* nodeName = nullptr;
    return node->nodeType() == avm1::kXMLElementNode && node->getName(nodeName) && utf8Of(nodeName) == name;
}

// The file's bytes as UTF-8 by their byte-order mark: UTF-16 of either order from the
// third byte on, UTF-8 from the fourth, and bytes without a mark as they are.
std::string decodedText(const std::vector<char>& bytes, size_t size) {
    const auto byte = [&](size_t i) { return uint8_t(bytes[i]); };
    const bool bigEndian = size >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
    const bool littleEndian = size >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
    if (bigEndian || littleEndian) {
        std::u16string units;
        // A last odd byte is dropped: with a size of 7 the units start at 2 and 4. The bytes FE FF
        // 00 41 give the unit 0x0041, "A".
        for (size_t at = 2; at + 1 < size; at += 2)
            units += char16_t(bigEndian ? byte(at) << 8 | byte(at + 1) : byte(at + 1) << 8 | byte(at));
        std::string text(units.size() * 3 + 1, '\0');
        const int32_t length =
            Zunder::utf16ToUtf8(units.data(), int32_t(units.size()), text.data(), int32_t(text.size()));
        text.resize(size_t(length > 0 ? length : 0));
        return text;
    }
    // Reads up to the first NUL, so the buffer must hold a zero after the content. With only the
    // mark in the file, `bytes[3]` is that zero and the text is empty.
    if (size >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return std::string(&bytes[3]);
    return std::string(bytes.data());
}

}  // namespace

// Compares up to the first NUL, by unsigned byte value and without regard to locale. Ids equal up
// to there are one key.
bool XmlStringTable::ByteOrder::operator()(const std::string& a, const std::string& b) const {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}

class XmlStringTable::StringsHolder final : public runtime::Deleteable {
public:
    Strings strings;
};

// Constructing the holder registers it with the teardown list, which is why the raw pointer is not
// deleted here. `lookup` goes through that pointer, so it may be called only before
// `Deleteable::destroyAll`.
XmlStringTable::XmlStringTable(coreplayer::CorePlayer* player)
    : m_strings(new StringsHolder), m_player(player) {}

// The map is the teardown's to delete, which may have happened already.
XmlStringTable::~XmlStringTable() = default;

// A null id is looked up as the empty id. Once loaded, the map is not written again, so a returned
// pointer is not disturbed by later lookups.
const char* XmlStringTable::lookup(const char* id) {
    if (!m_loaded) load();
    const auto found = m_strings->strings.find(id ? id : "");
    return found == m_strings->strings.end() ? "" : found->second.c_str();
}

void XmlStringTable::load() {
    std::string path;
    // Without a player the table just stays unloaded, and a lookup after `setPlayer` can still
    // load it.
    if (!m_player || !locateFile(path)) return;
    const void* data = nullptr;
    size_t size = 0;
    if (!fileSize(path, data, size) || size > kLargestFile) return;
    // The two extra zero bytes end the text for `decodedText`, which reads unmarked and UTF-8
    // content as a C string.
    std::vector<char> bytes(size + 2, '\0');
    if (data) {
        std::memcpy(bytes.data(), data, size);
    } else {
        size_t read = 0;
        // A short read is a failure, so a truncated file is never parsed.
        if (!readFile(path, bytes.data(), size, read) || read != size) return;
    }
    const std::string text = decodedText(bytes, size);

    // The tree is the player's, held by this frame while it is walked.
    Zunder::StringRep16* source = Zunder::VantorString16::fromCString(m_player->strings(), text.c_str(),
                                                                      m_player->getEffectiveSwfVersion())
                                      .rep();
    avm1::ScriptXMLDocument* document = avm1::ScriptXMLDocument::create(m_player, nullptr, nullptr);
    if (!document) return;
    document->setIgnoreWhite(false);
    document->parse(source);
    if (document->getStatus() != avm1::kXMLStatusOk) return;

    // Set once parsing has succeeded, before the contents are looked at. A well-formed file
    // without an "asf" element therefore counts as loaded and is not read again.
    m_loaded = true;
    const avm1::ScriptAtom nameAttribute = m_player->nameOf("name");
    for (avm1::ScriptXMLNode* root = document->firstChild(); root; root = root->nextSibling()) {
        if (!isElementNamed(root, "asf")) continue;
        for (avm1::ScriptXMLNode* entry = root->firstChild(); entry; entry = entry->nextSibling()) {
            Zunder::StringRep16* name = nullptr;
            if (!isElementNamed(entry, "str") || !entry->getAttribute(nameAttribute, name) || !name) continue;
            const std::string id = utf8Of(name);
            for (avm1::ScriptXMLNode* value = entry->firstChild(); value; value = value->nextSibling()) {
                if (!isElementNamed(value, "val")) continue;
                for (avm1::ScriptXMLNode* part = value->firstChild(); part; part = part->nextSibling()) {
                    Zunder::StringRep16* content = nullptr;
                    if (part->nodeType() != avm1::kXMLTextNode || !part->getValue(content) || !content)
                        continue;
                    // The break ends only the search within this "val"; a later one still
                    // overwrites. Two with "a" and "b" leave "b", and one without text leaves the
                    // earlier text in place.
                    m_strings->strings[id] = utf8Of(content);
                    break;
                }
            }
        }
    }
}

}  // namespace ios
