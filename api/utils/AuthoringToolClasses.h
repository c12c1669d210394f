#pragma once
// The authoring tool's custom actions, its dialog bridge and its command bridge, which
// only the authoring tool hosts: every use raises IllegalOperationError 2013, after the
// null checks of the names a custom-action call needs (TypeError 2007).

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class String;

class CustomActionsClass : public ClassClosure {
public:
    explicit CustomActionsClass(VTable* classVTable);

    // ----- natives
    void installActions(String* name, String* data);
    void uninstallActions(String* name);
    ScriptObject* get_actionsList();
    String* getActions(String* name);
};

class XMLUIClass : public ClassClosure {
public:
    explicit XMLUIClass(VTable* classVTable);

    // ----- natives
    String* getProperty(String* name);
    void setProperty(String* name, String* value);
    void accept();
    void cancel();
};

// The command bridge's package functions.
class OstrevanUtilScript {
public:
    // ----- natives; `global` is the global object of the running script
    [[noreturn]] static String* OVExecute(ScriptObject* global, String* command);
    [[noreturn]] static void OVEndCommand(ScriptObject* global, bool succeeded, String* result);
};

}  // namespace Quenvar
