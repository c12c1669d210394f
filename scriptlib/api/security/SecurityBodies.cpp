// The compiled bodies of the signature validator on a platform that validates nothing:
// it keeps its four settings in its stub properties, verifies nothing and reports every
// status as unknown, no signer and no trust settings.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.security.h"
#include "ApiCode.h"
#include "api/events/EventDispatcherObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Validator = vantor_security_XMLSignatureValidator;

namespace {

Atom setting(EventDispatcherObject* self, const char* name, MethodEnv* env) {
    return vantor_security_XMLSignatureValidator_instance_private_getStubProperty(
        self, env->core()->internStringLatin1(name), env);
}

Atom keepSetting(EventDispatcherObject* self, const char* name, Atom value, MethodEnv* env) {
    return vantor_security_XMLSignatureValidator_instance_private_setStubProperty(
        self, env->core()->internStringLatin1(name), value, env);
}

// A kept setting read back as a String; null stays null.
String* settingText(EventDispatcherObject* self, const char* name, MethodEnv* env) {
    const Atom value = setting(self, name, env);
    return isNullOrUndefinedAtom(value) ? nullptr : env->core()->coerceToString(value);
}

String* unknown(MethodEnv* env) {
    return env->core()->internStringLatin1("unknown");
}

}  // namespace

Atom vantor_security_XMLSignatureValidator_iinit(EventDispatcherObject* self, MethodEnv* env) {
    Validator::instance::set_private_stubProperties(self, kNullObjectAtom);
    Validator::constructBase(self, nullptr, env);
    vantor_security_XMLSignatureValidator_instance_private_initStubProperties(self, env);
    keepSetting(self, "uriDereferencer", kNullObjectAtom, env);
    keepSetting(self, "useSystemTrustStore", kFalseAtom, env);
    keepSetting(self, "revocationCheckSetting", kNullObjectAtom, env);
    keepSetting(self, "referencesValidationSetting", kNullObjectAtom, env);
    return kUndefinedAtom;
}

bool vantor_security_XMLSignatureValidator_statics_get_isSupported(ClassClosure*, MethodEnv*) {
    return false;
}

Atom vantor_security_XMLSignatureValidator_instance_private_initStubProperties(EventDispatcherObject* self,
                                                                               MethodEnv* env) {
    Validator::instance::set_private_stubProperties(
        self, static_cast<ObjectClass*>(env->toplevel()->objectClass())->construct()->toAtom());
    return kUndefinedAtom;
}

Atom vantor_security_XMLSignatureValidator_instance_private_setStubProperty(EventDispatcherObject* self,
                                                                            String* p_name, Atom p_value,
                                                                            MethodEnv*) {
    atomObject(Validator::instance::get_private_stubProperties(self))
        ->setAtomProperty(p_name->toAtom(), p_value);
    return kUndefinedAtom;
}

Atom vantor_security_XMLSignatureValidator_instance_private_getStubProperty(EventDispatcherObject* self,
                                                                            String* p_name, MethodEnv*) {
    return atomObject(Validator::instance::get_private_stubProperties(self))
        ->getAtomProperty(p_name->toAtom());
}

// Only a dereferencer (or null) can have been kept: the setter's type checks it.
ScriptObject* vantor_security_XMLSignatureValidator_instance_get_uriDereferencer(EventDispatcherObject* self,
                                                                                 MethodEnv* env) {
    const Atom value = setting(self, "uriDereferencer", env);
    return isNullOrUndefinedAtom(value) ? nullptr : atomObject(value);
}

Atom vantor_security_XMLSignatureValidator_instance_set_uriDereferencer(EventDispatcherObject* self,
                                                                        ScriptObject* p_value,
                                                                        MethodEnv* env) {
    return keepSetting(self, "uriDereferencer", p_value ? p_value->toAtom() : kNullObjectAtom, env);
}

bool vantor_security_XMLSignatureValidator_instance_get_useSystemTrustStore(EventDispatcherObject* self,
                                                                            MethodEnv* env) {
    return env->core()->toBoolean(setting(self, "useSystemTrustStore", env));
}

Atom vantor_security_XMLSignatureValidator_instance_set_useSystemTrustStore(EventDispatcherObject* self,
                                                                            bool p_value, MethodEnv* env) {
    return keepSetting(self, "useSystemTrustStore", p_value ? kTrueAtom : kFalseAtom, env);
}

String* vantor_security_XMLSignatureValidator_instance_get_revocationCheckSetting(EventDispatcherObject* self,
                                                                                  MethodEnv* env) {
    return settingText(self, "revocationCheckSetting", env);
}

Atom vantor_security_XMLSignatureValidator_instance_set_revocationCheckSetting(EventDispatcherObject* self,
                                                                               String* p_value,
                                                                               MethodEnv* env) {
    return keepSetting(self, "revocationCheckSetting", p_value ? p_value->toAtom() : kNullObjectAtom, env);
}

String* vantor_security_XMLSignatureValidator_instance_get_referencesValidationSetting(
    EventDispatcherObject* self, MethodEnv* env) {
    return settingText(self, "referencesValidationSetting", env);
}

Atom vantor_security_XMLSignatureValidator_instance_set_referencesValidationSetting(
    EventDispatcherObject* self, String* p_value, MethodEnv* env) {
    return keepSetting(self, "referencesValidationSetting", p_value ? p_value->toAtom() : kNullObjectAtom,
                       env);
}

String* vantor_security_XMLSignatureValidator_instance_get_validityStatus(EventDispatcherObject*,
                                                                          MethodEnv* env) {
    return unknown(env);
}

String* vantor_security_XMLSignatureValidator_instance_get_identityStatus(EventDispatcherObject*,
                                                                          MethodEnv* env) {
    return unknown(env);
}

String* vantor_security_XMLSignatureValidator_instance_get_digestStatus(EventDispatcherObject*,
                                                                        MethodEnv* env) {
    return unknown(env);
}

String* vantor_security_XMLSignatureValidator_instance_get_referencesStatus(EventDispatcherObject*,
                                                                            MethodEnv* env) {
    return unknown(env);
}

String* vantor_security_XMLSignatureValidator_instance_get_signerCN(EventDispatcherObject*, MethodEnv*) {
    return nullptr;
}

String* vantor_security_XMLSignatureValidator_instance_get_signerDN(EventDispatcherObject*, MethodEnv*) {
    return nullptr;
}

ScriptObject* vantor_security_XMLSignatureValidator_instance_get_signerTrustSettings(EventDispatcherObject*,
                                                                                     MethodEnv*) {
    return nullptr;
}

ScriptObject* vantor_security_XMLSignatureValidator_instance_get_signerExtendedKeyUsages(
    EventDispatcherObject*, MethodEnv*) {
    return nullptr;
}

Atom vantor_security_XMLSignatureValidator_instance_verify(EventDispatcherObject*, ScriptObject*,
                                                           MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_security_XMLSignatureValidator_instance_addCertificate(EventDispatcherObject*, ScriptObject*,
                                                                   bool, MethodEnv*) {
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
