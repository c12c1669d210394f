// The compiled bodies of the built classes of vantor.net. A request header stores its
// name and value as given. A request checks its method against the token pattern before
// the native setter applies the sandbox rule, and moves a "User-Agent" header of its
// header list into its user agent when the running content may set one. URL variables
// decode form-encoded text piece by piece: a piece without "=" is Error 2101, and the
// variables of the pieces before it stay set; a repeated name collects its values in an
// Array in order of appearance. The request defaults answer and change only for
// application content; a new request copies them as its own options.

#include "ApiCallsPackage.vantor.net.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/URLRequestDefaultsClass.h"
#include "api/net/URLRequestObject.h"
#include "api/utils/VantorUtilScript.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace URLRequest = vantor_net_URLRequest;
namespace URLRequestHeader = vantor_net_URLRequestHeader;
namespace Defaults = vantor_net_URLRequestDefaults::statics;
namespace URLVariables = vantor_net_URLVariables;

namespace {

// The characters of a method token: "!", "#" to "&", "*", "+", "-", ".", the digits,
// "A" to "Z" and "^" to "z".
bool isMethodTokenCharacter(char16_t c) {
    return c == 0x21 || (c >= 0x23 && c <= 0x26) || c == 0x2A || c == 0x2B || c == 0x2D || c == 0x2E ||
           (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5A) || (c >= 0x5E && c <= 0x7A);
}

// The pattern tests the value's text, so null is tested as "null".
bool isMethodToken(String* text) {
    if (text->length() == 0) return false;
    for (int32_t i = 0; i < text->length(); ++i)
        if (!isMethodTokenCharacter(text->charAt(i))) return false;
    return true;
}

// Whether the header list keeps `item`: a User-Agent header is moved into the request's
// user agent instead; when that move fails (a header without a name, content that may
// not set a user agent) the header stays.
bool keepsHeader(URLRequestObject* self, Atom item, MethodEnv* env) {
    ExceptionFrame frame(env->core());
    try {
        ScriptObject* header =
            isObjectAtom(item) && !isNullOrUndefinedAtom(item) ? atomObject(item) : nullptr;
        if (!header || !isApiInstance(env->toplevel(), header, URLRequestHeader::classIndex)) return true;
        String* name = URLRequestHeader::instance::get_name(header);
        if (!name) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
        if (!name->toLowerCase()->equalsLatin1("user-agent")) return true;
        self->set_userAgent(URLRequestHeader::instance::get_value(header));
        return false;
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return true;
    }
}

// Every "+" is a space; then the multi-byte escapes are decoded.
String* unescapeVariableText(ScriptObject* self, String* text) {
    AvmCore* core = self->core();
    String* plus = core->newStringLatin1("+");
    String* space = core->newStringLatin1(" ");
    String* spaced = core->emptyString;
    int32_t from = 0;
    for (int32_t at = text->indexOf(plus); at >= 0; from = at + 1, at = text->indexOf(plus, from))
        spaced = spaced->append(text->substring(from, at))->append(space);
    spaced = spaced->append(text->substring(from, text->length()));
    return VantorUtilScript::unescapeMultiByte(self, spaced);
}

// One decoded variable: a first value is stored, a repeated name collects its values.
void addVariable(ScriptObject* self, String* name, String* value) {
    AvmCore* core = self->core();
    const Atom key = stringToAtom(core->internString(name));
    const Atom current = self->getAtomProperty(key);
    if (isNullOrUndefinedAtom(current)) {
        self->setAtomProperty(key, stringToAtom(value));
        return;
    }
    auto* values = isObjectAtom(current) ? dynamic_cast<ArrayObject*>(atomObject(current)) : nullptr;
    if (!values) {
        values = ArrayClass::of(self->toplevel())->newArrayFromValues(&current, 1);
        self->setAtomProperty(key, values->toAtom());
    }
    const Atom added = stringToAtom(value);
    values->push(&added, 1);
}

String* appendVariable(ScriptObject* self, String* text, bool& first, String* encodedName, Atom value) {
    AvmCore* core = self->core();
    if (!first) text = text->append(core->newStringLatin1("&"));
    first = false;
    String* encodedValue = VantorUtilScript::escapeMultiByte(self, core->convertToString(value));
    return text->append(encodedName)->append(core->newStringLatin1("="))->append(encodedValue);
}

}  // namespace

// ----- URLRequestHeader

Atom vantor_net_URLRequestHeader_iinit(ScriptObject* self, ::Quenvar::String* p_name,
                                       ::Quenvar::String* p_value, MethodEnv* env) {
    URLRequestHeader::instance::storeSlotDefaults(self, env);
    URLRequestHeader::constructBase(self, env);
    URLRequestHeader::instance::set_name(self, p_name);
    URLRequestHeader::instance::set_value(self, p_value);
    return kUndefinedAtom;
}

