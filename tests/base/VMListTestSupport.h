#pragma once
// What the list tests share: a random list cookie, and the raw views of a list's header
// and block that the guarded-length tests corrupt.

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "base/memory/RCObject.h"
#include "base/vmpi/RandomBlock.h"
#include "base/vmpi/VMList.h"

namespace Zunder {

// Lists compare their lengths with the cookie: give it a random, non-zero value once.
class RandomBlockEnvironment : public ::testing::Environment {
public:
    void SetUp() override { fillRandomBlock(); }
};
inline ::testing::Environment* const kRandomBlockEnvironment =
    ::testing::AddGlobalTestEnvironment(new RandomBlockEnvironment);

// A list header is the list object's first bytes: the data block, then (FixedMalloc
// families) the collector, then the length.
template <class List>
void* blockOf(const List& list) {
    static_assert(std::is_standard_layout_v<List>);
    return *reinterpret_cast<void* const*>(&list);
}
template <class List>
uint32_t& lengthFieldOf(List& list, bool traced) {
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(&list) + (traced ? 8 : 16));
}
inline uint32_t& shadowOf(void* block, bool traced) {
    return *reinterpret_cast<uint32_t*>(static_cast<char*>(block) + (traced ? 8 : 0));
}

inline Atom objectAtom(const RCObject* object) {
    return reinterpret_cast<Atom>(object) | 1;
}
inline Atom intAtom(int value) {
    return (Atom(value) << 3) | 6;
}

}  // namespace Zunder
