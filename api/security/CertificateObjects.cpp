/*
 * Each constructor hands its base the function that makes instances of the matching object type,
 * then creates the prototype once the base exists.
 */
#include "api/security/CertificateObjects.h"

#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

X500DistinguishedNameClass::X500DistinguishedNameClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<X500DistinguishedNameObject>) {
    createVanillaPrototype();
}

X509CertificateClass::X509CertificateClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<X509CertificateObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