// ----- URLRequest

Atom vantor_net_URLRequest_iinit(URLRequestObject* self, ::Quenvar::String* p_url, MethodEnv* env) {
    URLRequest::constructBase(self, env);
    if (auto* defaults = static_cast<URLRequestDefaultsClass*>(
            apiClass(env->toplevel(), vantor_net_URLRequestDefaults::classIndex)))
        defaults->copyDefaultsInto(self);
    if (p_url) self->set_url(p_url);
    vantor_net_URLRequest_instance_set_requestHeaders(self, ArrayClass::of(env->toplevel())->newArray(0),
                                                      env);
    return kUndefinedAtom;
}

Atom vantor_net_URLRequest_instance_set_method(URLRequestObject* self, ::Quenvar::String* p_value,
                                               MethodEnv* env) {
    if (!isMethodToken(p_value ? p_value : env->core()->nullString))
        env->toplevel()->throwArgumentError(ErrorId::InvalidParam);
    self->setMethod(p_value);
    return kUndefinedAtom;
}

Atom vantor_net_URLRequest_instance_set_requestHeaders(URLRequestObject* self, ScriptObject* p_value,
                                                       MethodEnv* env) {
    auto* headers = dynamic_cast<ArrayObject*>(p_value);
    if (!headers) {
        self->setRequestHeaders(nullptr);
        return kUndefinedAtom;
    }
    ArrayObject* kept = ArrayClass::of(env->toplevel())->newArray(0);
    for (uint32_t i = 0; i < headers->getLength(); ++i) {
        const Atom item = headers->getUintProperty(i);
        if (keepsHeader(self, item, env)) kept->push(&item, 1);
    }
    self->setRequestHeaders(kept);
    return kUndefinedAtom;
}

Atom vantor_net_URLRequest_instance_set_idleTimeout(URLRequestObject* self, double p_value, MethodEnv* env) {
    if (p_value < 0) env->toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    self->_SetIdleTimeout(p_value);
    return kUndefinedAtom;
}

// NaN is not below 0, so it is stored.
Atom vantor_net_NetConnection_instance_set_httpIdleTimeout(NetConnectionObject* self, double p_value,
                                                           MethodEnv* env) {
    if (p_value < 0) env->toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    self->_SetHTTPIdleTimeout(p_value);
    return kUndefinedAtom;
}

bool vantor_net_URLRequest_instance_private_filterRequestHeaders(URLRequestObject* self, Atom p_item,
                                                                 int32_t /*p_index*/,
                                                                 ScriptObject* /*p_array*/, MethodEnv* env) {
    return keepsHeader(self, p_item, env);
}

bool vantor_net_URLRequest_instance_private_shouldFilterHTTPHeader(URLRequestObject* /*self*/,
                                                                   ::Quenvar::String* /*p_header*/,
                                                                   MethodEnv* /*env*/) {
    return false;
}

// ----- URLRequestDefaults

namespace {

void refuseOutsideTheApplication(MethodEnv* env) {
    if (URLRequestDefaultsClass::callerIsApplicationContent(env->toplevel())) return;
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(env->toplevel());
    if (playerToplevel) playerToplevel->throwSecurityError(coreplayer::PlayerErrorId::ApplicationFeatureOnly);
    env->toplevel()->throwError(coreplayer::PlayerErrorId::ApplicationFeatureOnly);
}

}  // namespace

Atom vantor_net_URLRequestDefaults_cinit(URLRequestDefaultsClass* self, MethodEnv* env) {
    Defaults::storeSlotDefaults(self, env);
    Defaults::set_private_followRedirects_(self, true);
    Defaults::set_private_manageCookies_(self, true);
    Defaults::set_private_authenticate_(self, true);
    Defaults::set_private_useCache_(self, true);
    Defaults::set_private_cacheResponse_(self, true);
    Defaults::set_private_idleTimeout_(self, 0);
    Defaults::set_private_userAgent_(self, nullptr);
    Defaults::set_private_defaultUserAgent_(self, Defaults::call_private_initUA(self));
    return kUndefinedAtom;
}

#define URL_REQUEST_DEFAULTS_SWITCH(name)                                                                  \
    bool vantor_net_URLRequestDefaults_statics_get_##name(URLRequestDefaultsClass* self, MethodEnv* env) { \
        refuseOutsideTheApplication(env);                                                                  \
        return Defaults::get_private_##name##_(self);                                                      \
    }                                                                                                      \
    Atom vantor_net_URLRequestDefaults_statics_set_##name(URLRequestDefaultsClass* self, bool p_value,     \
                                                          MethodEnv* env) {                                \
        refuseOutsideTheApplication(env);                                                                  \
        Defaults::set_private_##name##_(self, p_value);                                                    \
        return kUndefinedAtom;                                                                             \
    }
