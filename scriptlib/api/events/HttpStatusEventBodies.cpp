// The compiled bodies of the HTTP status event and of the dispatcher's method that builds
// one from a raw response-header block. The event keeps its status and redirection flag
// from its constructor and starts with an empty header list and no response URL; the
// dispatcher's method turns each "\r\n"-separated line with a colon into one
// URLRequestHeader of that list and dispatches the event, dropping any error on the way.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiConstants.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventDispatcherClass.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/api/events/ResponseHeaderSplit.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar::eventBodies {

namespace {

constexpr char kLineSeparator[] = "\r\n";
constexpr int32_t kLineSeparatorLength = 2;

bool isSpaceOrTab(char16_t unit) {
    return unit == ' ' || unit == '\t';
}

void addHeaderOfLine(Toplevel* toplevel, ArrayObject* headers, String* line) {
    const int32_t colon = line->indexOfCharCode(':', 0, line->length());
    if (colon < 0) return;
    const Atom name = stringToAtom(line->substring(0, colon));
    const Atom value = stringToAtom(withoutSpacesAndTabs(line->substring(colon + 1, line->length())));
    ScriptObject* header = constructBlockClass(
        toplevel, ClassBlock::Api, abcblock::Api::vantor_net_URLRequestHeader::classIndex, {name, value});
    const Atom headerAtom = header->toAtom();
    headers->push(&headerAtom, 1);
}

}  // namespace

String* withoutSpacesAndTabs(String* value) {
    int32_t start = 0;
    int32_t end = value->length();
    while (start < end && isSpaceOrTab(value->charAt(start))) ++start;
    while (end > start && isSpaceOrTab(value->charAt(end - 1))) --end;
    return value->substring(start, end);
}

// Each piece of `block` between "\r\n" separators, as splitting it on them gives: the
// empty block and a block ending in a separator give an empty last piece.
void addHeadersOfBlock(Toplevel* toplevel, ArrayObject* headers, String* block) {
    int32_t start = 0;
    for (;;) {
        const int32_t separator =
            block->indexOfLatin1(kLineSeparator, kLineSeparatorLength, start, block->length());
        const int32_t end = separator < 0 ? block->length() : separator;
        addHeaderOfLine(toplevel, headers, block->substring(start, end));
        if (separator < 0) return;
        start = separator + kLineSeparatorLength;
    }
}

}  // namespace Quenvar::eventBodies

