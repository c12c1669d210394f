// The compiled bodies of the network interface and DNS record classes: each property
// reads and writes its own slot. NetworkInfo refuses to be made (2012); a DNSResolver's
// lookup dispatches an "error" ErrorEvent (2014) before it returns. A DNSResolverEvent
// stores its constructor's host and records through its own setters and copies itself
// through its getters, so a subclass that overrides them sees both.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.net.dns.h"
#include "ApiCallsPackage.vantor.net.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

// ----- InterfaceAddress
::Quenvar::String* vantor_net_InterfaceAddress_instance_get_address(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_InterfaceAddress::instance::get_private_address_(self);
}

Atom vantor_net_InterfaceAddress_instance_set_address(ScriptObject* self, ::Quenvar::String* p_value,
                                                      MethodEnv* /*env*/) {
    vantor_net_InterfaceAddress::instance::set_private_address_(self, p_value);
    return kUndefinedAtom;
}
::Quenvar::String* vantor_net_InterfaceAddress_instance_get_broadcast(ScriptObject* self,
                                                                      MethodEnv* /*env*/) {
    return vantor_net_InterfaceAddress::instance::get_private_broadcast_(self);
}

Atom vantor_net_InterfaceAddress_instance_set_broadcast(ScriptObject* self, ::Quenvar::String* p_value,
                                                        MethodEnv* /*env*/) {
    vantor_net_InterfaceAddress::instance::set_private_broadcast_(self, p_value);
    return kUndefinedAtom;
}
int32_t vantor_net_InterfaceAddress_instance_get_prefixLength(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_InterfaceAddress::instance::get_private_prefixLength_(self);
}

Atom vantor_net_InterfaceAddress_instance_set_prefixLength(ScriptObject* self, int32_t p_value,
                                                           MethodEnv* /*env*/) {
    vantor_net_InterfaceAddress::instance::set_private_prefixLength_(self, p_value);
    return kUndefinedAtom;
}
::Quenvar::String* vantor_net_InterfaceAddress_instance_get_ipVersion(ScriptObject* self,
                                                                      MethodEnv* /*env*/) {
    return vantor_net_InterfaceAddress::instance::get_private_ipVersion_(self);
}

Atom vantor_net_InterfaceAddress_instance_set_ipVersion(ScriptObject* self, ::Quenvar::String* p_value,
                                                        MethodEnv* /*env*/) {
    vantor_net_InterfaceAddress::instance::set_private_ipVersion_(self, p_value);
    return kUndefinedAtom;
}

// ----- NetworkInterface
::Quenvar::String* vantor_net_NetworkInterface_instance_get_name(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_NetworkInterface::instance::get_private_name_(self);
}

Atom vantor_net_NetworkInterface_instance_set_name(ScriptObject* self, ::Quenvar::String* p_value,
                                                   MethodEnv* /*env*/) {
    vantor_net_NetworkInterface::instance::set_private_name_(self, p_value);
    return kUndefinedAtom;
}
::Quenvar::String* vantor_net_NetworkInterface_instance_get_displayName(ScriptObject* self,
                                                                        MethodEnv* /*env*/) {
    return vantor_net_NetworkInterface::instance::get_private_displayName_(self);
}

Atom vantor_net_NetworkInterface_instance_set_displayName(ScriptObject* self, ::Quenvar::String* p_value,
                                                          MethodEnv* /*env*/) {
    vantor_net_NetworkInterface::instance::set_private_displayName_(self, p_value);
    return kUndefinedAtom;
}
ScriptObject* vantor_net_NetworkInterface_instance_get_addresses(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_NetworkInterface::instance::get_private_addresses_(self);
}

Atom vantor_net_NetworkInterface_instance_set_addresses(ScriptObject* self, ScriptObject* p_value,
                                                        MethodEnv* /*env*/) {
    vantor_net_NetworkInterface::instance::set_private_addresses_(self, p_value);
    return kUndefinedAtom;
}
int32_t vantor_net_NetworkInterface_instance_get_mtu(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_NetworkInterface::instance::get_private_mtu_(self);
}

Atom vantor_net_NetworkInterface_instance_set_mtu(ScriptObject* self, int32_t p_value, MethodEnv* /*env*/) {
    vantor_net_NetworkInterface::instance::set_private_mtu_(self, p_value);
    return kUndefinedAtom;
}
::Quenvar::String* vantor_net_NetworkInterface_instance_get_hardwareAddress(ScriptObject* self,
                                                                            MethodEnv* /*env*/) {
    return vantor_net_NetworkInterface::instance::get_private_hardwareAddress_(self);
}

Atom vantor_net_NetworkInterface_instance_set_hardwareAddress(ScriptObject* self, ::Quenvar::String* p_value,
                                                              MethodEnv* /*env*/) {
    vantor_net_NetworkInterface::instance::set_private_hardwareAddress_(self, p_value);
    return kUndefinedAtom;
}
ScriptObject* vantor_net_NetworkInterface_instance_get_parent(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_NetworkInterface::instance::get_private_parent_(self);
}

