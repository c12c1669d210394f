// The compiled bodies of the database, file-system, process, window, application,
// shader-job, permission and notification events: each constructor runs the Event
// constructor and stores its further arguments unchanged, each `clone` passes the
// fields (or the getters, where the class reads them so) to a new event of its class,
// sharing the objects it carries, and each `toString` of its own lists its properties
// through `formatToString`.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace BoundsEvent = vantor_events_NativeWindowBoundsEvent;
namespace BrowserInvokeEvent = vantor_events_BrowserInvokeEvent;
namespace DisplayStateEvent = vantor_events_NativeWindowDisplayStateEvent;
namespace FileListEvent = vantor_events_FileListEvent;
namespace InvokeEvent = vantor_events_InvokeEvent;
namespace LocationChangeEvent = vantor_events_LocationChangeEvent;
namespace NotificationEvent = vantor_events_RemoteNotificationEvent;
namespace PermissionEvent = vantor_events_PermissionEvent;
namespace ProcessExitEvent = vantor_events_NativeProcessExitEvent;
namespace SQLEvent = vantor_events_SQLEvent;
namespace SQLUpdateEvent = vantor_events_SQLUpdateEvent;
namespace ShaderEvent = vantor_events_ShaderEvent;
namespace VolumeChangeEvent = vantor_events_StorageVolumeChangeEvent;

using eventBodies::objectAtom;

// ----- SQLEvent

Atom vantor_events_SQLEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                  bool p_cancelable, MethodEnv* env) {
    SQLEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_SQLEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, SQLEvent::classIndex, self, {});
}

// ----- SQLUpdateEvent

Atom vantor_events_SQLUpdateEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                        bool p_cancelable, ::Quenvar::String* p_table, double p_rowID,
                                        MethodEnv* env) {
    namespace Instance = SQLUpdateEvent::instance;
    Instance::storeSlotDefaults(self, env);
    SQLUpdateEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_table_(self, p_table);
    Instance::set_private_rowID_(self, p_rowID);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_SQLUpdateEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = SQLUpdateEvent::instance;
    return eventBodies::cloneEvent(env, SQLUpdateEvent::classIndex, self,
                                   {stringToAtom(Instance::call_get_table(self)),
                                    env->core()->doubleToAtom(Instance::call_get_rowID(self))});
}

::Quenvar::String* vantor_events_SQLUpdateEvent_instance_get_table(EventObject* self, MethodEnv* /*env*/) {
    return SQLUpdateEvent::instance::get_private_table_(self);
}

double vantor_events_SQLUpdateEvent_instance_get_rowID(EventObject* self, MethodEnv* /*env*/) {
    return SQLUpdateEvent::instance::get_private_rowID_(self);
}

// ----- NativeProcessExitEvent

Atom vantor_events_NativeProcessExitEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                                bool p_cancelable, double p_exitCode, MethodEnv* env) {
    ProcessExitEvent::instance::storeSlotDefaults(self, env);
    ProcessExitEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    ProcessExitEvent::instance::call_set_exitCode(self, p_exitCode);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_NativeProcessExitEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(
        env, ProcessExitEvent::classIndex, self,
        {env->core()->doubleToAtom(ProcessExitEvent::instance::call_get_exitCode(self))});
}

::Quenvar::String* vantor_events_NativeProcessExitEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::NativeProcessExitEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::exitCode});
}

double vantor_events_NativeProcessExitEvent_instance_get_exitCode(EventObject* self, MethodEnv* /*env*/) {
    return ProcessExitEvent::instance::get_private_exitCode_(self);
}

Atom vantor_events_NativeProcessExitEvent_instance_set_exitCode(EventObject* self, double p_value,
                                                                MethodEnv* /*env*/) {
    ProcessExitEvent::instance::set_private_exitCode_(self, p_value);
    return kUndefinedAtom;
}

// ----- NativeWindowBoundsEvent

Atom vantor_events_NativeWindowBoundsEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                                 bool p_cancelable, ScriptObject* p_beforeBounds,
                                                 ScriptObject* p_afterBounds, MethodEnv* env) {
    namespace Instance = BoundsEvent::instance;
    Instance::storeSlotDefaults(self, env);
    BoundsEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_beforeBounds(self, p_beforeBounds);
    Instance::set_private_m_afterBounds(self, p_afterBounds);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_NativeWindowBoundsEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = BoundsEvent::instance;
    return eventBodies::cloneEvent(env, BoundsEvent::classIndex, self,
                                   {objectAtom(Instance::get_private_m_beforeBounds(self)),
                                    objectAtom(Instance::get_private_m_afterBounds(self))});
}

