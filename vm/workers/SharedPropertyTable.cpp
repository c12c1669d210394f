#include "vm/workers/SharedPropertyTable.h"

#include <cstring>

#include "base/memory/FixedMalloc.h"
#include "vm/workers/CrossWorkerValue.h"

namespace Quenvar {

namespace {

// Keys are pointers to a name; a stored name's bytes follow it in the same block.
struct Name {
    const char* bytes;
    size_t length;
};

uintptr_t keyFor(const Name& name) {
    return reinterpret_cast<uintptr_t>(&name);
}
const Name& nameOf(uintptr_t key) {
    return *reinterpret_cast<const Name*>(key);
}
std::string_view viewOf(uintptr_t key) {
    return {nameOf(key).bytes, nameOf(key).length};
}

Name* copyName(std::string_view text) {
    auto* name = static_cast<Name*>(Zunder::fixedMalloc(sizeof(Name) + text.size()));
    char* bytes = reinterpret_cast<char*>(name + 1);
    if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
    name->bytes = bytes;
    name->length = text.size();
    return name;
}

}  // namespace

// A shift-and-XOR hash of the name's bytes.
int32_t SharedPropertyTable::hashOf(std::string_view name) {
    int32_t hash = 0;
    for (unsigned char byte : name) hash = (hash >> 28) ^ int32_t(uint32_t(hash) << 4) ^ int32_t(byte);
    return hash;
}

uint32_t SharedPropertyTable::hashKey(uintptr_t key) const {
    return uint32_t(hashOf(viewOf(key)));
}

bool SharedPropertyTable::keysEqual(uintptr_t stored, uintptr_t key) const {
    return viewOf(stored) == viewOf(key);
}

void SharedPropertyTable::releaseEntry(uintptr_t key, uintptr_t value) {
    delete reinterpret_cast<CrossWorkerValue*>(value);
    Zunder::fixedFree(reinterpret_cast<void*>(key));
}

CrossWorkerValue* SharedPropertyTable::lookup(std::string_view text) const {
    const Name name{text.data(), text.size()};
    uintptr_t value = 0;
    return HashTable::lookup(keyFor(name), &value) ? reinterpret_cast<CrossWorkerValue*>(value) : nullptr;
}

// Stores a copy of the name; when the table cannot take the entry both the copy and
// the value go.
bool SharedPropertyTable::insert(std::string_view text, CrossWorkerValue* value) {
    Name* name = copyName(text);
    if (HashTable::insert(keyFor(*name), reinterpret_cast<uintptr_t>(value))) return true;
    releaseEntry(keyFor(*name), reinterpret_cast<uintptr_t>(value));
    return false;
}

bool SharedPropertyTable::remove(std::string_view text) {
    const Name name{text.data(), text.size()};
    return HashTable::remove(keyFor(name));
}

}  // namespace Quenvar