Atom vantor_net_NetworkInterface_instance_set_parent(ScriptObject* self, ScriptObject* p_value,
                                                     MethodEnv* /*env*/) {
    vantor_net_NetworkInterface::instance::set_private_parent_(self, p_value);
    return kUndefinedAtom;
}
ScriptObject* vantor_net_NetworkInterface_instance_get_subInterfaces(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_NetworkInterface::instance::get_private_subInterfaces_(self);
}

Atom vantor_net_NetworkInterface_instance_set_subInterfaces(ScriptObject* self, ScriptObject* p_value,
                                                            MethodEnv* /*env*/) {
    vantor_net_NetworkInterface::instance::set_private_subInterfaces_(self, p_value);
    return kUndefinedAtom;
}
bool vantor_net_NetworkInterface_instance_get_active(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_NetworkInterface::instance::get_private_active_(self);
}

Atom vantor_net_NetworkInterface_instance_set_active(ScriptObject* self, bool p_value, MethodEnv* /*env*/) {
    vantor_net_NetworkInterface::instance::set_private_active_(self, p_value);
    return kUndefinedAtom;
}

// ----- ResourceRecord
::Quenvar::String* vantor_net_dns_ResourceRecord_instance_get_name(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_dns_ResourceRecord::instance::get_private_name_(self);
}

Atom vantor_net_dns_ResourceRecord_instance_set_name(ScriptObject* self, ::Quenvar::String* p_value,
                                                     MethodEnv* /*env*/) {
    vantor_net_dns_ResourceRecord::instance::set_private_name_(self, p_value);
    return kUndefinedAtom;
}
int32_t vantor_net_dns_ResourceRecord_instance_get_ttl(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_dns_ResourceRecord::instance::get_private_ttl_(self);
}

Atom vantor_net_dns_ResourceRecord_instance_set_ttl(ScriptObject* self, int32_t p_value, MethodEnv* /*env*/) {
    vantor_net_dns_ResourceRecord::instance::set_private_ttl_(self, p_value);
    return kUndefinedAtom;
}

// ----- ARecord
::Quenvar::String* vantor_net_dns_ARecord_instance_get_address(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_dns_ARecord::instance::get_private_address_(self);
}

Atom vantor_net_dns_ARecord_instance_set_address(ScriptObject* self, ::Quenvar::String* p_value,
                                                 MethodEnv* /*env*/) {
    vantor_net_dns_ARecord::instance::set_private_address_(self, p_value);
    return kUndefinedAtom;
}

// ----- AAAARecord
::Quenvar::String* vantor_net_dns_AAAARecord_instance_get_address(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_dns_AAAARecord::instance::get_private_address_(self);
}

Atom vantor_net_dns_AAAARecord_instance_set_address(ScriptObject* self, ::Quenvar::String* p_value,
                                                    MethodEnv* /*env*/) {
    vantor_net_dns_AAAARecord::instance::set_private_address_(self, p_value);
    return kUndefinedAtom;
}

// ----- MXRecord
::Quenvar::String* vantor_net_dns_MXRecord_instance_get_exchange(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_dns_MXRecord::instance::get_private_exchange_(self);
}

Atom vantor_net_dns_MXRecord_instance_set_exchange(ScriptObject* self, ::Quenvar::String* p_value,
                                                   MethodEnv* /*env*/) {
    vantor_net_dns_MXRecord::instance::set_private_exchange_(self, p_value);
    return kUndefinedAtom;
}
int32_t vantor_net_dns_MXRecord_instance_get_preference(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_dns_MXRecord::instance::get_private_preference_(self);
}

Atom vantor_net_dns_MXRecord_instance_set_preference(ScriptObject* self, int32_t p_value,
                                                     MethodEnv* /*env*/) {
    vantor_net_dns_MXRecord::instance::set_private_preference_(self, p_value);
    return kUndefinedAtom;
}

// ----- PTRRecord
::Quenvar::String* vantor_net_dns_PTRRecord_instance_get_ptrdName(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_dns_PTRRecord::instance::get_private_ptrdName_(self);
}

Atom vantor_net_dns_PTRRecord_instance_set_ptrdName(ScriptObject* self, ::Quenvar::String* p_value,
                                                    MethodEnv* /*env*/) {
    vantor_net_dns_PTRRecord::instance::set_private_ptrdName_(self, p_value);
    return kUndefinedAtom;
}

// ----- SRVRecord
int32_t vantor_net_dns_SRVRecord_instance_get_priority(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_dns_SRVRecord::instance::get_private_priority_(self);
}

Atom vantor_net_dns_SRVRecord_instance_set_priority(ScriptObject* self, int32_t p_value, MethodEnv* /*env*/) {
    vantor_net_dns_SRVRecord::instance::set_private_priority_(self, p_value);
    return kUndefinedAtom;
}
int32_t vantor_net_dns_SRVRecord_instance_get_weight(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_dns_SRVRecord::instance::get_private_weight_(self);
}

