/*
 * Serves the process-level requests of script: memory and processor figures, the clipboard,
 * pausing, exit and garbage collection. Each call starts from the core and, where it needs more,
 * casts it to the player's core or the toplevel to the player's toplevel. Where a cast fails, the
 * settings and the processor figure fall back to plain defaults. Several calls are gated first by
 * the worker they run in, by an attached debugger or by the caller's security context.
 */
#include "api/system/SystemClass.h"

#include <cmath>
#include <cstdlib>

#include "ApiCallsPackage.vantor.system.h"
#include "api/ApiClassLookup.h"
#include "api/system/IMEClass.h"
#include "avm1/actions/ActionList.h"
#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/VMPIMemory.h"
#include "base/platform/PlatformProcessor.h"
#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"
#include "player/script/ApplicationRuntime.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "player/workers/WorkerIsolate.h"
#include "vm/builtins/xml/E4XNode.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"
#include "vm/workers/Aggregate.h"
#include "vm/workers/Isolate.h"

namespace Quenvar {

namespace {

// Null for a core that is not the player's own, so callers test the result before use.
coreplayer::CorePlayer* systemPlayerOf(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

}  // namespace

SystemClass::SystemClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

bool SystemClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    // The static slots hold the IME object; without this trace the collector could free it while
    // the slot still refers to it.
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

ScriptObject* SystemClass::get_ime() {
    namespace System = abcblock::Api::vantor_system_System;
    // Tested before the slot is touched, so a background worker neither makes nor stores an IME
    // object.
    if (inBackgroundWorker()) return nullptr;
    if (!System::statics::get_private_theIME(this)) {
        auto* imeClass = static_cast<IMEClass*>(
            blockClass(toplevel(), ClassBlock::Api, abcblock::Api::vantor_system_IME::classIndex));
        System::statics::set_private_theIME(this, imeClass->makeInstance());
    }
    return System::statics::get_private_theIME(this);
}

bool SystemClass::inBackgroundWorker() {
    Isolate* isolate = core()->boundIsolate();
    // A core bound to no isolate counts as foreground, just like the primordial worker.
    return isolate && !isolate->isPrimordial();
}

bool SystemClass::debuggerAttached() {
    return core()->debugger != nullptr;
}

double SystemClass::get_totalMemoryNumber() {
    // The page count becomes a double before the multiplication, so a large heap cannot overflow
    // an integer: 256 used pages give 1048576 bytes.
    return double(core()->gc->heap()->usedPages()) * kPageBytes;
}

double SystemClass::get_freeMemory() {
    const Zunder::GCHeap* heap = core()->gc->heap();
    // Pages the heap holds but does not use: 1000 in total with 600 used give 400 pages, or
    // 1638400 bytes. Both counts are converted before the subtraction, so the difference is not
    // taken in an integer type.
    return (double(heap->totalHeapPages()) - double(heap->usedPages())) * kPageBytes;
}

double SystemClass::get_privateMemory() {
    // Counted for the whole process and not from the collector's heap, so it need not equal the
    // sum of total and free memory.
    return double(Zunder::vmpiPrivateResidentPages()) * kPageBytes;
}

double SystemClass::get_processCPUUsage() {
    coreplayer::CorePlayer* player = systemPlayerOf(core());
    if (!player || !player->isRootFromMakerDomain()) return 0;
    return Zunder::platformCpuTimePerProcessor();
}

bool SystemClass::get_useCodePage() {
    coreplayer::CorePlayer* player = systemPlayerOf(core());
    return player && player->useCodePage;
}

void SystemClass::set_useCodePage(bool value) {
    // The flag lives on the player, not on this class; without a player the write is dropped and
    // the getter answers false.
    if (coreplayer::CorePlayer* player = systemPlayerOf(core())) player->useCodePage = value;
}

String* SystemClass::get_vmVersion() {
    return core()->newStringLatin1("2.1 sec tolvane");
}

void SystemClass::setClipboard(String* text) {
    // This return comes before the null test, so in a background worker a null text is ignored and
    // raises no TypeError.
    if (inBackgroundWorker()) return;
    if (!text)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter, core()->newStringLatin1("text"));
    auto* top = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    const coreplayer::SecurityContext* caller = top ? top->getCallerSecurityContext() : nullptr;
    // The platform's text clipboard keeps nothing, so trusted content is done here.
    if (!net::isTrustedContent(caller))
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::UserInteractionRequired);
}

void SystemClass::pause() {
    coreplayer::CorePlayer* player = systemPlayerOf(core());
    if (player && debuggerAttached()) player->pause();
}

void SystemClass::resume() {
    coreplayer::CorePlayer* player = systemPlayerOf(core());
    if (player && debuggerAttached()) player->resume();
}

void SystemClass::exit(uint32_t code) {
    // Comes before the environment test, so a background worker's end is requested whether or not
    // the variable is set.
    coreplayer::terminateCallingWorker(*core(), toplevel());
    auto* top = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    if (!top) return;
    if (!std::getenv(kExitVariable))
        top->throwSecurityError(coreplayer::PlayerErrorId::SystemExitUnavailable);
    // The unsigned code is reinterpreted as signed for the host, so 4294967295 arrives as -1.
    if (auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core()))
        coreplayer::exitApplication(*playerCore, int32_t(code));
}

void SystemClass::gc() {
    // A debugger skips the whole caller test. Without one, a missing security context throws,
    // while a context outside the application and runtime sandboxes returns silently and requests
    // nothing.
    if (!debuggerAttached()) {
        auto* top = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
        const coreplayer::SecurityContext* caller = top ? top->getCallerSecurityContext() : nullptr;
        // The throw must not return, since the next statement reads through the caller pointer.
        if (!caller) toplevel()->throwError(coreplayer::PlayerErrorId::NoActiveSecurityContext);
        if (caller->sandboxType != coreplayer::SecurityContext::kApplication &&
            caller->sandboxType != coreplayer::SecurityContext::kRuntime)
            return;
    }
    // Only a flag is set, so no collection runs inside this call and script continues before
    // memory is reclaimed.
    core()->gc->policy().collectionRequested = true;
}

void SystemClass::pauseForGCIfCollectionImminent(double imminence) {
    // Only NaN is replaced by 0.75; other values, negative or above 1 included, go to the
    // collector unchanged.
    core()->gc->maybeCollect(std::isnan(imminence) ? 0.75 : imminence);
}

// The argument is typed XML, so a non-null one is an XML object.
void SystemClass::disposeXML(ScriptObject* node) {
    if (!node) return;
    if (E4XNode* tree = static_cast<XMLObject*>(node)->node()) tree->dispose();
}

}  // namespace Quenvar
