#pragma once
// The values that travel between workers without serialization: booleans, integer
// atoms (their whole payload) and doubles.

#include <cstdint>

#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"
#include "vm/workers/CrossWorkerValue.h"

namespace Quenvar {

class CrossWorkerBoolean final : public CrossWorkerValue {
public:
    explicit CrossWorkerBoolean(bool value) : m_value(value) {}
    Atom toAtom(Toplevel*) override { return boolToAtom(m_value); }
    CrossWorkerValue* clone() const override { return new CrossWorkerBoolean(m_value); }

private:
    const bool m_value;
};

class CrossWorkerInteger final : public CrossWorkerValue {
public:
    explicit CrossWorkerInteger(int64_t payload) : m_payload(payload) {}
    Atom toAtom(Toplevel*) override { return integerToAtom(m_payload); }
    CrossWorkerValue* clone() const override { return new CrossWorkerInteger(m_payload); }

private:
    const int64_t m_payload;
};

// Integral values that fit an integer atom arrive as one.
class CrossWorkerDouble final : public CrossWorkerValue {
public:
    explicit CrossWorkerDouble(double value) : m_value(value) {}
    Atom toAtom(Toplevel* toplevel) override { return toplevel->core()->doubleToAtom(m_value); }
    CrossWorkerValue* clone() const override { return new CrossWorkerDouble(m_value); }

private:
    const double m_value;
};

}  // namespace Quenvar