::Quenvar::String* vantor_events_NativeWindowBoundsEvent_instance_toString(EventObject* self,
                                                                           MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::NativeWindowBoundsEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::beforeBounds, strings::afterBounds});
}

ScriptObject* vantor_events_NativeWindowBoundsEvent_instance_get_beforeBounds(EventObject* self,
                                                                              MethodEnv* /*env*/) {
    return BoundsEvent::instance::get_private_m_beforeBounds(self);
}

ScriptObject* vantor_events_NativeWindowBoundsEvent_instance_get_afterBounds(EventObject* self,
                                                                             MethodEnv* /*env*/) {
    return BoundsEvent::instance::get_private_m_afterBounds(self);
}

// ----- NativeWindowDisplayStateEvent

Atom vantor_events_NativeWindowDisplayStateEvent_iinit(EventObject* self, ::Quenvar::String* p_type,
                                                       bool p_bubbles, bool p_cancelable,
                                                       ::Quenvar::String* p_beforeDisplayState,
                                                       ::Quenvar::String* p_afterDisplayState,
                                                       MethodEnv* env) {
    namespace Instance = DisplayStateEvent::instance;
    Instance::storeSlotDefaults(self, env);
    DisplayStateEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_beforeDisplayState(self, p_beforeDisplayState);
    Instance::set_private_m_afterDisplayState(self, p_afterDisplayState);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_NativeWindowDisplayStateEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = DisplayStateEvent::instance;
    return eventBodies::cloneEvent(env, DisplayStateEvent::classIndex, self,
                                   {stringToAtom(Instance::get_private_m_beforeDisplayState(self)),
                                    stringToAtom(Instance::get_private_m_afterDisplayState(self))});
}

::Quenvar::String* vantor_events_NativeWindowDisplayStateEvent_instance_toString(EventObject* self,
                                                                                 MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::NativeWindowDisplayStateEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::beforeDisplayState, strings::afterDisplayState});
}

::Quenvar::String* vantor_events_NativeWindowDisplayStateEvent_instance_get_beforeDisplayState(
    EventObject* self, MethodEnv* /*env*/) {
    return DisplayStateEvent::instance::get_private_m_beforeDisplayState(self);
}

::Quenvar::String* vantor_events_NativeWindowDisplayStateEvent_instance_get_afterDisplayState(
    EventObject* self, MethodEnv* /*env*/) {
    return DisplayStateEvent::instance::get_private_m_afterDisplayState(self);
}

// ----- InvokeEvent

Atom vantor_events_InvokeEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                     bool p_cancelable, ScriptObject* p_dir, ScriptObject* p_argv,
                                     ::Quenvar::String* p_reason, MethodEnv* env) {
    namespace Instance = InvokeEvent::instance;
    Instance::storeSlotDefaults(self, env);
    InvokeEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_dir(self, p_dir);
    Instance::set_private_m_argv(self, p_argv);
    Instance::set_private_m_reason(self, p_reason);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_InvokeEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = InvokeEvent::instance;
    return eventBodies::cloneEvent(
        env, InvokeEvent::classIndex, self,
        {objectAtom(Instance::get_private_m_dir(self)), objectAtom(Instance::get_private_m_argv(self)),
         stringToAtom(Instance::get_private_m_reason(self))});
}

ScriptObject* vantor_events_InvokeEvent_instance_get_currentDirectory(EventObject* self, MethodEnv* /*env*/) {
    return InvokeEvent::instance::get_private_m_dir(self);
}

ScriptObject* vantor_events_InvokeEvent_instance_get_arguments(EventObject* self, MethodEnv* /*env*/) {
    return InvokeEvent::instance::get_private_m_argv(self);
}

::Quenvar::String* vantor_events_InvokeEvent_instance_get_reason(EventObject* self, MethodEnv* /*env*/) {
    return InvokeEvent::instance::get_private_m_reason(self);
}

// ----- BrowserInvokeEvent

