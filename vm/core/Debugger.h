#pragma once
// The debugger of a core. The debugging subsystem implements it and the host attaches
// it; the core holds it only while a debugger is attached, and error messages carry
// their text only then.

namespace Quenvar {

class Debugger {
public:
    virtual ~Debugger() = default;
};

}  // namespace Quenvar
