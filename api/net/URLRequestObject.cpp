#include "api/net/URLRequestObject.h"

#include "avm1/actions/ActionList.h"
#include "player/PlayerErrorId.h"
#include "player/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

namespace Quenvar {

using coreplayer::SecurityContext;
using coreplayer::PlayerErrorId::ApplicationFeatureOnly;
using coreplayer::PlayerErrorId::InvalidEnumeration;
using coreplayer::PlayerErrorId::NullParameter;

URLRequestObject::URLRequestObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

bool URLRequestObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_url);
    gc->traceAtom(m_data.get());
    gc->traceObjectPointer(m_method);
    gc->traceObjectPointer(m_contentType);
    gc->traceObjectPointer(m_requestHeaders);
    gc->traceObjectPointer(m_digest);
    gc->traceObjectPointer(m_userAgent);
    return ScriptObject::gcTrace(gc, cursor);
}

void URLRequestObject::set_data(Atom value) {
    AvmCore::atomWriteBarrier(core()->gc, this, reinterpret_cast<Atom*>(&m_data), value);
}

String* URLRequestObject::get_method() {
    return m_method ? m_method.get() : core()->internStringLatin1("GET");
}

bool URLRequestObject::acceptedForCaller(const String* method, int32_t sandboxType) {
    if (sandboxType == SecurityContext::kApplication) return true;
    return method->equalsLatin1("GET") || method->equalsLatin1("get") || method->equalsLatin1("POST") ||
           method->equalsLatin1("post");
}

bool URLRequestObject::callerIsApplicationContent() {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    const SecurityContext* caller = playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    return !caller || caller->sandboxType == SecurityContext::kApplication;
}

void URLRequestObject::setMethod(String* method) {
    if (!method) toplevel()->throwTypeErrorWithName(NullParameter, "method");
    const int32_t sandbox =
        callerIsApplicationContent() ? SecurityContext::kApplication : SecurityContext::kRemote;
    if (!acceptedForCaller(method, sandbox)) toplevel()->throwArgumentError(InvalidEnumeration, "method");
    m_method = method;
}

void URLRequestObject::set_userAgent(String* value) {
    if (!callerIsApplicationContent()) {
        auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
        if (playerToplevel) playerToplevel->throwSecurityError(ApplicationFeatureOnly);
    }
    m_userAgent = value;
}

}  // namespace Quenvar
