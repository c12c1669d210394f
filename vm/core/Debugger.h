#pragma once
// The debugger of a core. The debugging subsystem implements it and the host attaches
// it; the core holds it only while a debugger is attached, and error messages carry
// their text only then.

namespace Quenvar {

class Exception;

class Debugger {
public:
    virtual ~Debugger() = default;
    // Told of an exception before it is thrown: every exception that will not be caught,
    // and every other one too when the core passes all exceptions on. True when the
    // debugger handled it.
    virtual bool debuggerExceptionHook(Exception* /*exception*/, bool /*willBeCaught*/) { return false; }
};

}  // namespace Quenvar
