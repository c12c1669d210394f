// The compiled constructor of NetStream: the base makes the event dispatcher, then the
// native half makes the stream on its connection.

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

}  // namespace abcblock::Api::code
