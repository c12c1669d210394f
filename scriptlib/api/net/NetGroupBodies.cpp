// The compiled members of NetGroup: each operation passes its selector, read from the
// class's constants, and its arguments to the native `invoke` and converts the answer;
// only the object ranges are checked here.

#include <initializer_list>

#include "ApiCallsPackage.vantor.net.h"
#include "ApiCode.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetGroupObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace {

namespace NetGroupTraits = vantor_net_NetGroup;
using Selector = uint32_t (*)(ScriptObject*);

Atom invokeWith(NetGroupObject* self, MethodEnv* env, Selector selector,
                std::initializer_list<Atom> arguments) {
    const uint32_t number = selector(apiClass(env->toplevel(), NetGroupTraits::classIndex));
    return NetGroupTraits::instance::call_private_invoke(self, number, arguments.begin(),
                                                         uint32_t(arguments.size()));
}

String* asString(MethodEnv* env, Atom value) {
    return isNullOrUndefinedAtom(value) ? nullptr : env->core()->coerceToString(value);
}

// 0 to 2^53 each; NaN passes, as no comparison holds for it.
void checkObjectRange(MethodEnv* env, double start, double end) {
    constexpr double kLargest = 9007199254740992.0;
    if (start < 0 || end < 0 || start > kLargest || end > kLargest)
        env->toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
}

Atom updateBlocks(NetGroupObject* self, MethodEnv* env, Selector selector, bool add, double start,
                  double end) {
    checkObjectRange(env, start, end);
    AvmCore* core = env->core();
    invokeWith(self, env, selector,
               {add ? kTrueAtom : kFalseAtom, core->doubleToAtom(start), core->doubleToAtom(end)});
    return kUndefinedAtom;
}

Atom textAtom(String* text) {
    return text ? text->toAtom() : kNullObjectAtom;
}

}  // namespace

Atom vantor_net_NetGroup_iinit(NetGroupObject* self, ScriptObject* p_connection,
                               ::Quenvar::String* p_groupspec, MethodEnv* env) {
    NetGroupTraits::constructBase(self, nullptr, env);
    NetGroupTraits::instance::call_private_ctor(self, p_connection, p_groupspec);
    return kUndefinedAtom;
}

Atom vantor_net_NetGroup_instance_private_onStatus(NetGroupObject* self, Atom p_info, MethodEnv*) {
    self->dispatchStatusInfo(isUndefinedAtom(p_info) ? kNullObjectAtom : p_info);
    return kUndefinedAtom;
}

Atom vantor_net_NetGroup_instance_close(NetGroupObject* self, MethodEnv* env) {
    invokeWith(self, env, NetGroupTraits::statics::get_private_kClose, {});
    return kUndefinedAtom;
}

::Quenvar::String* vantor_net_NetGroup_instance_get_replicationStrategy(NetGroupObject* self,
                                                                        MethodEnv* env) {
    return asString(env,
                    invokeWith(self, env, NetGroupTraits::statics::get_private_kGetReplicationStrategy, {}));
}

Atom vantor_net_NetGroup_instance_set_replicationStrategy(NetGroupObject* self, ::Quenvar::String* p_s,
                                                          MethodEnv* env) {
    invokeWith(self, env, NetGroupTraits::statics::get_private_kSetReplicationStrategy, {textAtom(p_s)});
    return kUndefinedAtom;
}

Atom vantor_net_NetGroup_instance_addHaveObjects(NetGroupObject* self, double p_startIndex, double p_endIndex,
                                                 MethodEnv* env) {
    return updateBlocks(self, env, NetGroupTraits::statics::get_private_kUpdateHaveBlocks, true, p_startIndex,
                        p_endIndex);
}

Atom vantor_net_NetGroup_instance_removeHaveObjects(NetGroupObject* self, double p_startIndex,
                                                    double p_endIndex, MethodEnv* env) {
    return updateBlocks(self, env, NetGroupTraits::statics::get_private_kUpdateHaveBlocks, false,
                        p_startIndex, p_endIndex);
}

Atom vantor_net_NetGroup_instance_addWantObjects(NetGroupObject* self, double p_startIndex, double p_endIndex,
                                                 MethodEnv* env) {
    return updateBlocks(self, env, NetGroupTraits::statics::get_private_kUpdateWantBlocks, true, p_startIndex,
                        p_endIndex);
}

