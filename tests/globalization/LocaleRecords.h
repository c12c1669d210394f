#pragma once
// Records owned by the test that made them.

#include <memory>

#include "api/globalization/LocaleRecord.h"

namespace coreplayer::globalization {

struct RecordDeleter {
    void operator()(LocaleRecord* record) const { freeLocaleRecord(record); }
};
using RecordPtr = std::unique_ptr<LocaleRecord, RecordDeleter>;

inline RecordPtr makeRecord(const char* name) {
    GlobalizationStatus status = noError;
    return RecordPtr(createLocaleRecord(name, &status));
}

}  // namespace coreplayer::globalization
