#pragma once
// The class object of Proxy. It finds, once, the bindings of the nine methods a Proxy
// subclass overrides in the `vantor_proxy` namespace on the Proxy instance type, so
// that every ProxyObject can call the override of its own type by dispatch index.

#include <cstdint>

#include "vm/abc/Binding.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ProxyClass : public ClassClosure {
public:
    static constexpr int kClassId = 42;
    // The URI of the `vantor_proxy` namespace, as the script constant declares it.
    static constexpr const char* kProxyNamespaceUri = "vantor:proxy";

    enum Trap : uint32_t {
        kGetProperty,
        kSetProperty,
        kHasProperty,
        kDeleteProperty,
        kCallProperty,
        kGetDescendants,
        kNextNameIndex,
        kNextName,
        kNextValue,
        kTrapCount
    };

    explicit ProxyClass(VTable* classVTable);

    // The binding of the trap's method on the Proxy instance type.
    Binding binding(Trap trap) const { return m_bindings[trap]; }

private:
    Binding m_bindings[kTrapCount] = {};
};

}  // namespace Quenvar
