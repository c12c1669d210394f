#include "host/uikit/UIPasteboard.h"

#include <memory>

namespace host {

namespace {

constexpr const char* kGeneralName = "general";

// The uniquely named pasteboards, by name, and the counter their names come from.
struct PasteboardRegistry {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<UIPasteboard>> byName;
    uint64_t nextNumber = 1;
};

PasteboardRegistry& registry() {
    static PasteboardRegistry instance;
    return instance;
}

}  // namespace

const std::vector<std::string>& UIPasteboard::typeListString() {
    static const std::vector<std::string> types = {kTypeUTF8PlainText, kTypePlainText, kTypeText};
    return types;
}

UIPasteboard* UIPasteboard::generalPasteboard() {
    static UIPasteboard* general = new UIPasteboard(kGeneralName);
    return general;
}

UIPasteboard* UIPasteboard::pasteboardWithUniqueName() {
    PasteboardRegistry& pasteboards = registry();
    std::lock_guard lock(pasteboards.lock);
    std::string name = "unique-" + std::to_string(pasteboards.nextNumber++);
    auto made = std::unique_ptr<UIPasteboard>(new UIPasteboard(name));
    UIPasteboard* pasteboard = made.get();
    pasteboards.byName.emplace(std::move(name), std::move(made));
    return pasteboard;
}

void UIPasteboard::removePasteboardWithName(const std::string& name) {
    PasteboardRegistry& pasteboards = registry();
    std::lock_guard lock(pasteboards.lock);
    pasteboards.byName.erase(name);
}

size_t UIPasteboard::uniquePasteboardCount() {
    PasteboardRegistry& pasteboards = registry();
    std::lock_guard lock(pasteboards.lock);
    return pasteboards.byName.size();
}

std::string UIPasteboard::name() const {
    return m_name;
}

std::optional<std::string> UIPasteboard::string() const {
    std::lock_guard lock(m_lock);
    for (const Item& item : m_items)
        for (const std::string& type : typeListString())
            if (auto found = item.find(type); found != item.end()) return found->second;
    return std::nullopt;
}

void UIPasteboard::setString(const std::string& text) {
    setItems({Item{{kTypeUTF8PlainText, text}}});
}

bool UIPasteboard::containsPasteboardTypes(const std::vector<std::string>& types) const {
    std::lock_guard lock(m_lock);
    for (const Item& item : m_items)
        for (const std::string& type : types)
            if (item.count(type)) return true;
    return false;
}

int64_t UIPasteboard::numberOfItems() const {
    std::lock_guard lock(m_lock);
    return static_cast<int64_t>(m_items.size());
}

std::vector<UIPasteboard::Item> UIPasteboard::items() const {
    std::lock_guard lock(m_lock);
    return m_items;
}

void UIPasteboard::setItems(std::vector<Item> items) {
    std::lock_guard lock(m_lock);
    m_items = std::move(items);
    ++m_changeCount;
}

int64_t UIPasteboard::changeCount() const {
    std::lock_guard lock(m_lock);
    return m_changeCount;
}

}  // namespace host
