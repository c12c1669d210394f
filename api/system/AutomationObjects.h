#pragma once
// The native halves of test automation. This platform has no harness that replays input
// or captures the stage: the action generator replays nothing, the device configuration
// keeps nothing, a stage capture captures nothing and answers its empty values; the
// automation configuration is the text the process was given (none here).

#include "ApiSlotStorage.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ActionGeneratorObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;

    // ----- natives
    void generateActions(ScriptObject* /*actions*/) {}
};

class ActionGeneratorClass : public ClassClosure {
public:
    explicit ActionGeneratorClass(VTable* classVTable);
};

class ConfigurationClass : public ClassClosure {
public:
    explicit ConfigurationClass(VTable* classVTable);

    // ----- natives
    String* get_testAutomationConfiguration();
    String* get_deviceConfiguration() { return nullptr; }
    void set_deviceConfiguration(String* /*configuration*/) {}
};

class StageCaptureEventObject : public EventObject {
public:
    StageCaptureEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_automation_StageCaptureEvent::instance::Slots m_slots;
    // gcTrace names m_slots.
};

class StageCaptureEventClass : public ClassClosure {
public:
    explicit StageCaptureEventClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the class object (CAPTURE).
    abcblock::Api::vantor_automation_StageCaptureEvent::statics::Slots m_slots;
    // gcTrace names m_slots.
};

class StageCaptureObject : public EventDispatcherObject {
public:
    StageCaptureObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

    // ----- natives
    void capture(String* /*type*/) {}
    void cancel() {}
    String* get_fileNameBase() { return nullptr; }
    void set_fileNameBase(String* /*name*/) {}
    ScriptObject* get_clipRect() { return nullptr; }
    void set_clipRect(ScriptObject* /*rect*/) {}
    ScriptObject* captureBitmapData() { return nullptr; }
    String* get_captureSource() { return nullptr; }
    void set_captureSource(String* /*source*/) {}
    double get_capturePTS() { return 0; }
    void set_capturePTS(double /*pts*/) {}
};

class StageCaptureClass : public ClassClosure {
public:
    explicit StageCaptureClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the class object (the six capture modes).
    abcblock::Api::vantor_automation_StageCapture::statics::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
