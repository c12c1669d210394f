#pragma once
// Small objects that live until the application runtime goes away. Each registers
// itself, at its construction, in one process-wide list (made on first use and freed at
// process exit); the runtime's teardown deletes every registered object in the order
// of registration (`destroyAll`), so an object made from an earlier one's destructor is
// deleted in the same teardown, after it.

#include <cstddef>

namespace ios::runtime {

class Deleteable {
public:
    Deleteable();
    virtual ~Deleteable();
    Deleteable(const Deleteable&) = delete;
    Deleteable& operator=(const Deleteable&) = delete;

    // Deletes every registered object, first registered first, and empties the list.
    static void destroyAll();
    static size_t registeredCount();
};

}  // namespace ios::runtime