namespace abcblock::Api::code {

using namespace ::Quenvar;
using eventBodies::addHeadersOfBlock;
using eventBodies::withoutSpacesAndTabs;

namespace HTTPStatusEvent = vantor_events_HTTPStatusEvent;
namespace EventDispatcher = vantor_events_EventDispatcher;

// ----- EventDispatcher

::Quenvar::String* vantor_events_EventDispatcher_statics_trimHeaderValue(EventDispatcherClass* /*self*/,
                                                                         ::Quenvar::String* p_value,
                                                                         MethodEnv* env) {
    if (!p_value) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    return withoutSpacesAndTabs(p_value);
}

// The event's type is HTTPStatusEvent.HTTP_RESPONSE_STATUS. Whatever raises on the way (a
// class that cannot be made, an overriding dispatchEvent) ends the method and is reported
// as an uncaught error of this dispatcher, as a listener's error is; what raises before the
// dispatch leaves the event undispatched.
Atom vantor_events_EventDispatcher_instance_dispatchHttpStatusEvent(EventDispatcherObject* self,
                                                                    uint32_t p_status, bool p_redirected,
                                                                    ::Quenvar::String* p_responseLocation,
                                                                    ::Quenvar::String* p_headers,
                                                                    MethodEnv* env) {
    Toplevel* toplevel = env->toplevel();
    ExceptionFrame frame(env->core());
    try {
        ScriptObject* eventClass = blockClass(toplevel, ClassBlock::Api, HTTPStatusEvent::classIndex);
        const Atom type = stringToAtom(HTTPStatusEvent::statics::get_HTTP_RESPONSE_STATUS(eventClass));
        auto* event = static_cast<EventObject*>(constructBlockClass(
            toplevel, ClassBlock::Api, HTTPStatusEvent::classIndex,
            {type, kFalseAtom, kFalseAtom, uintToAtom(p_status), boolToAtom(p_redirected)}));
        HTTPStatusEvent::instance::call_set_responseURL(event, p_responseLocation);
        // A null block ends the method as its split's TypeError would, with nothing dispatched.
        if (!p_headers) return kUndefinedAtom;
        auto* headers = static_cast<ArrayObject*>(HTTPStatusEvent::instance::call_get_responseHeaders(event));
        addHeadersOfBlock(toplevel, headers, p_headers);
        EventDispatcher::instance::call_dispatchEvent(self, event);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        env->core()->reportUncaughtErrorForObject(self, env->core()->currentException);
    }
    return kUndefinedAtom;
}

// ----- HTTPStatusEvent

Atom vantor_events_HTTPStatusEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                         bool p_cancelable, int32_t p_status, bool p_redirected,
                                         MethodEnv* env) {
    HTTPStatusEvent::instance::storeSlotDefaults(self, env);
    HTTPStatusEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    HTTPStatusEvent::instance::set_private_m_status(self, p_status);
    HTTPStatusEvent::instance::set_private_m_redirected(self, p_redirected);
    HTTPStatusEvent::instance::set_private_m_responseHeaders(self,
                                                             ArrayClass::of(env->toplevel())->newArray());
    return kUndefinedAtom;
}

// The copy shares the original's header Array.
EventObject* vantor_events_HTTPStatusEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = HTTPStatusEvent::instance;
    EventObject* copy = eventBodies::cloneEvent(
        env, HTTPStatusEvent::classIndex, self,
        {intToAtom(Instance::call_get_status(self)), boolToAtom(Instance::call_get_redirected(self))});
    Instance::call_set_responseURL(copy, Instance::call_get_responseURL(self));
    Instance::call_set_responseHeaders(copy, Instance::call_get_responseHeaders(self));
    return copy;
}

::Quenvar::String* vantor_events_HTTPStatusEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::HTTPStatusEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::status,
         strings::redirected, strings::responseURL});
}

int32_t vantor_events_HTTPStatusEvent_instance_get_status(EventObject* self, MethodEnv* /*env*/) {
    return HTTPStatusEvent::instance::get_private_m_status(self);
}

::Quenvar::String* vantor_events_HTTPStatusEvent_instance_get_responseURL(EventObject* self,
                                                                          MethodEnv* /*env*/) {
    return HTTPStatusEvent::instance::get_private_m_responseUrl(self);
}

Atom vantor_events_HTTPStatusEvent_instance_set_responseURL(EventObject* self, ::Quenvar::String* p_value,
                                                            MethodEnv* /*env*/) {
    HTTPStatusEvent::instance::set_private_m_responseUrl(self, p_value);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_HTTPStatusEvent_instance_get_responseHeaders(EventObject* self,
                                                                         MethodEnv* /*env*/) {
    return HTTPStatusEvent::instance::get_private_m_responseHeaders(self);
}

Atom vantor_events_HTTPStatusEvent_instance_set_responseHeaders(EventObject* self, ScriptObject* p_value,
                                                                MethodEnv* /*env*/) {
    HTTPStatusEvent::instance::set_private_m_responseHeaders(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_HTTPStatusEvent_instance_get_redirected(EventObject* self, MethodEnv* /*env*/) {
    return HTTPStatusEvent::instance::get_private_m_redirected(self);
}

Atom vantor_events_HTTPStatusEvent_instance_set_redirected(EventObject* self, bool p_value,
                                                           MethodEnv* /*env*/) {
    HTTPStatusEvent::instance::set_private_m_redirected(self, p_value);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
