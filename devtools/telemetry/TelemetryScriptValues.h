#pragma once
// Script values as telemetry values and back: the value of a script's metric and the
// result of its command handler go out, the parameters of a profiler's command come in.
//
// Outgoing, a value met twice in one conversion is converted once, so shared and cyclic
// structures keep their shape; a plain object's properties are read when it is
// converted, which for metrics and replies is inside the call that writes them.
// Functions and atoms of no kind convert to null, undefined too. Incoming, the same
// telemetry object gives the same script object.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "devtools/telemetry/TelemetryValue.h"
#include "vm/core/Atom.h"

namespace Quenvar {
class Toplevel;
}

namespace Zunder {
class AtomList;
}

namespace coreplayer {

class TelemetryCycleGroup;

// What one outgoing conversion has built, by script value. Each entry holds a table
// reference, released by `clear` (and the destructor), and keeps its script value alive,
// so that no new object at a dead one's address is taken for it.
class TelemetryConversionTable {
public:
    TelemetryConversionTable();
    ~TelemetryConversionTable();
    TelemetryConversionTable(const TelemetryConversionTable&) = delete;
    TelemetryConversionTable& operator=(const TelemetryConversionTable&) = delete;
    void clear();

private:
    friend class TelemetryValueBuilder;
    std::unordered_map<Quenvar::Atom, TelemetryRefObject*> m_built;
    std::unique_ptr<Zunder::AtomList> m_keep;  // the keys of m_built, counted
    // The objects whose contents are being converted, outermost first.
    std::vector<TelemetryRefObject*> m_inProgress;
    TelemetryCycleGroup* m_group = nullptr;
};

// `dictionariesAsObjects`: content before version 10 sends a Dictionary as a plain object.
TelemetryValue atomToTelemetryValue(Quenvar::Toplevel* toplevel, Quenvar::Atom value,
                                    TelemetryConversionTable& table, bool dictionariesAsObjects = false);

// Classes are looked up and objects made in `toplevel`. Kinds without a script form
// (XML, vectors, dictionaries) come in as undefined.
Quenvar::Atom telemetryValueToAtom(const TelemetryValue& value, Quenvar::Toplevel* toplevel);

}  // namespace coreplayer
