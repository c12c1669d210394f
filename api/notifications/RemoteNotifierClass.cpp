#include "api/notifications/RemoteNotifierClass.h"

#include <string>
#include <vector>

#include "api/notifications/RemoteNotificationPlatform.h"
#include "api/notifications/RemoteNotifierObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

RemoteNotifierClass::RemoteNotifierClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<RemoteNotifierObject>) {
    createVanillaPrototype();
}

// Each read makes its own Vector, so a script that changes one changes no later answer.
ScriptObject* RemoteNotifierClass::get_supportedNotificationStyles() {
    Toplevel* top = toplevel();
    ScriptObject* list = VectorClass::of(top)->newVector(top->builtinClass(Toplevel::kStringClass));
    RemoteNotificationPlatform* platform = RemoteNotificationPlatform::of(core());
    if (!platform) return list;
    const std::vector<std::string> names = platform->getSupportedNotificationStyles();
    for (uint32_t i = 0; i < names.size(); ++i)
        list->setUintProperty(i, core()
                                     ->internStringUTF8(reinterpret_cast<const uint8_t*>(names[i].data()),
                                                        int32_t(names[i].size()))
                                     ->toAtom());
    return list;
}

}  // namespace Quenvar
