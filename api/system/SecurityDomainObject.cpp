/*
 * Refuses construction from script by throwing an ArgumentError that carries the class name, so no
 * usable object results.
 */
#include "api/system/SecurityDomainObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void SecurityDomainObject::ctor_impl() {
    toplevel()->throwArgumentError(ErrorId::CannotInstantiate,
                                   core()->newConstantStringLatin1("SecurityDomain"));
}

}  // namespace Quenvar
