#pragma once
// The resolved signature of a method: return and parameter types, the defaults of its
// optional parameters and the frame sizes that the verifier, the interpreter and
// compiled code rely on. Built from the block on demand and held weakly by its method;
// the core's signature cache keeps the recently built ones alive, so one that leaves
// the cache may be collected and is rebuilt with the same values.
//
// Argument slots are 8 bytes each: `rest_offset` is the size of the receiver's and the
// declared parameters' slots, where any rest arguments start. The defaults belong to
// the last `optional_count` parameters, in order; each holds a counted atom.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/core/Atom.h"
#include "vm/core/QCache.h"

namespace Quenvar {

class MethodInfo;
class Traits;

class MethodSignature final : public QCachedItem {
public:
    // Room for `paramCount` + 1 types and `defaultCapacity` defaults.
    static MethodSignature* create(Zunder::GC* gc, uint32_t paramCount, uint32_t defaultCapacity);
    ~MethodSignature() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Null is the any type.
    Traits* returnTraits() const { return m_returnType; }
    // Whether the method returns a Number, so its unboxed entry returns a double.
    bool returnsNumber() const;
    // Index 0 is the receiver type.
    Traits* paramTraits(uint32_t index) const { return paramTypes()[index]; }
    uint32_t paramCount() const { return param_count; }
    uint32_t optionalCount() const { return optional_count; }
    // The first parameter that has a default.
    uint32_t requiredParamCount() const { return param_count - optional_count; }
    // The default of optional parameter `index` (0 .. optional_count - 1).
    Atom getDefaultValue(uint32_t index) const { return defaults()[index]; }
    uint32_t defaultCapacity() const { return m_defaultCapacity; }
    int32_t restOffset() const { return rest_offset; }
    int32_t maxStack() const { return max_stack; }
    int32_t localCount() const { return local_count; }
    int32_t maxScope() const { return max_scope; }
    int32_t frameSize() const { return frame_size; }
    bool isNative() const { return m_isNative; }
    bool allowExtraArgs() const { return m_allowExtraArgs; }
    // The largest argument count the method takes: the parameter count, or INT32_MAX
    // for a method that takes extra arguments. A count is accepted when it lies between
    // the required count and this one.
    uint32_t maxArgumentCount() const { return max_argument_count; }
    // Which arguments a coercing entry must look at: bit i is set for an int parameter
    // i, the only typed kind whose arguments can be taken as they are. Meaningful only
    // while `everyArgumentCoerced()` is false; that is true when a parameter of any
    // other type, or a parameter beyond the 31st, sends the arguments through the full
    // coercion whenever it is passed.
    uint32_t intParameterMask() const { return int_parameter_mask; }
    bool everyArgumentCoerced() const { return m_everyArgumentCoerced; }
    const uint8_t* abcCodeStart() const { return codeStart; }

    // ----- building
    void setReturnTraits(Traits* type) { m_returnType = type; }
    void setParamTraits(uint32_t index, Traits* type) { paramTypes()[index] = type; }
    // Within the default capacity.
    void setDefaultValue(uint32_t index, Atom value);
    // Derives the argument facts above from the counts and the parameter types, once
    // they are all set.
    void summarizeArguments();

private:
    friend class MethodInfo;

    const uint8_t* codeStart = nullptr;
    uint32_t param_count = 0;
    uint32_t optional_count = 0;
    int32_t rest_offset = 0;
    int32_t max_stack = 0;
    int32_t local_count = 0;
    int32_t max_scope = 0;
    int32_t frame_size = 0;
    bool m_isNative = false;
    bool m_allowExtraArgs = false;
    bool m_everyArgumentCoerced = true;
    uint32_t max_argument_count = 0;
    uint32_t int_parameter_mask = 0;

    MethodSignature(uint32_t paramCount, uint32_t defaultCapacity);
    Zunder::GCMember<Traits>* paramTypes() { return reinterpret_cast<Zunder::GCMember<Traits>*>(this + 1); }
    const Zunder::GCMember<Traits>* paramTypes() const {
        return reinterpret_cast<const Zunder::GCMember<Traits>*>(this + 1);
    }
    Atom* defaults() { return reinterpret_cast<Atom*>(paramTypes() + m_typeCount); }
    const Atom* defaults() const { return reinterpret_cast<const Atom*>(paramTypes() + m_typeCount); }

    Zunder::GCMember<Traits> m_returnType;
    uint32_t m_typeCount;
    uint32_t m_defaultCapacity;
    // gcTrace names the cache link, m_returnType, every parameter type and every
    // default; the types and then the defaults follow the object.
};

}  // namespace Quenvar
