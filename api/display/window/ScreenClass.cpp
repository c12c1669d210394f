/*
 * Answers script queries about screens by turning the records of a screen service into
 * ScreenObject instances. The service is chosen once, when the class object is built, and kept for
 * all later queries. Each query checks the privilege before it asks the service anything.
 */
#include "api/display/window/ScreenClass.h"

#include "api/display/window/ScreenObject.h"
#include "api/geom/RectangleObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PrivilegeCheck.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Falls back to a plain ScreenService when there is no player or it supplies none, so m_service is
// never null.
std::unique_ptr<coreplayer::ScreenService> serviceFor(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    if (playerCore && playerCore->player())
        if (auto service = playerCore->player()->createScreenService()) return service;
    return std::make_unique<coreplayer::ScreenService>();
}

}  // namespace

// The create proc refuses construction through the class; newScreen makes its instances directly
// instead.
ScreenClass::ScreenClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc), m_service(serviceFor(core())) {
    createVanillaPrototype();
}

// Without a record the screen is still created, but keeps its initial values.
ScreenObject* ScreenClass::newScreen(const coreplayer::ScreenRecord* record) {
    auto* screen = static_cast<ScreenObject*>(createNativeInstance<ScreenObject>(this));
    if (screen && record) screen->setFromRecord(*record);
    return screen;
}

ScriptObject* ScreenClass::screenArray(const std::optional<std::vector<coreplayer::ScreenRecord>>& records) {
    // No list at all gives null, while an empty list gives an empty array.
    if (!records) return nullptr;
    ArrayObject* list = ArrayClass::of(toplevel())->newArray();
    for (const coreplayer::ScreenRecord& record : *records) {
        ScreenObject* screen = newScreen(&record);
        if (!screen) continue;
        const Atom value = screen->toAtom();
        list->push(&value, 1);
    }
    return list;
}

ScreenObject* ScreenClass::get_mainScreen() {
    coreplayer::requirePrivilege(toplevel(), kScreenPrivilege);
    const std::optional<coreplayer::ScreenRecord> record = m_service->mainScreen();
    return newScreen(record ? &*record : nullptr);
}

ScriptObject* ScreenClass::get_screens() {
    coreplayer::requirePrivilege(toplevel(), kScreenPrivilege);
    return screenArray(m_service->screens());
}

ScriptObject* ScreenClass::getScreensForRectangle(ScriptObject* rect) {
    coreplayer::requirePrivilege(toplevel(), kScreenPrivilege);
    auto* rectangle = dynamic_cast<RectangleObject*>(rect);
    // A null and an object that is not a Rectangle both fail the cast and get the same error.
    if (!rectangle) toplevel()->throwNullArgumentError("rect");
    return screenArray(m_service->screensInRect(rectangle->toSRECTRoundingEachValue()));
}

}  // namespace Quenvar
