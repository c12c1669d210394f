/*
 * Checks how the heap configuration gets its values: built-in defaults, then environment variables
 * read during construction, then command-line options given to parseOption. The option test is
 * driven by a table in which each row names its expected effect as a short string. The checks
 * decode that string and also compare the other fields with a freshly built configuration, so an
 * option that changes too much fails as well. The environment is shared by the whole process, so a
 * test that sets a variable has to unset it again.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/memory/GCHeapConfig.h"

namespace Zunder {
namespace {

// The constructor reads the environment, so these values hold only while the limit variables are
// unset.
TEST(GCHeapConfig, DefaultsMatchThePlayersExpectations) {
    GCHeapConfig config;
    EXPECT_EQ(config.initialPages, 512u);
    EXPECT_EQ(config.hardLimit, UINT64_MAX);
    EXPECT_EQ(config.softLimit, 0u);
    EXPECT_EQ(config.oomExitCode, 0u);
    EXPECT_TRUE(config.useVirtualMemory);
    EXPECT_TRUE(config.returnMemory);
    EXPECT_FALSE(config.verbose);
    EXPECT_DOUBLE_EQ(config.loadFactors[0], 2.5);
    EXPECT_DOUBLE_EQ(config.loadCutoffs[5], 300);
    // The last cutoff is the largest double, so the last load factor applies however large the
    // heap gets.
    EXPECT_EQ(config.loadCutoffs[6], DBL_MAX);
    EXPECT_DOUBLE_EQ(config.loadCeiling, 1.15);
    EXPECT_DOUBLE_EQ(config.workRatio, 0.25);
}

TEST(GCHeapConfig, EnvironmentSetsTheLimits) {
    // The variables must be set before the object is built, since construction is when they are
    // read.
    setenv("ZUNDER_HEAP_LIMIT", "20000", 1);
    setenv("ZUNDER_HEAP_SOFT_LIMIT", "15000", 1);
    GCHeapConfig config;
    EXPECT_EQ(config.hardLimit, 20000u);
    EXPECT_EQ(config.softLimit, 15000u);

    // The digits before the x must not be taken as 12; the whole value is dropped and the default
    // stays.
    setenv("ZUNDER_HEAP_LIMIT", "12x", 1);
    unsetenv("ZUNDER_HEAP_SOFT_LIMIT");
    GCHeapConfig ignored;
    EXPECT_EQ(ignored.hardLimit, UINT64_MAX) << "a value that is not a decimal number is ignored";
    EXPECT_EQ(ignored.softLimit, 0u);
    // Without this, configurations built by later tests in the same process would start from the
    // leftover value.
    unsetenv("ZUNDER_HEAP_LIMIT");
}

struct OptionCase {
    const char* option;
    const char* value;  // the next argument
    bool recognised;
    bool invalid;
    // Compared by prefix or as a whole in the checks. Text that matches no check demands that the
    // fields stay as they were.
    std::string effect;  // which field changes, checked below
};

TEST(GCHeapConfig, ParseOptionTable) {
    // Recognised and invalid are separate answers: a known option with a bad value gives true for
    // both, an unknown one false for both. A -load list alternates factors and cutoffs, and the
    // last factor gets the open-ended cutoff: 3,10,2 means 3 up to 10, then 2, while in 3,10 the
    // trailing 10 is dropped. Thirteen numbers fill the seven slots; fifteen would need an eighth
    // and are refused. For -gcwork, 0 is refused and 1.0 is still accepted.
    const OptionCase cases[] = {
        {"-memstats", nullptr, true, false, "stats"},
        {"-memstats-verbose", nullptr, true, false, "stats+verbose"},
        {"-eagersweep", nullptr, true, false, "eagersweep"},
        {"-memlimit=4096", nullptr, true, false, "hard 4096"},
        {"-memlimit 77", nullptr, true, false, "hard 77"},
        {"-memlimit== 12", nullptr, true, false, "hard 12"},
        {"-memlimit8", nullptr, true, false, "hard 8"},
        {"-memlimit", "300", true, false, "hard 300"},
        {"-memlimit", nullptr, true, true, ""},
        {"-memlimit=-5", nullptr, true, true, ""},
        {"-load=3,10,2", nullptr, true, false, "load 3/10 2/max"},
        {"-load", "3,10,2", true, false, "load 3/10 2/max"},
        {"-load=3,10", nullptr, true, false, "load 3/max"},
        {"-load=1.0", nullptr, true, true, ""},
        {"-load=3,-1,2", nullptr, true, true, ""},
        {"-load=3,10,", nullptr, true, true, ""},
        {"-load=3;10", nullptr, true, true, ""},
        {"-load=2,1,2,2,2,3,2,4,2,5,2,6,2", nullptr, true, false, "load 7 factors"},
        {"-load=2,1,2,2,2,3,2,4,2,5,2,6,2,7,2", nullptr, true, true, ""},
        {"-loadCeiling=1.5", nullptr, true, false, "ceiling 1.5"},
        {"-loadCeiling=0.9", nullptr, true, true, ""},
        {"-loadCeiling=1.5x", nullptr, true, true, ""},
        {"-gcwork=0.5", nullptr, true, false, "work 0.5"},
        {"-gcwork=1.0", nullptr, true, false, "work 1"},
        {"-gcwork=0", nullptr, true, true, ""},
        {"-gcwork=1.01", nullptr, true, true, ""},
        {"-nosuchoption", nullptr, false, false, ""},
        {"-memstatsx", nullptr, false, false, ""},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(std::string(c.option) + (c.value ? std::string(" ") + c.value : ""));
        GCHeapConfig config;
        // Built from the same environment as config, so settings that come from there do not count
        // as effects of the option.
        const GCHeapConfig before;
        bool invalid = false;
        EXPECT_EQ(config.parseOption(c.option, c.value, invalid), c.recognised);
        EXPECT_EQ(invalid, c.invalid);

        const std::string& effect = c.effect;
        // The stress configuration in the environment sweeps eagerly from the start.
        EXPECT_EQ(config.collectionStats, effect.rfind("stats", 0) == 0);
        EXPECT_EQ(config.verbose, effect == "stats+verbose");
        EXPECT_EQ(config.eagerSweep, before.eagerSweep || effect == "eagersweep");
        if (effect.rfind("hard ", 0) == 0) {
            // Skips the five characters of the prefix: "hard 4096" leaves "4096".
            EXPECT_EQ(config.hardLimit, std::stoull(effect.substr(5)));
        } else {
            EXPECT_EQ(config.hardLimit, before.hardLimit);
        }
        if (effect == "load 3/10 2/max") {
            EXPECT_EQ(config.loadFactors[0], 3.0);
            EXPECT_EQ(config.loadCutoffs[0], 10.0);
            EXPECT_EQ(config.loadFactors[1], 2.0);
            EXPECT_EQ(config.loadCutoffs[1], DBL_MAX);
        } else if (effect == "load 3/max") {
            EXPECT_EQ(config.loadFactors[0], 3.0);
            EXPECT_EQ(config.loadCutoffs[0], DBL_MAX);
        } else if (effect == "load 7 factors") {
            EXPECT_EQ(config.loadCutoffs[5], 6.0);
            EXPECT_EQ(config.loadCutoffs[6], DBL_MAX);
        } else {
            // Covers refused lists too. In 3,-1,2 the first number is good, yet the table must not
            // end up partly overwritten.
            for (int i = 0; i < GCHeapConfig::kLoadTableSize; ++i) {
                EXPECT_EQ(config.loadFactors[i], before.loadFactors[i]);
                EXPECT_EQ(config.loadCutoffs[i], before.loadCutoffs[i]);
            }
        }
        // A refused ceiling such as 0.9 must leave the earlier value in place.
        EXPECT_EQ(config.loadCeiling, effect == "ceiling 1.5" ? 1.5 : before.loadCeiling);
        EXPECT_EQ(config.workRatio, effect == "work 0.5" ? 0.5 : effect == "work 1" ? 1.0 : before.workRatio);
    }
}

}  // namespace
}  // namespace Zunder
