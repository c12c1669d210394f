// The compiled bodies of EncryptedLocalStore's script half. Names and data are checked
// before any native runs (the name first); a native's status other than success becomes
// a new error of the status's class with its fixed message and id 0, and a status the
// table does not know is the general error.

#include "ApiCallsPackage.vantor.data.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/data/EncryptedLocalStoreClass.h"
#include "api/data/EncryptedLocalStoreStatus.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace EncryptedLocalStore = vantor_data_EncryptedLocalStore::statics;

namespace {

struct StatusError {
    EncryptedLocalStoreStatus status;
    int classId;
    uint32_t message;  // a string of the block
};

// Status 4's error has no message.
constexpr StatusError kStatusErrors[] = {
    {EncryptedLocalStoreStatus::DatabaseAccessError, Toplevel::kIOErrorClass, strings::databaseAccessError},
    {EncryptedLocalStoreStatus::InternalError, Toplevel::kIOErrorClass, strings::internalError},
    {EncryptedLocalStoreStatus::OutOfMemoryError, Toplevel::kMemoryErrorClass, strings::outOfMemoryError},
    {EncryptedLocalStoreStatus::PublisherIdSignatureInvalid, Toplevel::kIllegalOperationErrorClass, 0},
    {EncryptedLocalStoreStatus::PassedInPublisherIdError, Toplevel::kErrorClass,
     strings::passedInPublisherIdError},
    {EncryptedLocalStoreStatus::DigestComputationError, Toplevel::kIllegalOperationErrorClass,
     strings::digestComputationError},
    {EncryptedLocalStoreStatus::DigestCheckError, Toplevel::kIllegalOperationErrorClass,
     strings::digestCheckError},
    {EncryptedLocalStoreStatus::NotSupportedError, Toplevel::kIOErrorClass, strings::notSupportedError},
    {EncryptedLocalStoreStatus::VersionMismatch, Toplevel::kIOErrorClass, strings::versionMismatchError},
};

}  // namespace

Atom vantor_data_EncryptedLocalStore_statics_setItem(EncryptedLocalStoreClass* self, String* p_name,
                                                     ScriptObject* p_data, bool p_bindToDigest,
                                                     MethodEnv* env) {
    EncryptedLocalStore::call_private_checkName(self, p_name);
    if (!p_data) env->toplevel()->throwArgumentError(ErrorId::NullPointer, "data");
    EncryptedLocalStore::call_private_processErrorCode(
        self, EncryptedLocalStore::call_private_setItemNative(self, p_name, p_data, p_bindToDigest));
    return kUndefinedAtom;
}

// A missing item and an item of no bytes both read as null.
ScriptObject* vantor_data_EncryptedLocalStore_statics_getItem(EncryptedLocalStoreClass* self, String* p_name,
                                                              MethodEnv* env) {
    EncryptedLocalStore::call_private_checkName(self, p_name);
    ByteArrayObject* bytes = ByteArrayObject::create(env->toplevel());
    EncryptedLocalStore::call_private_processErrorCode(
        self, EncryptedLocalStore::call_private_getItemNative(self, p_name, bytes));
    return bytes->get_length() != 0 ? bytes : nullptr;
}

Atom vantor_data_EncryptedLocalStore_statics_removeItem(EncryptedLocalStoreClass* self, String* p_name,
                                                        MethodEnv* /*env*/) {
    EncryptedLocalStore::call_private_checkName(self, p_name);
    EncryptedLocalStore::call_private_processErrorCode(
        self, EncryptedLocalStore::call_private_removeItemNative(self, p_name));
    return kUndefinedAtom;
}

Atom vantor_data_EncryptedLocalStore_statics_reset(EncryptedLocalStoreClass* self, MethodEnv* /*env*/) {
    EncryptedLocalStore::call_private_processErrorCode(self,
                                                       EncryptedLocalStore::call_private_resetNative(self));
    return kUndefinedAtom;
}

// Any other name passes: neither its length nor its characters are limited here.
Atom vantor_data_EncryptedLocalStore_statics_private_checkName(EncryptedLocalStoreClass* /*self*/,
                                                               String* p_name, MethodEnv* env) {
    if (!p_name) env->toplevel()->throwArgumentError(ErrorId::NullPointer, "name");
    if (p_name->length() == 0) env->toplevel()->throwArgumentError(ErrorId::EmptyStringParameter, "name");
    return kUndefinedAtom;
}

Atom vantor_data_EncryptedLocalStore_statics_private_processErrorCode(EncryptedLocalStoreClass* /*self*/,
                                                                      uint32_t p_code, MethodEnv* env) {
    if (p_code == uint32_t(EncryptedLocalStoreStatus::Success)) return kUndefinedAtom;
    for (const StatusError& error : kStatusErrors)
        if (p_code == uint32_t(error.status))
            bodies::throwWithMessage(env, error.classId, bodies::poolString(env, error.message));
    bodies::throwWithMessage(env, Toplevel::kErrorClass,
                             bodies::poolString(env, strings::generalInternalError));
}

}  // namespace abcblock::Api::code
