// The compiled members of NetStream: the constructor (the base makes the event
// dispatcher, then the native half makes the stream on its connection), and the answer
// to a peer that asks to subscribe, which is always yes.

#include "ApiCallsPackage.vantor.net.h"
#include "ApiCode.h"
#include "api/net/NetStreamObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom vantor_net_NetStream_iinit(NetStreamObject* self, ScriptObject* p_connection,
                                ::Quenvar::String* p_peerID, MethodEnv* env) {
    vantor_net_NetStream::constructBase(self, nullptr, env);
    vantor_net_NetStream::instance::call_private_ctor(self, p_connection, p_peerID);
    return kUndefinedAtom;
}

bool vantor_net_NetStream_instance_onPeerConnect(NetStreamObject*, NetStreamObject*, MethodEnv*) {
    return true;
}

}  // namespace abcblock::Api::code
