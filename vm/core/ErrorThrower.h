#pragma once
// What core structures need of the toplevel to raise a script error: the error of the
// builtin Error class with the given id, thrown and never returning. The toplevel
// implements it; code below the toplevel takes one where it may have to fail.

namespace Quenvar {

class ErrorThrower {
public:
    [[noreturn]] virtual void throwError(int errorId) = 0;

protected:
    ~ErrorThrower() = default;
};

}  // namespace Quenvar