Atom vantor_net_NetGroup_instance_removeWantObjects(NetGroupObject* self, double p_startIndex,
                                                    double p_endIndex, MethodEnv* env) {
    return updateBlocks(self, env, NetGroupTraits::statics::get_private_kUpdateWantBlocks, false,
                        p_startIndex, p_endIndex);
}

Atom vantor_net_NetGroup_instance_writeRequestedObject(NetGroupObject* self, int32_t p_requestID,
                                                       Atom p_object, MethodEnv* env) {
    invokeWith(self, env, NetGroupTraits::statics::get_private_kWriteRequestedBlock,
               {intToAtom(p_requestID), p_object});
    return kUndefinedAtom;
}

Atom vantor_net_NetGroup_instance_denyRequestedObject(NetGroupObject* self, int32_t p_requestID,
                                                      MethodEnv* env) {
    invokeWith(self, env, NetGroupTraits::statics::get_private_kDenyRequestedBlock, {intToAtom(p_requestID)});
    return kUndefinedAtom;
}

double vantor_net_NetGroup_instance_get_estimatedMemberCount(NetGroupObject* self, MethodEnv* env) {
    return env->core()->toNumber(
        invokeWith(self, env, NetGroupTraits::statics::get_private_kGetEstimatedMemberCount, {}));
}

double vantor_net_NetGroup_instance_get_neighborCount(NetGroupObject* self, MethodEnv* env) {
    return env->core()->toNumber(
        invokeWith(self, env, NetGroupTraits::statics::get_private_kGetNeighborCount, {}));
}

::Quenvar::String* vantor_net_NetGroup_instance_get_receiveMode(NetGroupObject* self, MethodEnv* env) {
    return asString(env, invokeWith(self, env, NetGroupTraits::statics::get_private_kGetReceiveMode, {}));
}

Atom vantor_net_NetGroup_instance_set_receiveMode(NetGroupObject* self, ::Quenvar::String* p_mode,
                                                  MethodEnv* env) {
    return invokeWith(self, env, NetGroupTraits::statics::get_private_kSetReceiveMode, {textAtom(p_mode)});
}

::Quenvar::String* vantor_net_NetGroup_instance_post(NetGroupObject* self, Atom p_message, MethodEnv* env) {
    return asString(env, invokeWith(self, env, NetGroupTraits::statics::get_private_kPost, {p_message}));
}

::Quenvar::String* vantor_net_NetGroup_instance_sendToNearest(NetGroupObject* self, Atom p_message,
                                                              ::Quenvar::String* p_groupAddress,
                                                              MethodEnv* env) {
    return asString(env, invokeWith(self, env, NetGroupTraits::statics::get_private_kSendToNearest,
                                    {p_message, textAtom(p_groupAddress), kNullObjectAtom, kNullObjectAtom}));
}

::Quenvar::String* vantor_net_NetGroup_instance_sendToNeighbor(NetGroupObject* self, Atom p_message,
                                                               ::Quenvar::String* p_sendMode,
                                                               MethodEnv* env) {
    return asString(env, invokeWith(self, env, NetGroupTraits::statics::get_private_kSendToNeighbor,
                                    {p_message, textAtom(p_sendMode)}));
}

::Quenvar::String* vantor_net_NetGroup_instance_sendToAllNeighbors(NetGroupObject* self, Atom p_message,
                                                                   MethodEnv* env) {
    return asString(env, invokeWith(self, env, NetGroupTraits::statics::get_private_kSendToNeighbor,
                                    {p_message, env->core()->internStringLatin1("allNeighbors")->toAtom()}));
}

bool vantor_net_NetGroup_instance_addNeighbor(NetGroupObject* self, ::Quenvar::String* p_peerID,
                                              MethodEnv* env) {
    return env->core()->toBoolean(
        invokeWith(self, env, NetGroupTraits::statics::get_private_kAddNeighbor, {textAtom(p_peerID)}));
}

bool vantor_net_NetGroup_instance_addMemberHint(NetGroupObject* self, ::Quenvar::String* p_peerID,
                                                MethodEnv* env) {
    return env->core()->toBoolean(
        invokeWith(self, env, NetGroupTraits::statics::get_private_kAddMemberHint, {textAtom(p_peerID)}));
}

}  // namespace abcblock::Api::code
