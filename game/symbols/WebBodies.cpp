// The body of Zureruza.Web.getURL: it wraps the address in a URLRequest, traces
// "gettingURL" and the address, and has the player open it; an Error raised by the
// navigation is traced with its message and goes no further. Any other thrown value,
// and a failure before the navigation, reach the caller.

#include "ApiCallsPackage.vantor.net.h"
#include "Zureruza_WebCalls.h"
#include "Zureruza_WebCode.h"
#include "api/ApiClassLookup.h"
#include "api/net/URLRequestObject.h"
#include "api/net/VantorNetScript.h"
#include "api/utils/VantorUtilScript.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Zureruza_Web::code {

using namespace ::Quenvar;

namespace {

void traceLine(MethodEnv* env, uint32_t text, Atom value) {
    const Atom line[] = {stringToAtom(bodies::poolString(env, text)), value};
    VantorUtilScript::trace(atomObject(env->scope()->getScope(0)), line, 2);
}

bool isError(Toplevel* toplevel, Atom value) {
    auto* errorClass = static_cast<ClassClosure*>(toplevel->builtinClass(Toplevel::kErrorClass));
    return errorClass && toplevel->core()->istype(value, errorClass->ivtable()->traits());
}

}  // namespace

Atom Zureruza_Web_statics_getURL(ClassClosure*, ::Quenvar::String* p_url, ::Quenvar::String* p_window,
                                 MethodEnv* env) {
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = env->core();
    const Atom url = p_url ? stringToAtom(p_url) : kNullObjectAtom;
    auto* request = static_cast<URLRequestObject*>(constructBlockClass(
        toplevel, ClassBlock::Api, abcblock::Api::vantor_net_URLRequest::classIndex, {url}));
    traceLine(env, strings::gettingURL, url);
    ExceptionFrame frame(core);
    try {
        VantorNetScript::navigateToURL(atomObject(env->scope()->getScope(0)), request, p_window);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        Exception* exception = core->currentException;
        if (!isError(toplevel, exception->atom)) core->throwException(exception);
        const Atom message = toplevel->getPublicProperty(
            exception->atom, core->internString(bodies::poolString(env, strings::message)));
        traceLine(env, strings::cannotOpen, message);
    }
    return kUndefinedAtom;
}

}  // namespace abcblock::Zureruza_Web::code
