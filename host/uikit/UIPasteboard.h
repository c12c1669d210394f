#pragma once
// Pasteboards: the one general pasteboard the user's copy and paste share, and
// application pasteboards made with a unique name, which live until they are removed by
// that name. A pasteboard holds a list of items; each item keeps its data under one or
// more type names. Text is stored as one item of the plain UTF-8 text type; a test puts
// other items (an image) with `setItems`. No system pasteboard is reached: the general
// pasteboard is a process-wide store that starts empty. Every operation is serialised.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

class UIPasteboard {
public:
    // One item: its representations, by type name.
    using Item = std::map<std::string, std::string>;

    static constexpr const char* kTypeUTF8PlainText = "public.utf8-plain-text";
    static constexpr const char* kTypePlainText = "public.plain-text";
    static constexpr const char* kTypeText = "public.text";
    static constexpr const char* kTypePNG = "public.png";
    // The types a string may be stored under (UIPasteboardTypeListString).
    static const std::vector<std::string>& typeListString();

    static UIPasteboard* generalPasteboard();
    // A new pasteboard under a name no other pasteboard has.
    static UIPasteboard* pasteboardWithUniqueName();
    // The pasteboard goes away; the general pasteboard's name removes nothing.
    static void removePasteboardWithName(const std::string& name);
    // How many uniquely named pasteboards exist.
    static size_t uniquePasteboardCount();

    std::string name() const;
    // The text of the first item that has a string type; none when no item has one.
    std::optional<std::string> string() const;
    // The items become one item holding `text` as plain UTF-8 text.
    void setString(const std::string& text);
    bool containsPasteboardTypes(const std::vector<std::string>& types) const;
    int64_t numberOfItems() const;
    std::vector<Item> items() const;
    void setItems(std::vector<Item> items);
    // Counts every change of the items.
    int64_t changeCount() const;

    UIPasteboard(const UIPasteboard&) = delete;
    UIPasteboard& operator=(const UIPasteboard&) = delete;

private:
    explicit UIPasteboard(std::string name) : m_name(std::move(name)) {}

    const std::string m_name;
    mutable std::mutex m_lock;
    std::vector<Item> m_items;
    int64_t m_changeCount = 0;
};

}  // namespace host
