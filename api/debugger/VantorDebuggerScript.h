#pragma once
// The package function of vantor.debugger: `enterDebugger` halts the running script in the
// core's debugger, which serves its client until it resumes; without a debugger it does
// nothing.

namespace Quenvar {

class ScriptObject;

class VantorDebuggerScript {
public:
    // ----- natives; `global` is the global object of the running script
    static void enterDebugger(ScriptObject* global);
};

}  // namespace Quenvar
