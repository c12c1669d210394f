// The compiled bodies of NativeWindow and NativeWindowInitOptions. This platform has no
// desktop windows: every member of a window gives the answer of a window that is not
// there (false, 0 or null) and changes nothing, whatever its arguments; only the
// constructor binds the window to the player. The options' constructor sets the
// defaults through its native setters.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiScripts.h"
#include "api/display/window/WindowClass.h"
#include "api/display/window/WindowInitOptionsObject.h"
#include "api/display/window/WindowObject.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace NativeWindow = vantor_display_NativeWindow;
namespace InitOptions = vantor_display_NativeWindowInitOptions;

Atom vantor_display_NativeWindowInitOptions_iinit(WindowInitOptionsObject* self, MethodEnv* env) {
    InitOptions::constructBase(self, env);
    InitOptions::instance::call_set_systemChrome(self, bodies::poolString(env, strings::standard));
    InitOptions::instance::call_set_transparent(self, false);
    InitOptions::instance::call_set_resizable(self, true);
    InitOptions::instance::call_set_maximizable(self, true);
    InitOptions::instance::call_set_minimizable(self, true);
    return kUndefinedAtom;
}

Atom vantor_display_NativeWindow_iinit(WindowObject* self, WindowInitOptionsObject* p_initOptions,
                                       MethodEnv* env) {
    NativeWindow::constructBase(self, nullptr, env);
    NativeWindow::instance::call_private_init_(self, p_initOptions, true);
    return kUndefinedAtom;
}

bool vantor_display_NativeWindow_statics_get_isSupported(WindowClass* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_statics_get_supportsMenu(WindowClass* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_statics_get_supportsNotification(WindowClass* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_statics_get_supportsTransparency(WindowClass* /*self*/, MethodEnv* /*env*/) {
    return false;
}

ScriptObject* vantor_display_NativeWindow_statics_get_systemMinSize(WindowClass* /*self*/,
                                                                    MethodEnv* /*env*/) {
    return nullptr;
}

ScriptObject* vantor_display_NativeWindow_statics_get_systemMaxSize(WindowClass* /*self*/,
                                                                    MethodEnv* /*env*/) {
    return nullptr;
}

ScriptObject* vantor_display_NativeWindow_instance_get_stage(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

String* vantor_display_NativeWindow_instance_get_title(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

Atom vantor_display_NativeWindow_instance_set_title(WindowObject* /*self*/, String* /*p_value*/,
                                                    MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

String* vantor_display_NativeWindow_instance_get_type(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

String* vantor_display_NativeWindow_instance_get_systemChrome(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

String* vantor_display_NativeWindow_instance_get_displayState(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

ScriptObject* vantor_display_NativeWindow_instance_get_bounds(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

Atom vantor_display_NativeWindow_instance_set_bounds(WindowObject* /*self*/, ScriptObject* /*p_value*/,
                                                     MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

double vantor_display_NativeWindow_instance_get_width(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return 0;
}

Atom vantor_display_NativeWindow_instance_set_width(WindowObject* /*self*/, double /*p_value*/,
                                                    MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

double vantor_display_NativeWindow_instance_get_height(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return 0;
}

Atom vantor_display_NativeWindow_instance_set_height(WindowObject* /*self*/, double /*p_value*/,
                                                     MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

double vantor_display_NativeWindow_instance_get_x(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return 0;
}

Atom vantor_display_NativeWindow_instance_set_x(WindowObject* /*self*/, double /*p_value*/,
                                                MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

double vantor_display_NativeWindow_instance_get_y(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return 0;
}

Atom vantor_display_NativeWindow_instance_set_y(WindowObject* /*self*/, double /*p_value*/,
                                                MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

bool vantor_display_NativeWindow_instance_get_visible(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_display_NativeWindow_instance_set_visible(WindowObject* /*self*/, bool /*p_value*/,
                                                      MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

bool vantor_display_NativeWindow_instance_get_alwaysInFront(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_display_NativeWindow_instance_set_alwaysInFront(WindowObject* /*self*/, bool /*p_value*/,
                                                            MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

bool vantor_display_NativeWindow_instance_get_closed(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_instance_get_active(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_instance_get_transparent(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_instance_get_minimizable(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_instance_get_maximizable(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_instance_get_resizable(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

ScriptObject* vantor_display_NativeWindow_instance_get_minSize(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

Atom vantor_display_NativeWindow_instance_set_minSize(WindowObject* /*self*/, ScriptObject* /*p_value*/,
                                                      MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

ScriptObject* vantor_display_NativeWindow_instance_get_maxSize(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

Atom vantor_display_NativeWindow_instance_set_maxSize(WindowObject* /*self*/, ScriptObject* /*p_value*/,
                                                      MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

ScriptObject* vantor_display_NativeWindow_instance_get_menu(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

Atom vantor_display_NativeWindow_instance_set_menu(WindowObject* /*self*/, ScriptObject* /*p_value*/,
                                                   MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_display_NativeWindow_instance_minimize(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_display_NativeWindow_instance_maximize(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_display_NativeWindow_instance_restore(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_display_NativeWindow_instance_close(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_display_NativeWindow_instance_activate(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_display_NativeWindow_instance_notifyUser(WindowObject* /*self*/, String* /*p_type*/,
                                                     MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_display_NativeWindow_instance_ensureZOrder_(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

bool vantor_display_NativeWindow_instance_startMove(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_instance_startResize(WindowObject* /*self*/, String* /*p_edgeOrCorner*/,
                                                      MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_instance_orderToFront(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_instance_orderToBack(WindowObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_instance_orderInFrontOf(WindowObject* /*self*/, WindowObject* /*p_window*/,
                                                         MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeWindow_instance_orderInBackOf(WindowObject* /*self*/, WindowObject* /*p_window*/,
                                                        MethodEnv* /*env*/) {
    return false;
}

ScriptObject* vantor_display_NativeWindow_instance_globalToScreen(WindowObject* /*self*/,
                                                                  ScriptObject* /*p_globalPoint*/,
                                                                  MethodEnv* /*env*/) {
    return nullptr;
}

}  // namespace abcblock::Api::code
