// The compiled bodies of HTML content where there is no HTML engine: every member of the
// loader does nothing and answers a constant value, a setter's value is dropped, the
// capability queries say the component is not installed, and the host's callbacks do
// nothing; a history item keeps the four values it is made with.

#include "ApiCallsPackage.vantor.html.h"
#include "ApiCode.h"
#include "api/display/SpriteObject.h"
#include "vm/core/Atom.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace HistoryItem = vantor_html_HTMLHistoryItem;

namespace {

// The capability classes' "not installed" answers.
constexpr int32_t kPdfReaderNotFound = 3201;
// The swfCapability getter answers this code and pdfCapability answers 3201, so a script comparing
// the numbers can tell which of the two components is absent.
constexpr int32_t kPlayerNotFound = 3221;

}  // namespace

// ----- HTMLHost: the argument is not used.

Atom vantor_html_HTMLHost_iinit(ScriptObject* self, bool, MethodEnv* env) {
    // The base constructor still has to run, because a script can create a host even here. The
    // unnamed bool reaches nothing, so true and false give the same host.
    vantor_html_HTMLHost::constructBase(self, env);
    return kUndefinedAtom;
}

// ----- HTMLHistoryItem

Atom vantor_html_HTMLHistoryItem_iinit(ScriptObject* self, String* p_url, String* p_originalUrl,
                                       bool p_isPost, String* p_title, MethodEnv* env) {
    // The base is constructed before the four private slots are written, so the slots are filled
    // on an object whose base part is already set up.
    HistoryItem::constructBase(self, env);
    // No argument is checked or normalised on the way in: a null or empty url goes to its slot as
    // it came, and the getter reads that slot back. The same holds for the other three values.
    HistoryItem::instance::set_private_url_(self, p_url);
    HistoryItem::instance::set_private_originalUrl_(self, p_originalUrl);
    HistoryItem::instance::set_private_isPost_(self, p_isPost);
    HistoryItem::instance::set_private_title_(self, p_title);
    return kUndefinedAtom;
}

// Reads the slot the constructor filled. There is no setter body beside it, so for these bodies an
// item is fixed once it is built.
String* vantor_html_HTMLHistoryItem_instance_get_url(ScriptObject* self, MethodEnv*) {
    return HistoryItem::instance::get_private_url_(self);
}

String* vantor_html_HTMLHistoryItem_instance_get_originalUrl(ScriptObject* self, MethodEnv*) {
    return HistoryItem::instance::get_private_originalUrl_(self);
}

// This is the plain flag given at construction. It is not derived from the url or from any
// request.
bool vantor_html_HTMLHistoryItem_instance_get_isPost(ScriptObject* self, MethodEnv*) {
    return HistoryItem::instance::get_private_isPost_(self);
}

String* vantor_html_HTMLHistoryItem_instance_get_title(ScriptObject* self, MethodEnv*) {
    return HistoryItem::instance::get_private_title_(self);
}

// ----- the constant answers

SpriteObject* vantor_html_HTMLHost_instance_get_htmlLoader(ScriptObject*, MethodEnv*) {
    // Null is the answer even for a host that was handed to a loader, since the loader's htmlHost
    // setter makes no link back.
    return nullptr;
}

ScriptObject* vantor_html_HTMLHost_instance_get_windowRect(ScriptObject*, MethodEnv*) {
    return nullptr;
}