Atom vantor_net_dns_SRVRecord_instance_set_weight(ScriptObject* self, int32_t p_value, MethodEnv* /*env*/) {
    vantor_net_dns_SRVRecord::instance::set_private_weight_(self, p_value);
    return kUndefinedAtom;
}
int32_t vantor_net_dns_SRVRecord_instance_get_port(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_dns_SRVRecord::instance::get_private_port_(self);
}

Atom vantor_net_dns_SRVRecord_instance_set_port(ScriptObject* self, int32_t p_value, MethodEnv* /*env*/) {
    vantor_net_dns_SRVRecord::instance::set_private_port_(self, p_value);
    return kUndefinedAtom;
}
::Quenvar::String* vantor_net_dns_SRVRecord_instance_get_target(ScriptObject* self, MethodEnv* /*env*/) {
    return vantor_net_dns_SRVRecord::instance::get_private_target_(self);
}

Atom vantor_net_dns_SRVRecord_instance_set_target(ScriptObject* self, ::Quenvar::String* p_value,
                                                  MethodEnv* /*env*/) {
    vantor_net_dns_SRVRecord::instance::set_private_target_(self, p_value);
    return kUndefinedAtom;
}

// ----- NetworkInfo

Atom vantor_net_NetworkInfo_iinit(EventDispatcherObject* self, MethodEnv* env) {
    vantor_net_NetworkInfo::constructBase(self, nullptr, env);
    env->toplevel()->throwArgumentError(ErrorId::CannotInstantiate,
                                        bodies::poolString(env, strings::NetworkInfo));
}

bool vantor_net_NetworkInfo_statics_get_isSupported(ClassClosure* /*self*/, MethodEnv* /*env*/) {
    return false;
}

EventDispatcherObject* vantor_net_NetworkInfo_statics_get_networkInfo(ClassClosure* /*self*/,
                                                                      MethodEnv* /*env*/) {
    return nullptr;
}

ScriptObject* vantor_net_NetworkInfo_instance_findInterfaces(EventDispatcherObject* /*self*/,
                                                             MethodEnv* /*env*/) {
    return nullptr;
}

// ----- DNSResolver

Atom vantor_net_dns_DNSResolver_iinit(EventDispatcherObject* self, MethodEnv* env) {
    vantor_net_dns_DNSResolver::constructBase(self, nullptr, env);
    return kUndefinedAtom;
}

bool vantor_net_dns_DNSResolver_statics_get_isSupported(ClassClosure* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_net_dns_DNSResolver_instance_lookup(EventDispatcherObject* self, ::Quenvar::String* /*p_host*/,
                                                ScriptObject* /*p_recordType*/, MethodEnv* env) {
    AvmCore* core = env->core();
    ScriptObject* event = constructBlockClass(
        env->toplevel(), ClassBlock::Api, vantor_events_ErrorEvent::classIndex,
        {stringToAtom(bodies::poolString(env, strings::error)), kFalseAtom, kFalseAtom,
         stringToAtom(core->formatErrorMessageV(coreplayer::PlayerErrorId::FeatureNotAvailableNow)),
         intToAtom(coreplayer::PlayerErrorId::FeatureNotAvailableNow)});
    vantor_events_EventDispatcher::instance::call_dispatchEvent(self, static_cast<EventObject*>(event));
    return kUndefinedAtom;
}

// ----- DNSResolverEvent

namespace ResolverEvent = vantor_events_DNSResolverEvent;

Atom vantor_events_DNSResolverEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                          bool p_cancelable, ::Quenvar::String* p_host,
                                          ScriptObject* p_resourceRecords, MethodEnv* env) {
    ResolverEvent::instance::storeSlotDefaults(self, env);
    ResolverEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    ResolverEvent::instance::call_set_host(self, p_host);
    ResolverEvent::instance::call_set_resourceRecords(self, p_resourceRecords);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_DNSResolverEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(
        env, ResolverEvent::classIndex, self,
        {stringToAtom(ResolverEvent::instance::call_get_host(self)),
         eventBodies::objectAtom(ResolverEvent::instance::call_get_resourceRecords(self))});
}

::Quenvar::String* vantor_events_DNSResolverEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::DNSResolverEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::host, strings::resourceRecords});
}

::Quenvar::String* vantor_events_DNSResolverEvent_instance_get_host(EventObject* self, MethodEnv* /*env*/) {
    return ResolverEvent::instance::get_private_host_(self);
}

Atom vantor_events_DNSResolverEvent_instance_set_host(EventObject* self, ::Quenvar::String* p_value,
                                                      MethodEnv* /*env*/) {
    ResolverEvent::instance::set_private_host_(self, p_value);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_DNSResolverEvent_instance_get_resourceRecords(EventObject* self,
                                                                          MethodEnv* /*env*/) {
    return ResolverEvent::instance::get_private_resourceRecords_(self);
}

Atom vantor_events_DNSResolverEvent_instance_set_resourceRecords(EventObject* self, ScriptObject* p_value,
                                                                 MethodEnv* /*env*/) {
    ResolverEvent::instance::set_private_resourceRecords_(self, p_value);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
