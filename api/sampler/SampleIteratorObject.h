#pragma once
// What getSamples returns: a walk over the samples that were in the script sampler's
// buffer when it was made. Only value enumeration yields samples (Sample,
// NewObjectSample and DeleteObjectSample objects, built as they are read); name
// enumeration ends at once with undefined. The walk is valid only while the sampler's
// generation is the one it recorded: any clear or stop ends it, also one that happens
// while a sample object is being built.

#include <cstdint>

#include "vm/runtime/ScriptObject.h"

namespace devtools {
class ScriptSampler;
struct ParsedSample;
}  // namespace devtools

namespace Quenvar {

class SampleIteratorObject : public ScriptObject {
public:
    SampleIteratorObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // Walks the samples now in `sampler`'s buffer; the sampler outlives every script.
    void start(devtools::ScriptSampler* sampler);

    int nextNameIndex(int index) override;
    Atom nextName(int index) override;
    Atom nextValue(int index) override;

private:
    bool stillValid() const;
    Atom buildSample(const devtools::ParsedSample& sample);
    Atom buildStack(const devtools::ParsedSample& sample);

    // Not collected: the buffer is the sampler's malloc memory.
    devtools::ScriptSampler* m_sampler = nullptr;
    uint64_t m_generation = 0;
    uint32_t m_remaining = 0;
    const uint8_t* m_cursor = nullptr;
};

}  // namespace Quenvar
