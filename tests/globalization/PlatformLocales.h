#pragma once
// Fixtures of the service tests: the platform's own locale list with an en_US current
// locale around each test, and number format records owned by the test.

#include <gtest/gtest.h>

#include <memory>

#include "api/globalization/LocaleMatch.h"
#include "api/globalization/NumberFormatService.h"
#include "tests/globalization/LocaleRecords.h"

namespace coreplayer::globalization {

class PlatformLocalesFixture : public testing::Test {
protected:
    void SetUp() override { useCurrent("en_US"); }
    void TearDown() override { useCurrent("en_US"); }
    static void useCurrent(const char* identifier) {
        host::CFLocaleSetAvailableIdentifiers({});
        host::CFLocaleSetCurrentIdentifier(identifier);
        releaseAvailableLocales();
    }
};

struct NumberFormatDeleter {
    void operator()(NumberFormatRecord* record) const { destroyNumberFormat(record); }
};
using FormatPtr = std::unique_ptr<NumberFormatRecord, NumberFormatDeleter>;

inline FormatPtr makeFormat(uint32_t style, const char* name, GlobalizationStatus* status = nullptr) {
    GlobalizationStatus ignored = noError;
    RecordPtr requested = makeRecord(name);
    return FormatPtr(createNumberFormat(style, requested.get(), status ? status : &ignored));
}

}  // namespace coreplayer::globalization
