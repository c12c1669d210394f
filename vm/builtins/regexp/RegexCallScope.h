#pragma once
// Brackets every call into the pattern library made on behalf of script code: the
// library's recursion guard checks the native stack against the limit of the running
// code's core. The guard may not throw through the library, so it only stops the
// library and records the overflow; the scope raises it once the library has returned.

namespace Quenvar {

class AvmCore;
class MethodEnv;

// The environment of the innermost running script method, whose core's limit applies;
// null when no script method runs.
MethodEnv* regexRunningEnv(AvmCore* core);

class RegexCallScope {
public:
    explicit RegexCallScope(AvmCore* core);
    ~RegexCallScope();
    RegexCallScope(const RegexCallScope&) = delete;
    RegexCallScope& operator=(const RegexCallScope&) = delete;

    // Raises the stack overflow (or the pending interrupt) the guard met during the
    // last library call, if it met one.
    void raisePendingOverflow();

private:
    AvmCore* m_core;
    MethodEnv* m_env;
    MethodEnv* m_outerEnv;
};

}  // namespace Quenvar
