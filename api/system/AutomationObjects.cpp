#include "api/system/AutomationObjects.h"

#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ActionGeneratorClass::ActionGeneratorClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ActionGeneratorObject>) {
    createVanillaPrototype();
}

ConfigurationClass::ConfigurationClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

String* ConfigurationClass::get_testAutomationConfiguration() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    const coreplayer::CoreGlobals* process = player ? player->globals() : nullptr;
    const std::string text = process ? process->testAutomationConfiguration : std::string();
    return core()->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

bool StageCaptureEventObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventObject::gcTrace(gc, cursor);
}

StageCaptureEventClass::StageCaptureEventClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<StageCaptureEventObject>) {
    createVanillaPrototype();
}

bool StageCaptureEventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

StageCaptureClass::StageCaptureClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<StageCaptureObject>) {
    createVanillaPrototype();
}

bool StageCaptureClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
