#pragma once
// Random bytes: the system's random device, or, where no device opens, the minimal
// standard generator, so that a fill never fails for want of a device.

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

// "/dev/urandom", else "/dev/random". A fill is one read of exactly the length asked.
class RandomSource final : public RandomFill {
public:
    explicit RandomSource(const char* device = nullptr);
    ~RandomSource() override;
    bool fill(void* buffer, size_t length) override;
    bool isValid() const override { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

// Each byte the low eight bits of the generator's next state.
class FallbackRandom final : public RandomFill {
public:
    bool fill(void* buffer, size_t length) override;
    bool isValid() const override { return true; }

private:
    MinStdRandom m_generator;
};

class RandomGenerator final : public RandomFill {
public:
    RandomGenerator();
    // Takes over the reference to `source`; an invalid one is let go for the fallback.
    explicit RandomGenerator(RandomFill* source);
    ~RandomGenerator() override;
    bool fill(void* buffer, size_t length) override { return m_source->fill(buffer, length); }
    bool isValid() const override { return m_source->isValid(); }

private:
    RandomFill* m_source;
};

}  // namespace net::p2p
