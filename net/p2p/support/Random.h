#pragma once
// Random bytes for keys, nonces and cookies come from the system's random source only:
// where it fails, the fill fails and so does whatever needed the bytes. The minimal
// standard generator is for the choices where no secret rides on the draw (the levels
// of a skip list's nodes).

#include <cstddef>
#include <cstdint>

#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

// What fills buffers with random bytes.
class RandomFill : public RefCounted {
public:
    virtual bool fill(void* buffer, size_t length) = 0;
    virtual bool isValid() const = 0;
};

// Park and Miller's minimal standard generator: state' = state * 16807 mod (2^31 - 1).
class MinStdRandom : public RefCounted {
public:
    MinStdRandom();
    uint64_t next();
    static constexpr uint64_t max() { return 0x7fffffff; }
    void setSeed(uint64_t seed) { m_state = seed; }

private:
    uint64_t m_state;
};

// The kernel's random source (`getrandom`): a fill succeeds only with every byte asked.
class RandomSource final : public RandomFill {
public:
    bool fill(void* buffer, size_t length) override;
    bool isValid() const override { return true; }
};

// Forwards to its source; without a valid source every fill fails.
class RandomGenerator final : public RandomFill {
public:
    RandomGenerator() : RandomGenerator(new RandomSource) {}
    // Takes over the reference to `source`.
    explicit RandomGenerator(RandomFill* source) : m_source(source) {}
    ~RandomGenerator() override { release(m_source); }
    bool fill(void* buffer, size_t length) override { return isValid() && m_source->fill(buffer, length); }
    bool isValid() const override { return m_source && m_source->isValid(); }

private:
    RandomFill* m_source;
};

}  // namespace net::p2p
