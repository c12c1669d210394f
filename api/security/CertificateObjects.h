#pragma once
// The native halves of a certificate and of its issuer and subject names. This platform
// tells nothing of a certificate, so every field answers its empty value: null texts,
// names, dates and bytes, version 0.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class X500DistinguishedNameObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;

    // ----- natives
    String* get_commonName() { return nullptr; }
    String* get_organizationName() { return nullptr; }
    String* get_organizationalUnitName() { return nullptr; }
    String* get_localityName() { return nullptr; }
    String* get_stateOrProvinceName() { return nullptr; }
    String* get_countryName() { return nullptr; }
    String* toString() { return nullptr; }
};

class X509CertificateObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;

    // ----- natives
    uint32_t get_version() { return 0; }
    String* get_serialNumber() { return nullptr; }
    String* get_signatureAlgorithmOID() { return nullptr; }
    ScriptObject* get_signatureAlgorithmParams() { return nullptr; }
    X500DistinguishedNameObject* get_issuer() { return nullptr; }
    ScriptObject* get_validNotBefore() { return nullptr; }
    ScriptObject* get_validNotAfter() { return nullptr; }
    X500DistinguishedNameObject* get_subject() { return nullptr; }
    String* get_subjectPublicKeyAlgorithmOID() { return nullptr; }
    String* get_subjectPublicKey() { return nullptr; }
    String* get_issuerUniqueID() { return nullptr; }
    String* get_subjectUniqueID() { return nullptr; }
    ScriptObject* get_encoded() { return nullptr; }
};

// Plain class objects whose prototype is a new empty Object.
class X500DistinguishedNameClass : public ClassClosure {
public:
    explicit X500DistinguishedNameClass(VTable* classVTable);
};

class X509CertificateClass : public ClassClosure {
public:
    explicit X509CertificateClass(VTable* classVTable);
};

}  // namespace Quenvar
