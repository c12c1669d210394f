/*
 * At construction this makes the prototype, then resolves each trap name as a public
 * `vantor:proxy` name in the instance traits. The binding goes to the slot of the same number,
 * where ProxyObject reads it to get a dispatch index.
 */
#include "vm/builtins/proxy/ProxyClass.h"

#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/proxy/ProxyObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {
// In the order of the Trap enum: one number picks both the name here and its slot in m_bindings.
constexpr const char* kTrapNames[ProxyClass::kTrapCount] = {
    "getProperty",    "setProperty",   "hasProperty", "deleteProperty", "callProperty",
    "getDescendants", "nextNameIndex", "nextName",    "nextValue"};
}  // namespace

ProxyClass::ProxyClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<ProxyObject>) {
    createVanillaPrototype();
    VTable* instances = ivtable();
    // Without an instance VTable the bindings keep their zero values.
    if (!instances) return;
    AvmCore* core = this->core();
    Namespace* proxyNamespace = core->internNamespace(
        core->newNamespaceForURI(core->internConstantStringLatin1(kProxyNamespaceUri), Namespace::kPublic));
    for (uint32_t trap = 0; trap < kTrapCount; ++trap) {
        const Multiname name(proxyNamespace, core->internConstantStringLatin1(kTrapNames[trap]));
        m_bindings[trap] = toplevel()->getBindingInTraits(instances->traits(), &name);
    }
}

}  // namespace Quenvar
