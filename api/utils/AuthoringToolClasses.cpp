/*
 * Offers scripts three authoring-tool interfaces and refuses each call. The custom-action methods
 * that take arguments check them for null first, and then every native ends in one shared helper
 * that throws, so none of them returns a value or changes state. The command bridge has no class
 * object here and reaches its toplevel through the global object it is given.
 */
#include "api/utils/AuthoringToolClasses.h"

#include "player/script/PlayerErrorId.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Being noreturn, this lets natives with a return type end in the call without a return statement.
[[noreturn]] void refuseOutsideTheAuthoringTool(Toplevel* toplevel) {
    toplevel->throwIllegalOperationError(coreplayer::PlayerErrorId::AuthoringToolOnly);
}

}  // namespace

CustomActionsClass::CustomActionsClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

void CustomActionsClass::installActions(String* name, String* data) {
    // The name is tested before the data, so when both are null the error names "name".
    if (!name) toplevel()->throwNullArgumentError("name");
    if (!data) toplevel()->throwNullArgumentError("data");
    refuseOutsideTheAuthoringTool(toplevel());
}

void CustomActionsClass::uninstallActions(String* name) {
    if (!name) toplevel()->throwNullArgumentError("name");
    refuseOutsideTheAuthoringTool(toplevel());
}

ScriptObject* CustomActionsClass::get_actionsList() {
    refuseOutsideTheAuthoringTool(toplevel());
}

String* CustomActionsClass::getActions(String* name) {
    if (!name) toplevel()->throwNullArgumentError("name");
    refuseOutsideTheAuthoringTool(toplevel());
}

XMLUIClass::XMLUIClass(VTable* classVTable) : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

// The name is not looked at, so a null one meets the same refusal as any other.
String* XMLUIClass::getProperty(String* /*name*/) {
    refuseOutsideTheAuthoringTool(toplevel());
}

void XMLUIClass::setProperty(String* /*name*/, String* /*value*/) {
    refuseOutsideTheAuthoringTool(toplevel());
}

void XMLUIClass::accept() {
    refuseOutsideTheAuthoringTool(toplevel());
}

void XMLUIClass::cancel() {
    refuseOutsideTheAuthoringTool(toplevel());
}

// The global object must not be null, as it is dereferenced to find the toplevel that throws.
String* OstrevanUtilScript::OVExecute(ScriptObject* global, String* /*command*/) {
    refuseOutsideTheAuthoringTool(global->toplevel());
}

void OstrevanUtilScript::OVEndCommand(ScriptObject* global, bool /*succeeded*/, String* /*result*/) {
    refuseOutsideTheAuthoringTool(global->toplevel());
}

}  // namespace Quenvar
