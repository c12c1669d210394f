/*
 * Turns the raw records in the script sampler's buffer into script objects, one for each step of a
 * value enumeration. start notes where the records begin, how many there are and the sampler's
 * generation; nextNameIndex then says whether another step follows, and nextValue reads the record
 * at the cursor and passes it to buildSample, which calls buildStack for the call stack. The noted
 * generation is compared with the sampler's before a record is read and again while its object is
 * being built. A walk that fails sets m_remaining to zero, which ends it until start is called
 * again.
 */
#include "api/sampler/SampleIteratorObject.h"

#include <vector>

#include "ApiCallsPackage.vantor.sampler.h"
#include "api/ApiClassLookup.h"
#include "api/sampler/SamplerScript.h"
#include "devtools/sampler/ScriptSampler.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Api = abcblock::Api;
using devtools::ParsedSample;
using devtools::RawSampleFrame;
using devtools::RawSampleType;

// Must run before the enumeration: until then m_sampler is null and the iterator yields nothing.
// The count is taken once here, so samples recorded later are not visited.
void SampleIteratorObject::start(devtools::ScriptSampler* sampler) {
    m_sampler = sampler;
    m_generation = sampler->generation();
    m_remaining = sampler->sampleCount();
    m_cursor = sampler->samplesStart();
}

bool SampleIteratorObject::stillValid() const {
    return m_sampler && m_remaining > 0 && m_sampler->generation() == m_generation;
}

// Zero ends the enumeration. With two samples the loop goes 0 to 1, reads a value, 1 to 2, reads a
// value, and then gets 0 because m_remaining has run out. The index merely counts steps; the
// position is in m_cursor.
int SampleIteratorObject::nextNameIndex(int index) {
    if (stillValid()) return index + 1;
    m_remaining = 0;
    return 0;
}

Atom SampleIteratorObject::nextName(int /*index*/) {
    m_remaining = 0;
    return kUndefinedAtom;
}

// The index is ignored, so two calls with the same index give two successive samples.
Atom SampleIteratorObject::nextValue(int /*index*/) {
    if (!stillValid()) {
        m_remaining = 0;
        return kUndefinedAtom;
    }
    // Nothing else here moves m_cursor after start, so reaching the next record rests on this
    // call.
    const ParsedSample sample = devtools::ScriptSampler::readSample(m_cursor);
    --m_remaining;
    const Atom built = buildSample(sample);
    // A failed build ends the whole walk, even with samples left to read.
    if (built == kUndefinedAtom) m_remaining = 0;
    return built;
}

// The sample object of one raw sample. Building allocates, and an allocation can fill
// the buffer (which stops sampling) or run a collection, so the raw frames are copied
// first and the walk is checked again after each allocation: a stale walk builds nothing.
Atom SampleIteratorObject::buildSample(const ParsedSample& sample) {
    Toplevel* world = toplevel();
    const uint64_t generation = m_generation;
    auto made = [&](uint32_t classIndex) {
        return constructBlockClass(world, ClassBlock::Api, classIndex, nullptr, 0);
    };
    Atom stack = kUndefinedAtom;
    // The stack is built before the sample object, so a failure here leaves nothing half filled.
    // Release records and records of depth 0 go on without a stack.
    if (sample.type != RawSampleType::kRelease && sample.depth > 0) {
        stack = buildStack(sample);
        if (stack == kUndefinedAtom) return kUndefinedAtom;
    }
    ScriptObject* result = nullptr;
    switch (sample.type) {
        case RawSampleType::kTime:
            result = made(Api::vantor_sampler_Sample::classIndex);
            break;
        case RawSampleType::kAllocation:
        // Both kinds become a NewObjectSample with an id and a size; the object and its type are
        // filled in for kNewObject alone.
        case RawSampleType::kNewObject: {
            result = made(Api::vantor_sampler_NewObjectSample::classIndex);
            if (!result) return kUndefinedAtom;
            namespace fields = Api::vantor_sampler_NewObjectSample::instance;
            fields::set_id(result, double(sample.id));
            fields::set_internal_recordedSize(result, double(sample.size));
            if (sample.type == RawSampleType::kNewObject) {
                auto* object = reinterpret_cast<void*>(uintptr_t(sample.object));
                // A zero object word gives undefined, and the class is then found from the type
                // word alone.
                const Atom objectAtom =
                    object ? SamplerScript::atomOfSampledValue(object, sample.typeWord) : kUndefinedAtom;
                fields::set_internal_recordedObject(result, objectAtom);
                fields::set_type(result,
                                 SamplerScript::classOfSampledType(world, sample.typeWord, objectAtom));
            }
            break;
        }
        case RawSampleType::kRelease: {
            result = made(Api::vantor_sampler_DeleteObjectSample::classIndex);
            if (!result) return kUndefinedAtom;
            namespace fields = Api::vantor_sampler_DeleteObjectSample::instance;
            fields::set_id(result, double(sample.id));
            fields::set_size(result, double(sample.size));
            break;
        }
    }
    // Also catches a construction that gave null and a type that matched no case.
    if (!result || m_sampler->generation() != generation) return kUndefinedAtom;
    namespace fields = Api::vantor_sampler_Sample::instance;
    // The setters of Sample serve all three kinds of object made above.
    fields::set_time(result, double(sample.time));
    if (stack != kUndefinedAtom) fields::set_stack(result, atomObject(stack));
    return result->toAtom();
}

Atom SampleIteratorObject::buildStack(const ParsedSample& sample) {
    Toplevel* world = toplevel();
    const uint64_t generation = m_generation;
    // The copy holds just the words of each frame. Names, files and methods are still addresses,
    // so the loop also stops when the generation changes.
    const std::vector<RawSampleFrame> frames(sample.frames, sample.frames + sample.depth);
    auto* arrays = static_cast<ArrayClass*>(world->builtinClass(Toplevel::kArrayClass));
    ArrayObject* stack = arrays->newArray(uint32_t(frames.size()));
    for (uint32_t i = 0; i < frames.size(); ++i) {
        // Covers the array allocation on the first round and the property store of the round
        // before on later ones.
        if (m_sampler->generation() != generation) return kUndefinedAtom;
        const RawSampleFrame& raw = frames[i];
        ScriptObject* frame = constructBlockClass(world, ClassBlock::Api,
                                                  Api::vantor_sampler_StackFrame::classIndex, nullptr, 0);
        if (!frame || m_sampler->generation() != generation) return kUndefinedAtom;
        namespace fields = Api::vantor_sampler_StackFrame::instance;
        fields::set_line(frame, raw.line);
        // Such a frame carries a number in its name word, not a String address, so it goes to
        // scriptID and must not reach the casts below.
        if (raw.method == devtools::ScriptSampler::kFrameWithIdentifier) {
            fields::set_scriptID(frame, double(raw.name));
        } else {
            auto* name = reinterpret_cast<String*>(uintptr_t(raw.name));
            auto* method = reinterpret_cast<MethodInfo*>(uintptr_t(raw.method));
            // A frame without a name takes its method's; with neither, the name stays null.
            if (!name && method) name = method->getMethodName();
            fields::set_name(frame, name);
            fields::set_file(frame, reinterpret_cast<String*>(uintptr_t(raw.file)));
            fields::set_scriptID(frame, 0);
        }
        stack->setUintProperty(i, frame->toAtom());
    }
    // The last property store has no further round to check it, so the generation is compared once
    // more.
    return m_sampler->generation() == generation ? stack->toAtom() : kUndefinedAtom;
}

}  // namespace Quenvar
