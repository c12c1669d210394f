// Signatures and certificates where nothing is validated: a validator keeps its four
// settings as given, verifies nothing and reports every status as unknown; a certificate
// made by script and its names answer their empty values; the enumerations hold their
// texts.

#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

class SignatureClassesTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    Atom security(const char* name) { return definition(name, "vantor.security"); }
};

TEST_F(SignatureClassesTest, AValidatorKeepsItsSettingsAndVerifiesNothing) {
    const Atom validator = keep(construct(security("XMLSignatureValidator")));
    EXPECT_EQ(get(validator, "useSystemTrustStore"), kFalseAtom);
    for (const char* name : {"revocationCheckSetting", "referencesValidationSetting", "uriDereferencer"})
        EXPECT_TRUE(isNullAtom(get(validator, name))) << name;

    set(validator, "revocationCheckSetting", text("alwaysRequired"));
    EXPECT_EQ(textOf(get(validator, "revocationCheckSetting")), "alwaysRequired");
    set(validator, "referencesValidationSetting", text("not one of the settings"));
    EXPECT_EQ(textOf(get(validator, "referencesValidationSetting")), "not one of the settings")
        << "no value is compared with the enumerations";
    set(validator, "useSystemTrustStore", kTrueAtom);
    EXPECT_EQ(get(validator, "useSystemTrustStore"), kTrueAtom);

    const Atom document = keep(construct(definition("XML"), {text("<Signature/>")}));
    EXPECT_EQ(call(validator, "verify", {document}), kUndefinedAtom);
    EXPECT_EQ(call(validator, "addCertificate",
                   {keep(construct(definition("ByteArray", "vantor.utils"))), kTrueAtom}),
              kUndefinedAtom);
    for (const char* name : {"validityStatus", "identityStatus", "digestStatus", "referencesStatus"})
        EXPECT_EQ(textOf(get(validator, name)), "unknown") << name;
    for (const char* name : {"signerCN", "signerDN", "signerTrustSettings", "signerExtendedKeyUsages"})
        EXPECT_TRUE(isNullAtom(get(validator, name))) << name;
    EXPECT_EQ(get(security("XMLSignatureValidator"), "isSupported"), kFalseAtom);
}

TEST_F(SignatureClassesTest, AScriptMadeCertificateAndItsNamesAnswerEmpty) {
    const Atom certificate = keep(construct(security("X509Certificate")));
    EXPECT_EQ(core->toNumber(get(certificate, "version")), 0);
    for (const char* name : {"serialNumber", "signatureAlgorithmOID", "signatureAlgorithmParams", "issuer",
                             "validNotBefore", "validNotAfter", "subject", "subjectPublicKeyAlgorithmOID",
                             "subjectPublicKey", "issuerUniqueID", "subjectUniqueID", "encoded"})
        EXPECT_TRUE(isNullAtom(get(certificate, name))) << name;
    const Atom name = keep(construct(security("X500DistinguishedName")));
    for (const char* field : {"commonName", "organizationName", "organizationalUnitName", "localityName",
                              "stateOrProvinceName", "countryName"})
        EXPECT_TRUE(isNullAtom(get(name, field))) << field;
    EXPECT_TRUE(isNullAtom(call(name, "toString")));
}

TEST_F(SignatureClassesTest, TheEnumerationsHoldTheirTexts) {
    struct Case {
        const char* cls;
        const char* name;
        const char* value;
    } cases[] = {
        {"CertificateStatus", "TRUSTED", "trusted"},
        {"CertificateStatus", "NOT_YET_VALID", "notYetValid"},
        {"CertificateStatus", "PRINCIPAL_MISMATCH", "principalMismatch"},
        {"CertificateStatus", "INVALID_CHAIN", "invalidChain"},
        {"ReferencesValidationSetting", "VALID_OR_UNKNOWN_IDENTITY", "validOrUnknownIdentity"},
        {"RevocationCheckSettings", "REQUIRED_IF_AVAILABLE", "requiredIfInfoAvailable"},
        {"RevocationCheckSettings", "ALWAYS_REQUIRED", "alwaysRequired"},
        {"SignerTrustSettings", "PLAYLIST_SIGNING", "playlistSigning"},
        {"SignatureStatus", "UNKNOWN", "unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(get(security(c.cls), c.name)), c.value) << c.cls << "." << c.name;
}

}  // namespace
}  // namespace Quenvar
