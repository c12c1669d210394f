/*
 * Fills in the heap configuration in layers: the constructor sets built-in defaults and then lets
 * environment variables override them, and each later parseOption call overwrites single settings.
 * All text goes through strict parsers that reject trailing characters, so "12k" is refused rather
 * than read as 12. A refused environment limit leaves the default standing without any report,
 * while a refused option value is reported through `invalid`.
 */
#include "base/memory/GCHeapConfig.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "base/memory/VMPIMemory.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

namespace {

// A whole decimal number (no sign, no blanks), saturating instead of overflowing.
bool parseDecimalPages(const char* text, uint64_t& result) {
    if (!text || !*text) return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        const uint64_t digit = uint64_t(*p - '0');
        // The test runs before the multiplication, so the product cannot wrap. For
        // 18446744073709551616 the last step has value 1844674407370955161 and digit 6; the bound
        // is 1844674407370955160, so the result becomes UINT64_MAX, and further digits keep it
        // there.
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    // Written only once the whole text has passed, because parseOption hands in hardLimit itself
    // and a bad value must leave it as it was.
    result = value;
    return true;
}

// A number that fills the whole text.
bool parseWholeDouble(const char* text, double& result) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // This stores into `result` even when the text is then rejected, so callers pass a local and
    // copy it after their range check.
    result = std::strtod(text, &end);
    return end != text && *end == '\0';
}

void applyEnvironmentLimit(const char* name, uint64_t& limit) {
    uint64_t pages;
    if (parseDecimalPages(vmpiGetenv(name), pages)) limit = pages;
}

// "f1,c1,f2,c2,...,fn" or the same ending after a cutoff: each factor above 1.0, each
// cutoff at least 0, at most kLoadTableSize factors; the last factor covers all sizes.
bool parseLoadTable(const char* text, double (&factors)[GCHeapConfig::kLoadTableSize],
                    double (&cutoffs)[GCHeapConfig::kLoadTableSize]) {
    double numbers[2 * GCHeapConfig::kLoadTableSize];
    int count = 0;
    const char* p = text;
    for (;;) {
        // Checked before each store: a full table is 14 numbers, and a fifteenth would run past
        // the array.
        if (count == 2 * GCHeapConfig::kLoadTableSize) return false;
        char* end = nullptr;
        numbers[count] = std::strtod(p, &end);
        if (end == p) return false;
        ++count;
        if (*end == '\0') break;
        if (*end != ',') return false;
        p = end + 1;
    }
    const int factorCount = (count + 1) / 2;
    for (int i = 0; i < count; ++i) {
        const bool isFactor = i % 2 == 0;
        // Written as negated comparisons so that a NaN, which strtod accepts, fails too.
        if (isFactor ? !(numbers[i] > 1.0) : !(numbers[i] >= 0.0)) return false;
    }
    for (int i = 0; i < factorCount; ++i) {
        factors[i] = numbers[2 * i];
        // "3,10,2" gives count 3 and two factors: 3 up to cutoff 10, then 2 with DBL_MAX. A cutoff
        // after the last factor, as in "3,10,2,50", is checked but replaced by DBL_MAX. Entries
        // past factorCount keep their earlier values.
        cutoffs[i] = i == factorCount - 1 ? DBL_MAX : numbers[2 * i + 1];
    }
    return true;
}

}  // namespace

GCHeapConfig::GCHeapConfig()
    : useVirtualMemory(kPlatformUsesVirtualMemory),
      commitAcrossBlocks(kPlatformCanCommitCommittedMemory),
      loadFactors{2.5, 2.0, 1.75, 1.5, 1.25, 1.2, 1.125},
      loadCutoffs{10, 25, 50, 75, 150, 300, DBL_MAX} {
    applyEnvironmentLimit("ZUNDER_HEAP_LIMIT", hardLimit);
    applyEnvironmentLimit("ZUNDER_HEAP_SOFT_LIMIT", softLimit);
    // The collectors' stress configuration sweeps at once.
    if (vmpiGetenv("ZUNDER_GC_STRESS")) eagerSweep = true;
}

bool GCHeapConfig::parseOption(const char* option, const char* value, bool& invalid) {
    if (!option) return false;
    if (std::strcmp(option, "-memstats") == 0) {
        collectionStats = true;
        return true;
    }
    if (std::strcmp(option, "-memstats-verbose") == 0) {
        collectionStats = true;
        verbose = true;
        return true;
    }
    if (std::strcmp(option, "-eagersweep") == 0) {
        eagerSweep = true;
        return true;
    }

    // Options with a value; a longer name is tried before a name that is its prefix.
    static const char* const kValueOptions[] = {"-memlimit", "-loadCeiling", "-load", "-gcwork"};
    for (const char* name : kValueOptions) {
        const size_t length = std::strlen(name);
        if (std::strncmp(option, name, length) != 0) continue;
        const char* text = option + length;
        while (*text == '=' || *text == ' ' || *text == '\t') ++text;
        // "-memlimit=" with nothing behind it also falls back to `value`, which may be null; the
        // parsers and the `text &&` test below turn that into an invalid value.
        if (*text == '\0') text = value;

        bool valid = false;
        if (std::strcmp(name, "-memlimit") == 0) {
            valid = parseDecimalPages(text, hardLimit);
        } else if (std::strcmp(name, "-loadCeiling") == 0) {
            double ceiling;
            valid = parseWholeDouble(text, ceiling) && ceiling >= 1.0;
            if (valid) loadCeiling = ceiling;
        } else if (std::strcmp(name, "-load") == 0) {
            valid = text && parseLoadTable(text, loadFactors, loadCutoffs);
        } else {
            double ratio;
            valid = parseWholeDouble(text, ratio) && ratio > 0.0 && ratio <= 1.0;
            if (valid) workRatio = ratio;
        }
        // `invalid` is only ever set, never cleared, so the caller initializes it and can pass one
        // flag through several calls.
        if (!valid) invalid = true;
        return true;
    }
    return false;
}

}  // namespace Zunder
