#include "api/system/SecurityClass.h"

#include <string>
#include <vector>

#include "api/system/SandboxBridge.h"
#include "avm1/actions/ActionList.h"
#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {

using coreplayer::SecurityContext;
namespace ErrorIds = coreplayer::PlayerErrorId;

SecurityClass::SecurityClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

bool SecurityClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

coreplayer::PlayerToplevel* SecurityClass::playerToplevel() {
    return dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
}

coreplayer::CorePlayer* SecurityClass::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

SecurityContext* SecurityClass::caller() {
    coreplayer::PlayerToplevel* top = playerToplevel();
    if (!top) toplevel()->throwError(ErrorIds::NoActiveSecurityContext);
    // The player's own code runs without a security context.
    SecurityContext* context = top->getCallerSecurityContext();
    if (!context) top->throwSecurityError(ErrorIds::NoActiveSecurityContext);
    return context;
}

void SecurityClass::allowDomain(const Atom* domains, uint32_t count) {
    grant(domains, count, false);
}

void SecurityClass::allowInsecureDomain(const Atom* domains, uint32_t count) {
    grant(domains, count, true);
}

// Every argument is converted as script converts it, so null grants the domain "null".
void SecurityClass::grant(const Atom* domains, uint32_t count, bool insecure) {
    SecurityContext* context = caller();
    coreplayer::PlayerToplevel* top = playerToplevel();
    if (context->sandboxType == SecurityContext::kApplication)
        top->throwSecurityError(ErrorIds::ApplicationSandboxFeature);
    top->checkArgumentCount(int32_t(count), 1);
    std::vector<std::string> texts;
    texts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        String* text = core()->convertToString(domains[i]);
        Utf8StringHolder utf8(text);
        std::string copy(utf8.data, size_t(utf8.length));
        if (copy.find('\0') != std::string::npos)
            top->throwSecurityError(ErrorIds::AllowDomainArgumentNotString);
        texts.push_back(std::move(copy));
    }
    net::addDomainGrants(context, texts, insecure);
}

void SecurityClass::loadPolicyFile(String* url) {
    SecurityContext* context = caller();
    playerToplevel()->checkNullArgument(url, "url");
    Utf8StringHolder utf8(url);
    const std::string text(utf8.data, size_t(utf8.length));
    if (coreplayer::CorePlayer* owner = player(); owner && !text.empty())
        owner->loadPolicyFile(text, context);
}

bool SecurityClass::get_exactSettings() {
    return caller()->getExactSettings();
}

// Once the value was used to file a URL under a domain it is fixed.
void SecurityClass::set_exactSettings(bool value) {
    SecurityContext* context = caller();
    if (context->isExactSettingsLocked())
        playerToplevel()->throwSecurityError(ErrorIds::ExactSettingsAlreadyUsed);
    context->setExactSettings(value);
}

bool SecurityClass::get_disableAVM1Loading() {
    coreplayer::CorePlayer* owner = player();
    if (!owner) return false;
    if (owner->disableAVM1LoadingOption != 0) return owner->disableAVM1LoadingOption == 1;
    return owner->disableAVM1Loading;
}

void SecurityClass::set_disableAVM1Loading(bool value) {
    SecurityContext* context = caller();
    coreplayer::CorePlayer* owner = player();
    const SecurityContext* stageOwner = owner ? owner->getRootSecurityContext() : nullptr;
    const bool mayReachStage = stageOwner && (context == stageOwner || net::canAccess(context, stageOwner));
    if (!mayReachStage || !stageOwner->script3)
        playerToplevel()->throwSecurityError(ErrorIds::DisableAVM1LoadingRefused);
    owner->disableAVM1Loading = value;
}

String* SecurityClass::get_sandboxType() {
    static constexpr const char* kNames[] = {"remote",       "localWithFile", "localWithNetwork",
                                             "localTrusted", "runtime",       "application"};
    const int32_t sandbox = caller()->sandboxType;
    if (sandbox < 0 || sandbox > SecurityContext::kApplication) return nullptr;
    return core()->internStringLatin1(kNames[sandbox]);
}

// No page hosts the player on this platform, so there is no page domain to name.
String* SecurityClass::get_pageDomain() {
    caller();
    return nullptr;
}

void SecurityClass::showSettings(String* /*panel*/) {}

// ----- sandbox bridges

ScriptObject* SecurityClass::duplicateSandboxBridgeInputArguments(Atom owner, ScriptObject* arguments) {
    if (!isObjectAtom(owner) || owner == kNullObjectAtom || !arguments) return nullptr;
    const uint32_t length = arguments->getLengthProperty();
    if (length >= (uint32_t(1) << 29)) return nullptr;
    Toplevel* from = runningToplevel(toplevel());
    Toplevel* to = atomObject(owner)->toplevel();
    auto* arrayClass = dynamic_cast<ArrayClass*>(to->builtinClass(Toplevel::kArrayClass));
    if (!arrayClass) return nullptr;
    BridgeValueBuffer originals(core()->gc, length), copies(core()->gc, length);
    for (uint32_t i = 0; i < length; ++i) originals.values()[i] = arguments->getUintProperty(i);
    duplicateValues(length, originals.values(), from, to, copies.values());
    ArrayObject* copied = arrayClass->newArrayFromValues(copies.values(), length);
    return copied;
}

Atom SecurityClass::duplicateSandboxBridgeOutputArgument(Atom owner, Atom value) {
    if (!isObjectAtom(owner) || owner == kNullObjectAtom) return kNullObjectAtom;
    return duplicateValue(value, atomObject(owner)->toplevel(), runningToplevel(toplevel()));
}

}  // namespace Quenvar