Atom vantor_events_BrowserInvokeEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                            bool p_cancelable, ScriptObject* p_arguments,
                                            ::Quenvar::String* p_sandboxType,
                                            ::Quenvar::String* p_securityDomain, bool p_isHTTPS,
                                            bool p_isUserEvent, MethodEnv* env) {
    namespace Instance = BrowserInvokeEvent::instance;
    Instance::storeSlotDefaults(self, env);
    BrowserInvokeEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_arguments(self, p_arguments);
    Instance::set_private_m_sandboxType(self, p_sandboxType);
    Instance::set_private_m_securityDomain(self, p_securityDomain);
    Instance::set_private_m_isHTTPS(self, p_isHTTPS);
    Instance::set_private_m_isUserEvent(self, p_isUserEvent);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_BrowserInvokeEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = BrowserInvokeEvent::instance;
    return eventBodies::cloneEvent(env, BrowserInvokeEvent::classIndex, self,
                                   {objectAtom(Instance::get_private_m_arguments(self)),
                                    stringToAtom(Instance::get_private_m_sandboxType(self)),
                                    stringToAtom(Instance::get_private_m_securityDomain(self)),
                                    boolToAtom(Instance::get_private_m_isHTTPS(self)),
                                    boolToAtom(Instance::get_private_m_isUserEvent(self))});
}

ScriptObject* vantor_events_BrowserInvokeEvent_instance_get_arguments(EventObject* self, MethodEnv* /*env*/) {
    return BrowserInvokeEvent::instance::get_private_m_arguments(self);
}

::Quenvar::String* vantor_events_BrowserInvokeEvent_instance_get_sandboxType(EventObject* self,
                                                                             MethodEnv* /*env*/) {
    return BrowserInvokeEvent::instance::get_private_m_sandboxType(self);
}

::Quenvar::String* vantor_events_BrowserInvokeEvent_instance_get_securityDomain(EventObject* self,
                                                                                MethodEnv* /*env*/) {
    return BrowserInvokeEvent::instance::get_private_m_securityDomain(self);
}

bool vantor_events_BrowserInvokeEvent_instance_get_isHTTPS(EventObject* self, MethodEnv* /*env*/) {
    return BrowserInvokeEvent::instance::get_private_m_isHTTPS(self);
}

bool vantor_events_BrowserInvokeEvent_instance_get_isUserEvent(EventObject* self, MethodEnv* /*env*/) {
    return BrowserInvokeEvent::instance::get_private_m_isUserEvent(self);
}

// ----- LocationChangeEvent

Atom vantor_events_LocationChangeEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                             bool p_cancelable, ::Quenvar::String* p_location,
                                             MethodEnv* env) {
    LocationChangeEvent::instance::storeSlotDefaults(self, env);
    LocationChangeEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    LocationChangeEvent::instance::set_private_m_location(self, p_location);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_LocationChangeEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(
        env, LocationChangeEvent::classIndex, self,
        {stringToAtom(LocationChangeEvent::instance::get_private_m_location(self))});
}

::Quenvar::String* vantor_events_LocationChangeEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::LocationChangeEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::location});
}

::Quenvar::String* vantor_events_LocationChangeEvent_instance_get_location(EventObject* self,
                                                                           MethodEnv* /*env*/) {
    return LocationChangeEvent::instance::get_private_m_location(self);
}

Atom vantor_events_LocationChangeEvent_instance_set_location(EventObject* self, ::Quenvar::String* p_value,
                                                             MethodEnv* /*env*/) {
    LocationChangeEvent::instance::set_private_m_location(self, p_value);
    return kUndefinedAtom;
}

// ----- StorageVolumeChangeEvent

Atom vantor_events_StorageVolumeChangeEvent_iinit(EventObject* self, ::Quenvar::String* p_type,
                                                  bool p_bubbles, bool p_cancelable,
                                                  ScriptObject* p_rootDirectory, ScriptObject* p_volume,
                                                  MethodEnv* env) {
    namespace Instance = VolumeChangeEvent::instance;
    Instance::storeSlotDefaults(self, env);
    VolumeChangeEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_rootDirectory_(self, p_rootDirectory);
    Instance::set_private_volume_(self, p_volume);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_StorageVolumeChangeEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = VolumeChangeEvent::instance;
    return eventBodies::cloneEvent(env, VolumeChangeEvent::classIndex, self,
                                   {objectAtom(Instance::get_private_rootDirectory_(self)),
                                    objectAtom(Instance::get_private_volume_(self))});
}

::Quenvar::String* vantor_events_StorageVolumeChangeEvent_instance_toString(EventObject* self,
                                                                            MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::StorageVolumeChangeEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::rootDirectory, strings::storageVolume});
}

ScriptObject* vantor_events_StorageVolumeChangeEvent_instance_get_rootDirectory(EventObject* self,
                                                                                MethodEnv* /*env*/) {
    return VolumeChangeEvent::instance::get_private_rootDirectory_(self);
}

