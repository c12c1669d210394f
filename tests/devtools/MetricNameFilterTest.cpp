// Metric-name patterns: a name takes the flag of the deepest pattern it runs through.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "devtools/telemetry/MetricNameFilter.h"

namespace {

using coreplayer::MetricNameFilter;

struct Edit {
    const char* pattern;
    bool enabled;
};
struct Case {
    const char* what;
    std::vector<Edit> edits;
    std::vector<std::pair<const char*, bool>> answers;
};

TEST(MetricNameFilterTest, NamesTakeTheFlagOfTheDeepestPatternTheyRunThrough) {
    const Case cases[] = {
        {"nothing changed", {}, {{".gc.Mark", true}, {".rend", true}}},
        {"a disabled prefix",
         {{".gc", false}},
         {{".gc.Mark", false}, {".gc", false}, {".gcx", true}, {".rend", true}}},
        {"trailing dot and star name the same node",
         {{".gc.", false}, {".rend.*", false}},
         {{".gc.Mark", false}, {".rend.display", false}, {".as", true}}},
        {"a deeper pattern overrides",
         {{".gc", false}, {".gc.Mark", true}},
         {{".gc.Mark", true}, {".gc.Sweep", false}, {".gc.Mark.x", true}}},
        {"re-enabling collapses back", {{".gc", false}, {".gc", true}}, {{".gc.Mark", true}, {".gc", true}}},
        {"star disables everything",
         {{".gc.Mark", true}, {".rend", true}, {"*", false}},
         {{".gc.Mark", false}, {".rend", false}, {".x", false}}},
        {"star enables everything again",
         {{".gc", false}, {"*", false}, {"*", true}},
         {{".gc.Mark", true}, {".x", true}}},
        {"a sibling prefix is not a match",
         {{".gc.Mark", false}},
         {{".gc.Mark", false}, {".gc.Marker", true}, {".gc", true}}},
    };
    for (const Case& c : cases) {
        MetricNameFilter filter;
        for (const Edit& edit : c.edits) filter.setEnabled(edit.pattern, edit.enabled);
        for (auto [name, expected] : c.answers) {
            EXPECT_EQ(filter.isEnabled(name), expected) << c.what << ": " << name;
            EXPECT_EQ(filter.isEnabledCached(name), expected) << c.what << " (cached): " << name;
        }
    }
}

TEST(MetricNameFilterTest, EveryEditThatChangesAnAnswerInvalidatesTheCache) {
    MetricNameFilter filter;
    EXPECT_EQ(filter.generation(), 0u);
    EXPECT_FALSE(filter.setEnabled("*", true)) << "already enabled";
    EXPECT_EQ(filter.generation(), 0u);

    filter.setEnabled(".gc.Mark", false);
    EXPECT_FALSE(filter.isEnabledCached(".gc.Mark"));
    // Enabling ".gc" keeps its flag but drops the pattern below it: the cached answer
    // for ".gc.Mark" must not survive.
    filter.setEnabled(".gc", true);
    EXPECT_TRUE(filter.isEnabledCached(".gc.Mark"));
    EXPECT_GT(filter.generation(), 1u);
}

}  // namespace
