#pragma once
// What a name is bound to on a type: one 64-bit word, the kind in the low three bits and
// the index above them. Method, getter and setter bindings index the type's methods
// (a getter-and-setter pair holds the getter's index; the setter is the next one);
// slot bindings index its slots. The all-ones word says that a lookup by namespace set
// found two different bindings.

#include <cstdint>

namespace Quenvar {

using Binding = uintptr_t;

enum BindingKind : uint32_t {
    kBindNone = 0,
    kBindMethod = 1,
    kBindVar = 2,
    kBindConst = 3,
    kBindGetter = 5,
    kBindSetter = 6,
    kBindGetterSetter = 7,
};

constexpr Binding kNoBinding = 0;
constexpr Binding kAmbiguousBinding = ~Binding(0);

constexpr BindingKind bindingKind(Binding binding) {
    return BindingKind(binding & 7);
}
constexpr uint32_t bindingIndex(Binding binding) {
    return uint32_t(binding >> 3);
}
constexpr Binding makeBinding(BindingKind kind, uint32_t index) {
    return (Binding(index) << 3) | kind;
}

constexpr bool isMethodBinding(Binding binding) {
    return bindingKind(binding) == kBindMethod;
}
constexpr bool isSlotBinding(Binding binding) {
    return bindingKind(binding) == kBindVar || bindingKind(binding) == kBindConst;
}
// Getter, setter, or both: the getter and setter bits are 1 and 2 over the accessor bit 4.
constexpr bool isAccessorBinding(Binding binding) {
    return bindingKind(binding) >= kBindGetter;
}
constexpr bool hasGetter(Binding binding) {
    return (binding & 7) == kBindGetter || (binding & 7) == kBindGetterSetter;
}
constexpr bool hasSetter(Binding binding) {
    return (binding & 7) == kBindSetter || (binding & 7) == kBindGetterSetter;
}

}  // namespace Quenvar
