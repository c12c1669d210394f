#include "ios/shell/runtime/RuntimeDeleteable.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace ios::runtime {

namespace {

// The list's own storage goes with the process's static destructors.
std::unique_ptr<std::vector<Deleteable*>>& registry() {
    static std::unique_ptr<std::vector<Deleteable*>> list;
    return list;
}

}  // namespace

Deleteable::Deleteable() {
    if (!registry()) registry() = std::make_unique<std::vector<Deleteable*>>();
    registry()->push_back(this);
}

// An object deleted before the teardown leaves the list, so the teardown never deletes
// it twice.
Deleteable::~Deleteable() {
    if (!registry()) return;
    std::vector<Deleteable*>& list = *registry();
    std::replace(list.begin(), list.end(), this, static_cast<Deleteable*>(nullptr));
}

void Deleteable::destroyAll() {
    if (!registry()) return;
    for (size_t i = 0; i < registry()->size(); ++i) {
        Deleteable* entry = (*registry())[i];
        (*registry())[i] = nullptr;
        delete entry;
    }
    registry()->clear();
}

size_t Deleteable::registeredCount() {
    if (!registry()) return 0;
    return size_t(std::count_if(registry()->begin(), registry()->end(), [](Deleteable* d) { return d; }));
}

}  // namespace ios::runtime
