#pragma once
// The class object of System: process-level services, all static. The memory figures
// come from the page heap (pages of 4096 bytes) and the process's private resident
// pages. `gc` asks the collector for a full collection at its next collection point,
// for application or runtime content or under a debugger; pause and resume act only
// under a debugger. `exit` needs VANTOR_ENABLE_EXIT in the environment (any value) and
// goes to the application runtime host's exit and the application object's exit, which
// records the status and stops the main run loop; in a background worker it first asks
// for that worker's end. The text clipboard of this platform keeps nothing: a trusted
// `setClipboard` succeeds without effect.

#include <cstdint>

#include "ApiSlotStorage.h"
#include "base/memory/PageSize.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class String;
class ScriptObject;

class SystemClass : public ClassClosure {
public:
    static constexpr double kPageBytes = double(Zunder::kPageSize);
    static constexpr const char* kExitVariable = "VANTOR_ENABLE_EXIT";

    explicit SystemClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    // The one IME object, made on first use; null in a background worker.
    ScriptObject* get_ime();
    double get_totalMemoryNumber();
    double get_freeMemory();
    double get_privateMemory();
    // User plus system processor time of the process in seconds, over the processor
    // count, when the root movie comes from the engine maker's domain; else 0.
    double get_processCPUUsage();
    bool get_useCodePage();
    void set_useCodePage(bool value);
    String* get_vmVersion();
    void setClipboard(String* text);
    void pause();
    void resume();
    void exit(uint32_t code);
    void gc();
    void pauseForGCIfCollectionImminent(double imminence);
    void disposeXML(ScriptObject* node);

    abcblock::Api::vantor_system_System::statics::Slots m_slots;
    // gcTrace names m_slots.

private:
    bool inBackgroundWorker();
    bool debuggerAttached();
};

}  // namespace Quenvar