URL_REQUEST_DEFAULTS_SWITCH(followRedirects)
URL_REQUEST_DEFAULTS_SWITCH(manageCookies)
URL_REQUEST_DEFAULTS_SWITCH(authenticate)
URL_REQUEST_DEFAULTS_SWITCH(useCache)
URL_REQUEST_DEFAULTS_SWITCH(cacheResponse)
#undef URL_REQUEST_DEFAULTS_SWITCH

double vantor_net_URLRequestDefaults_statics_get_idleTimeout(URLRequestDefaultsClass* self, MethodEnv* env) {
    refuseOutsideTheApplication(env);
    return Defaults::get_private_idleTimeout_(self);
}

Atom vantor_net_URLRequestDefaults_statics_set_idleTimeout(URLRequestDefaultsClass* self, double p_value,
                                                           MethodEnv* env) {
    refuseOutsideTheApplication(env);
    if (p_value < 0) env->toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    Defaults::set_private_idleTimeout_(self, p_value);
    return kUndefinedAtom;
}

// An empty user agent answers the platform's, as no user agent does.
::Quenvar::String* vantor_net_URLRequestDefaults_statics_get_userAgent(URLRequestDefaultsClass* self,
                                                                       MethodEnv* env) {
    refuseOutsideTheApplication(env);
    String* agent = Defaults::get_private_userAgent_(self);
    return agent && agent->length() > 0 ? agent : Defaults::get_private_defaultUserAgent_(self);
}

Atom vantor_net_URLRequestDefaults_statics_set_userAgent(URLRequestDefaultsClass* self,
                                                         ::Quenvar::String* p_value, MethodEnv* env) {
    refuseOutsideTheApplication(env);
    Defaults::set_private_userAgent_(self, p_value);
    return kUndefinedAtom;
}

// A host's entry is replaced as a whole, in the player's own table.
Atom vantor_net_URLRequestDefaults_statics_setLoginCredentialsForHost(URLRequestDefaultsClass* self,
                                                                      ::Quenvar::String* p_hostname,
                                                                      ::Quenvar::String* p_user,
                                                                      ::Quenvar::String* p_password,
                                                                      MethodEnv* env) {
    refuseOutsideTheApplication(env);
    self->setLoginCredentials(p_hostname, p_user, p_password);
    return kUndefinedAtom;
}

// ----- URLVariables

Atom vantor_net_URLVariables_iinit(ScriptObject* self, ::Quenvar::String* p_source, MethodEnv* env) {
    URLVariables::constructBase(self, env);
    if (p_source) vantor_net_URLVariables_instance_decode(self, p_source, env);
    return kUndefinedAtom;
}

Atom vantor_net_URLVariables_instance_decode(ScriptObject* self, ::Quenvar::String* p_source,
                                             MethodEnv* env) {
    if (!p_source) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    AvmCore* core = env->core();
    String* ampersand = core->newStringLatin1("&");
    String* equals = core->newStringLatin1("=");
    int32_t start = 0;
    for (;;) {
        const int32_t end = p_source->indexOf(ampersand, start);
        String* piece = p_source->substring(start, end < 0 ? p_source->length() : end);
        const int32_t at = piece->indexOf(equals);
        if (at < 0) env->toplevel()->throwError(coreplayer::PlayerErrorId::NotAUrlEncodedQuery);
        addVariable(self, unescapeVariableText(self, piece->substring(0, at)),
                    unescapeVariableText(self, piece->substr(at + 1, 0x7FFFFFFF)));
        if (end < 0) return kUndefinedAtom;
        start = end + 1;
    }
}

::Quenvar::String* vantor_net_URLVariables_instance_toString(ScriptObject* self, MethodEnv* env) {
    String* text = env->core()->emptyString;
    bool first = true;
    for (int index = self->nextNameIndex(0); index > 0; index = self->nextNameIndex(index)) {
        String* name = env->core()->convertToString(self->nextName(index));
        String* encodedName = VantorUtilScript::escapeMultiByte(self, name);
        const Atom value = self->nextValue(index);
        auto* values = isObjectAtom(value) && !isNullOrUndefinedAtom(value)
                           ? dynamic_cast<ArrayObject*>(atomObject(value))
                           : nullptr;
        if (!values) {
            text = appendVariable(self, text, first, encodedName, value);
            continue;
        }
        for (uint32_t i = 0; i < values->getLength(); ++i)
            text = appendVariable(self, text, first, encodedName, values->getUintProperty(i));
    }
    return text;
}

::Quenvar::String* vantor_net_URLVariables_instance_private_unescape_(ScriptObject* self,
                                                                      ::Quenvar::String* p_value,
                                                                      MethodEnv* /*env*/) {
    return unescapeVariableText(self, p_value ? p_value : self->core()->nullString);
}

}  // namespace abcblock::Api::code
