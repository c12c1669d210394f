#pragma once
// An object that writes its own printed form. The writer prints any such object through
// `writePrintable` without knowing what it is.

namespace Quenvar {

class PrintWriter;

class Printable {
public:
    virtual void print(PrintWriter& writer) const = 0;

protected:
    ~Printable() = default;
};

}  // namespace Quenvar