ScriptObject* vantor_events_StorageVolumeChangeEvent_instance_get_storageVolume(EventObject* self,
                                                                                MethodEnv* /*env*/) {
    return VolumeChangeEvent::instance::get_private_volume_(self);
}

// ----- FileListEvent

Atom vantor_events_FileListEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                       bool p_cancelable, ScriptObject* p_files, MethodEnv* env) {
    FileListEvent::instance::storeSlotDefaults(self, env);
    FileListEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    FileListEvent::instance::set_files(self, p_files);
    return kUndefinedAtom;
}

// ----- ShaderEvent

Atom vantor_events_ShaderEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                     bool p_cancelable, ScriptObject* p_bitmap, ScriptObject* p_array,
                                     ScriptObject* p_vector, MethodEnv* env) {
    namespace Instance = ShaderEvent::instance;
    Instance::storeSlotDefaults(self, env);
    ShaderEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_bitmapData(self, p_bitmap);
    Instance::set_private_m_byteArray(self, p_array);
    Instance::set_private_m_vector(self, p_vector);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_ShaderEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = ShaderEvent::instance;
    return eventBodies::cloneEvent(
        env, ShaderEvent::classIndex, self,
        {objectAtom(Instance::call_get_bitmapData(self)), objectAtom(Instance::call_get_byteArray(self)),
         objectAtom(Instance::call_get_vector(self))});
}

::Quenvar::String* vantor_events_ShaderEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::ShaderEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::bitmapData,
         strings::byteArray, strings::vector});
}

ScriptObject* vantor_events_ShaderEvent_instance_get_bitmapData(EventObject* self, MethodEnv* /*env*/) {
    return ShaderEvent::instance::get_private_m_bitmapData(self);
}

Atom vantor_events_ShaderEvent_instance_set_bitmapData(EventObject* self, ScriptObject* p_value,
                                                       MethodEnv* /*env*/) {
    ShaderEvent::instance::set_private_m_bitmapData(self, p_value);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_ShaderEvent_instance_get_byteArray(EventObject* self, MethodEnv* /*env*/) {
    return ShaderEvent::instance::get_private_m_byteArray(self);
}

Atom vantor_events_ShaderEvent_instance_set_byteArray(EventObject* self, ScriptObject* p_value,
                                                      MethodEnv* /*env*/) {
    ShaderEvent::instance::set_private_m_byteArray(self, p_value);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_ShaderEvent_instance_get_vector(EventObject* self, MethodEnv* /*env*/) {
    return ShaderEvent::instance::get_private_m_vector(self);
}

Atom vantor_events_ShaderEvent_instance_set_vector(EventObject* self, ScriptObject* p_value,
                                                   MethodEnv* /*env*/) {
    ShaderEvent::instance::set_private_m_vector(self, p_value);
    return kUndefinedAtom;
}

// ----- RemoteNotificationEvent

Atom vantor_events_RemoteNotificationEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                                 bool p_cancelable, Atom p_data, ::Quenvar::String* p_tokenId,
                                                 MethodEnv* env) {
    namespace Instance = NotificationEvent::instance;
    Instance::storeSlotDefaults(self, env);
    NotificationEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_data(self, p_data);
    Instance::set_private_m_tokenId(self, p_tokenId);
    return kUndefinedAtom;
}

Atom vantor_events_RemoteNotificationEvent_instance_get_data(EventObject* self, MethodEnv* /*env*/) {
    return NotificationEvent::instance::get_private_m_data(self);
}

::Quenvar::String* vantor_events_RemoteNotificationEvent_instance_get_tokenId(EventObject* self,
                                                                              MethodEnv* /*env*/) {
    return NotificationEvent::instance::get_private_m_tokenId(self);
}

// ----- PermissionEvent

Atom vantor_events_PermissionEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                         bool p_cancelable, ::Quenvar::String* p_status, MethodEnv* env) {
    PermissionEvent::instance::storeSlotDefaults(self, env);
    PermissionEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    PermissionEvent::instance::set_private_m_status(self, p_status);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_PermissionEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, PermissionEvent::classIndex, self,
                                   {stringToAtom(PermissionEvent::instance::get_private_m_status(self))});
}

::Quenvar::String* vantor_events_PermissionEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::PermissionEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::status});
}

::Quenvar::String* vantor_events_PermissionEvent_instance_get_status(EventObject* self, MethodEnv* /*env*/) {
    return PermissionEvent::instance::get_private_m_status(self);
}

}  // namespace abcblock::Api::code