// The rectangle is neither stored nor validated, so a write followed by a read of windowRect still
// gives null.
Atom vantor_html_HTMLHost_instance_set_windowRect(ScriptObject*, ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_html_HTMLHost_instance_windowFocus(ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_html_HTMLHost_instance_windowBlur(ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

// The string parameter is unnamed because it is not read; a null location is therefore as
// acceptable as any other. updateStatus and updateTitle follow the same rule.
Atom vantor_html_HTMLHost_instance_updateLocation(ScriptObject*, String*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_html_HTMLHost_instance_updateStatus(ScriptObject*, String*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_html_HTMLHost_instance_updateTitle(ScriptObject*, String*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_html_HTMLHost_instance_windowClose(ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

// No window is made and nothing is thrown, so the result must be tested for null before it is used
// as a loader.
SpriteObject* vantor_html_HTMLHost_instance_createWindow(ScriptObject*, ScriptObject*, MethodEnv*) {
    return nullptr;
}

// This is the cheap test to make first: it needs no loader instance, and its false agrees with the
// two capability codes below.
bool vantor_html_HTMLLoader_statics_get_isSupported(ClassClosure*, MethodEnv*) {
    return false;
}

int32_t vantor_html_HTMLLoader_statics_get_pdfCapability(ClassClosure*, MethodEnv*) {
    return kPdfReaderNotFound;
}

int32_t vantor_html_HTMLLoader_statics_get_swfCapability(ClassClosure*, MethodEnv*) {
    return kPlayerNotFound;
}

// None of the four script arguments is looked at, so no combination of them produces a window or
// an error. The caller gets null and has to handle it.
SpriteObject* vantor_html_HTMLLoader_statics_createRootWindow(ClassClosure*, bool, ScriptObject*, bool,
                                                              ScriptObject*, MethodEnv*) {
    return nullptr;
}

// Returns at once without reading the request or dispatching an event. Code that waits for a
// completion event gets none from here, and the loaded getter goes on answering false.
Atom vantor_html_HTMLLoader_instance_load(SpriteObject*, ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_html_HTMLLoader_instance_loadString(SpriteObject*, String*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_html_HTMLLoader_instance_reload(SpriteObject*, MethodEnv*) {
    return kUndefinedAtom;
}

// Needs no state to undo, because load, loadString and reload start nothing.
Atom vantor_html_HTMLLoader_instance_cancelLoad(SpriteObject*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_html_HTMLLoader_instance_historyBack(SpriteObject*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_html_HTMLLoader_instance_historyForward(SpriteObject*, MethodEnv*) {
    return kUndefinedAtom;
}

// The step count is not range checked: 0, -1 and 5 all return normally and leave historyPosition
// at 0.
Atom vantor_html_HTMLLoader_instance_historyGo(SpriteObject*, int32_t, MethodEnv*) {
    return kUndefinedAtom;
}

// Null for index 0 as for any other index. This fits historyLength, which is 0, so a loop from 0
// up to that length never makes the call.
ScriptObject* vantor_html_HTMLLoader_instance_getHistoryAt(SpriteObject*, uint32_t, MethodEnv*) {
    return nullptr;
}

bool vantor_html_HTMLLoader_instance_get_loaded(SpriteObject*, MethodEnv*) {
    return false;
}

bool vantor_html_HTMLLoader_instance_get_hasFocusableContent(SpriteObject*, MethodEnv*) {
    return false;
}

bool vantor_html_HTMLLoader_instance_get_manageCookies(SpriteObject*, MethodEnv*) {
    return false;
}

// Dropping the value means the property does not round-trip: after a write of true the getter
// above still answers false. The other boolean properties of the loader behave in the same way.
Atom vantor_html_HTMLLoader_instance_set_manageCookies(SpriteObject*, bool, MethodEnv*) {
    return kUndefinedAtom;
}

bool vantor_html_HTMLLoader_instance_get_useCache(SpriteObject*, MethodEnv*) {
    return false;
}

Atom vantor_html_HTMLLoader_instance_set_useCache(SpriteObject*, bool, MethodEnv*) {
    return kUndefinedAtom;
}

bool vantor_html_HTMLLoader_instance_get_cacheResponse(SpriteObject*, MethodEnv*) {
    return false;
}

Atom vantor_html_HTMLLoader_instance_set_cacheResponse(SpriteObject*, bool, MethodEnv*) {
    return kUndefinedAtom;
}

bool vantor_html_HTMLLoader_instance_get_authenticate(SpriteObject*, MethodEnv*) {
    return false;
}

Atom vantor_html_HTMLLoader_instance_set_authenticate(SpriteObject*, bool, MethodEnv*) {
    return kUndefinedAtom;
}

// False whatever was written before, and loadString does not consult it, so the flag has no
// influence on how a string is treated.
bool vantor_html_HTMLLoader_instance_get_placeLoadStringContentInApplicationSandbox(SpriteObject*,
                                                                                    MethodEnv*) {
    return false;
}

Atom vantor_html_HTMLLoader_instance_set_placeLoadStringContentInApplicationSandbox(SpriteObject*, bool,
                                                                                    MethodEnv*) {
    return kUndefinedAtom;
}

bool vantor_html_HTMLLoader_instance_get_paintsDefaultBackground(SpriteObject*, MethodEnv*) {
    return false;
}

Atom vantor_html_HTMLLoader_instance_set_paintsDefaultBackground(SpriteObject*, bool, MethodEnv*) {
    return kUndefinedAtom;
}

bool vantor_html_HTMLLoader_instance_get_navigateInSystemBrowser(SpriteObject*, MethodEnv*) {
    return false;
}

Atom vantor_html_HTMLLoader_instance_set_navigateInSystemBrowser(SpriteObject*, bool, MethodEnv*) {
    return kUndefinedAtom;
}

// The answer is a null string, not an empty one, so a caller must test the pointer before asking
// for its length.
String* vantor_html_HTMLLoader_instance_get_location(SpriteObject*, MethodEnv*) {
    return nullptr;
}

String* vantor_html_HTMLLoader_instance_get_userAgent(SpriteObject*, MethodEnv*) {
    return nullptr;
}

Atom vantor_html_HTMLLoader_instance_set_userAgent(SpriteObject*, String*, MethodEnv*) {
    return kUndefinedAtom;
}

String* vantor_html_HTMLLoader_instance_get_textEncodingOverride(SpriteObject*, MethodEnv*) {
    return nullptr;
}

Atom vantor_html_HTMLLoader_instance_set_textEncodingOverride(SpriteObject*, String*, MethodEnv*) {
    return kUndefinedAtom;
}

String* vantor_html_HTMLLoader_instance_get_textEncodingFallback(SpriteObject*, MethodEnv*) {
    return nullptr;
}

Atom vantor_html_HTMLLoader_instance_set_textEncodingFallback(SpriteObject*, String*, MethodEnv*) {
    return kUndefinedAtom;
}

double vantor_html_HTMLLoader_instance_get_contentWidth(SpriteObject*, MethodEnv*) {
    return 0;
}

double vantor_html_HTMLLoader_instance_get_contentHeight(SpriteObject*, MethodEnv*) {
    return 0;
}

double vantor_html_HTMLLoader_instance_get_width(SpriteObject*, MethodEnv*) {
    return 0;
}

// The number is not handed on to the sprite either. After a write of 320 the width getter answers
// 0, and nothing on the display object is scaled by this body.
Atom vantor_html_HTMLLoader_instance_set_width(SpriteObject*, double, MethodEnv*) {
    return kUndefinedAtom;
}

double vantor_html_HTMLLoader_instance_get_height(SpriteObject*, MethodEnv*) {
    return 0;
}

Atom vantor_html_HTMLLoader_instance_set_height(SpriteObject*, double, MethodEnv*) {
    return kUndefinedAtom;
}

double vantor_html_HTMLLoader_instance_get_scrollH(SpriteObject*, MethodEnv*) {
    return 0;
}

// No clamping takes place and no scroll event is sent; a write of 50 is followed by a read of 0.
Atom vantor_html_HTMLLoader_instance_set_scrollH(SpriteObject*, double, MethodEnv*) {
    return kUndefinedAtom;
}

double vantor_html_HTMLLoader_instance_get_scrollV(SpriteObject*, MethodEnv*) {
    return 0;
}

Atom vantor_html_HTMLLoader_instance_set_scrollV(SpriteObject*, double, MethodEnv*) {
    return kUndefinedAtom;
}

double vantor_html_HTMLLoader_instance_get_idleTimeout(SpriteObject*, MethodEnv*) {
    return 0;
}

Atom vantor_html_HTMLLoader_instance_set_idleTimeout(SpriteObject*, double, MethodEnv*) {
    return kUndefinedAtom;
}

// The result is unsigned, so C++ code that computes the last index as length minus 1 would wrap
// from 0 to 4294967295. Compare with 0 first.
uint32_t vantor_html_HTMLLoader_instance_get_historyLength(SpriteObject*, MethodEnv*) {
    return 0;
}

uint32_t vantor_html_HTMLLoader_instance_get_historyPosition(SpriteObject*, MethodEnv*) {
    return 0;
}

// Any position is accepted without a range error, although the history is empty.
Atom vantor_html_HTMLLoader_instance_set_historyPosition(SpriteObject*, uint32_t, MethodEnv*) {
    return kUndefinedAtom;
}

// The return type is Atom, so null has to be spelled as the null object atom. Returning
// kUndefinedAtom, as the setters do, would show the script undefined instead of null.
Atom vantor_html_HTMLLoader_instance_get_window(SpriteObject*, MethodEnv*) {
    return kNullObjectAtom;
}

ScriptObject* vantor_html_HTMLLoader_instance_get_runtimeApplicationDomain(SpriteObject*, MethodEnv*) {
    return nullptr;
}

Atom vantor_html_HTMLLoader_instance_set_runtimeApplicationDomain(SpriteObject*, ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

ScriptObject* vantor_html_HTMLLoader_instance_get_htmlHost(SpriteObject*, MethodEnv*) {
    return nullptr;
}

// The host is not kept, so the loader never calls its callbacks and the getter above stays null.
Atom vantor_html_HTMLLoader_instance_set_htmlHost(SpriteObject*, ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
