// The OpenType layout lookups: hand-built GSUB, GPOS and GDEF tables for each lookup
// type, feature selection, glyph skipping, hostile tables, and the Debian fonts' own
// ligatures and kerning.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/display/LayoutRunFixture.h"
#include "tests/display/LayoutTestSupport.h"
#include "tests/display/OpenTypeTableWriter.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/fonts/OpenTypeLayout.h"

namespace coreplayer {
namespace {

using namespace fonttest;

const uint32_t kOtlTest[] = {otlTag("test")};

int32_t otlApply(OtlFont& font, uint32_t table, LayoutRunFixture& run, int32_t contextStart = 0,
                 int32_t rangeStart = 0, LayoutFilter filter = nullptr, void* object = nullptr) {
    int32_t end = run.length();
    return layoutApply(font.font(), table, otlTag("latn"), otlTag("dflt"), kOtlTest, 1, &run, contextStart,
                       end, rangeStart, end, filter, object);
}

OtlNode otlExtension(uint32_t type, const OtlNode& inner) {
    OtlNode n;
    n.u16(1).u16(type).u32(8);
    n.head.bytes(inner.bytes());
    return n;
}
// Context format 1 with one rule: input glyphs after the first, records {sequence, lookup}.
OtlNode otlContext1(uint32_t first, const std::vector<uint32_t>& rest,
                    const std::vector<std::pair<uint32_t, uint32_t>>& records) {
    OtlNode rule;
    rule.u16(uint32_t(rest.size() + 1)).u16(uint32_t(records.size()));
    for (uint32_t g : rest) rule.u16(g);
    for (auto [s, l] : records) rule.u16(s).u16(l);
    OtlNode set;
    set.u16(1).offset(std::move(rule));
    OtlNode n;
    n.u16(1).offset(otlCoverage({first})).u16(1).offset(std::move(set));
    return n;
}
// Context format 2 over classes: class 1 = glyphs 10-19, class 2 = 20-29; one rule in the
// set of class 1.
OtlNode otlContext2(const std::vector<uint32_t>& restClasses,
                    const std::vector<std::pair<uint32_t, uint32_t>>& records) {
    OtlNode rule;
    rule.u16(uint32_t(restClasses.size() + 1)).u16(uint32_t(records.size()));
    for (uint32_t c : restClasses) rule.u16(c);
    for (auto [s, l] : records) rule.u16(s).u16(l);
    OtlNode set;
    set.u16(1).offset(std::move(rule));
    OtlNode n;
    n.u16(2)
        .offset(otlCoverageRange(10, 19))
        .offset(otlClasses({{10, 19, 1}, {20, 29, 2}}))
        .u16(2)
        .u16(0)
        .offset(std::move(set));
    return n;
}
OtlNode otlContext3(const std::vector<std::vector<uint32_t>>& inputs,
                    const std::vector<std::pair<uint32_t, uint32_t>>& records) {
    OtlNode n;
    n.u16(3).u16(uint32_t(inputs.size())).u16(uint32_t(records.size()));
    for (const auto& c : inputs) n.offset(otlCoverage(c));
    for (auto [s, l] : records) n.u16(s).u16(l);
    return n;
}
// Chained context format 3: backtrack (nearest first), input and lookahead coverages.
OtlNode otlChain3(const std::vector<std::vector<uint32_t>>& backtrack,
                  const std::vector<std::vector<uint32_t>>& input,
                  const std::vector<std::vector<uint32_t>>& lookahead,
                  const std::vector<std::pair<uint32_t, uint32_t>>& records) {
    OtlNode n;
    n.u16(3).u16(uint32_t(backtrack.size()));
    for (const auto& c : backtrack) n.offset(otlCoverage(c));
    n.u16(uint32_t(input.size()));
    for (const auto& c : input) n.offset(otlCoverage(c));
    n.u16(uint32_t(lookahead.size()));
    for (const auto& c : lookahead) n.offset(otlCoverage(c));
    n.u16(uint32_t(records.size()));
    for (auto [s, l] : records) n.u16(s).u16(l);
    return n;
}
// A rule set of one chained rule over glyph ids or classes.
OtlNode otlChainRuleSet(const std::vector<uint32_t>& backtrack, const std::vector<uint32_t>& rest,
                        const std::vector<uint32_t>& lookahead,
                        const std::vector<std::pair<uint32_t, uint32_t>>& records) {
    OtlNode rule;
    rule.u16(uint32_t(backtrack.size()));
    for (uint32_t v : backtrack) rule.u16(v);
    rule.u16(uint32_t(rest.size() + 1));
    for (uint32_t v : rest) rule.u16(v);
    rule.u16(uint32_t(lookahead.size()));
    for (uint32_t v : lookahead) rule.u16(v);
    rule.u16(uint32_t(records.size()));
    for (auto [s, l] : records) rule.u16(s).u16(l);
    OtlNode set;
    set.u16(1).offset(std::move(rule));
    return set;
}
// Chained context format 1, one rule.
OtlNode otlChain1(uint32_t first, const std::vector<uint32_t>& backtrack, const std::vector<uint32_t>& rest,
                  const std::vector<uint32_t>& lookahead,
                  const std::vector<std::pair<uint32_t, uint32_t>>& records) {
    OtlNode n;
    n.u16(1).offset(otlCoverage({first})).u16(1).offset(otlChainRuleSet(backtrack, rest, lookahead, records));
    return n;
}
// Chained context format 2 over the classes of otlContext2 for all three sequences.
OtlNode otlChain2(const std::vector<uint32_t>& backtrack, const std::vector<uint32_t>& rest,
                  const std::vector<uint32_t>& lookahead,
                  const std::vector<std::pair<uint32_t, uint32_t>>& records) {
    auto classes = [] { return otlClasses({{10, 19, 1}, {20, 29, 2}}); };
    OtlNode n;
    n.u16(2).offset(otlCoverageRange(10, 19)).offset(classes()).offset(classes()).offset(classes());
    n.u16(2).u16(0).offset(otlChainRuleSet(backtrack, rest, lookahead, records));
    return n;
}

struct OtlSubstitutionCase {
    const char* name;
    std::vector<OtlLookup> lookups;
    std::vector<uint32_t> input;
    std::vector<uint32_t> output;
    int32_t contextStart = 0;
};

TEST(OpenTypeLayout, SubstitutionLookupTypes) {
    // Lookup 1 (reached only through contexts) adds 100 to glyphs 10-29.
    OtlLookup plus100{1, 0, {otlSingle1({10, 11, 12, 20, 21}, 100)}};
    const std::vector<OtlSubstitutionCase> cases = {
        {"single delta", {{1, 0, {otlSingle1({5, 6}, 10)}}}, {5, 7, 6}, {15, 7, 16}},
        {"single delta wraps", {{1, 0, {otlSingle1({5}, -6)}}}, {5}, {65535}},
        {"single list", {{1, 0, {otlSingle2({5, 6}, {50, 60})}}}, {6, 5}, {60, 50}},
        {"multiple", {{2, 0, {otlMultiple(5, {7, 8, 9})}}}, {4, 5, 6}, {4, 7, 8, 9, 6}},
        {"alternate takes the first", {{3, 0, {otlAlternate(5, {70, 71})}}}, {5}, {70}},
        {"ligature first match", {{4, 0, {otlLigatures(5, {{90, 6, 7}, {91, 6}})}}}, {5, 6, 8}, {91, 8}},
        {"ligature longest listed first",
         {{4, 0, {otlLigatures(5, {{90, 6, 7}, {91, 6}})}}},
         {5, 6, 7},
         {90}},
        // Ligatures whose second component differs are passed, whatever their length.
        {"ligature past other seconds",
         {{4, 0, {otlLigatures(5, {{90, 7, 6}, {91, 8}, {92, 6, 6}, {93, 6}, {94}})}}},
         {5, 6, 5, 7, 6, 5, 4, 5},
         {93, 90, 94, 4, 94}},
        // A ligature of one component stops the pass over those whose second differs.
        {"ligature of one component",
         {{4, 0, {otlLigatures(5, {{90, 7, 6}, {91, 8}, {94}, {95, 4}})}}},
         {5, 4},
         {94, 4}},
        {"second subtable", {{1, 0, {otlSingle1({9}, 1), otlSingle1({5}, 2)}}}, {5}, {7}},
        {"extension", {{7, 0, {otlExtension(1, otlSingle1({5}, 3))}}}, {5}, {8}},
        {"context glyphs", {{5, 0, {otlContext1(10, {11}, {{1, 1}})}}, plus100}, {10, 11, 10}, {10, 111, 10}},
        {"context classes",
         {{5, 0, {otlContext2({2}, {{0, 1}, {1, 1}})}}, plus100},
         {12, 21, 12},
         {112, 121, 12}},
        {"context coverages",
         {{5, 0, {otlContext3({{10}, {12}}, {{0, 1}})}}, plus100},
         {10, 12, 10},
         {110, 12, 10}},
        {"chain glyphs",
         {{6, 0, {otlChain1(11, {10}, {}, {12}, {{0, 1}})}}, plus100},
         {10, 11, 12, 11},
         {10, 111, 12, 11}},
        {"chain classes",
         {{6, 0, {otlChain2({2}, {}, {2}, {{0, 1}})}}, plus100},
         {20, 11, 21, 11},
         {20, 111, 21, 11}},
        {"chain coverages",
         {{6, 0, {otlChain3({{10}}, {{11}}, {{12}}, {{0, 1}})}}, plus100},
         {10, 11, 12},
         {10, 111, 12}},
        // The backtrack glyph lies before the context start.
        {"chain backtrack bounded",
         {{6, 0, {otlChain3({{10}}, {{11}}, {}, {{0, 1}})}}, plus100},
         {10, 11},
         {10, 11},
         1},
        // A nested multiple substitution grows the run; the next record's position is the
        // one matched before it.
        {"context nested growth",
         {{5, 0, {otlContext1(10, {11}, {{0, 2}})}}, plus100, {2, 0, {otlMultiple(10, {20, 21})}}},
         {10, 11, 11},
         {20, 21, 11, 11}},
    };
    for (const OtlSubstitutionCase& c : cases) {
        OtlFont font({{"GSUB", otlSimpleTable(c.lookups)}});
        ASSERT_NE(font.font(), nullptr) << c.name;
        LayoutRunFixture run(c.input);
        int32_t end = otlApply(font, kTableGsub, run, c.contextStart, c.contextStart);
        EXPECT_EQ(run.cell, 0u) << c.name << std::hex << " " << run.cell;
        EXPECT_EQ(run.glyphs(), c.output) << c.name;
        EXPECT_EQ(end, int32_t(c.output.size())) << c.name;
    }
}

TEST(OpenTypeLayout, FeatureSelectionFallsBackToDefaults) {
    // Feature 0 adds 1, feature 1 adds 2 (both tagged "test"): latn's default system has
    // feature 0, its TRK system feature 1, and DFLT feature 1.
    std::vector<OtlLookup> lookups = {{1, 0, {otlSingle1({5}, 1)}}, {1, 0, {otlSingle1({5}, 2)}}};
    auto table = otlTable({{"DFLT", {1}, {}}, {"latn", {0}, {{"TRK ", {1}}}}}, {{"test", {0}}, {"test", {1}}},
                          lookups);
    OtlFont font({{"GSUB", table}});
    struct Case {
        const char* script;
        const char* language;
        uint32_t glyph;
    };
    for (const Case& c : std::vector<Case>{{"latn", "dflt", 6},
                                           {"latn", "TRK ", 7},
                                           {"latn", "DEU ", 6},
                                           {"cyrl", "dflt", 7},
                                           {"cyrl", "TRK ", 7}}) {
        LayoutRunFixture run({5});
        layoutApply(font.font(), kTableGsub, otlTag(c.script), otlTag(c.language), kOtlTest, 1, &run, 0, 1, 0,
                    1, nullptr, nullptr);
        EXPECT_EQ(run.glyphs()[0], c.glyph) << c.script << "/" << c.language;
    }
    FontStatus status = 0;
    EXPECT_EQ(layoutHasScript(&status, font.font(), true, otlTag("latn")), 1);
    EXPECT_EQ(layoutHasScript(&status, font.font(), true, otlTag("cyrl")), 0);
    EXPECT_EQ(layoutHasScript(&status, font.font(), false, otlTag("latn")), 0);
    uint32_t other = otlTag("liga");
    EXPECT_EQ(layoutHasLookups(font.font(), &status, kTableGsub, otlTag("cyrl"), otlTag("dflt"), kOtlTest, 1),
              1);
    EXPECT_EQ(layoutHasLookups(font.font(), &status, kTableGsub, otlTag("latn"), otlTag("dflt"), &other, 1),
              0);
    EXPECT_EQ(status, 0u);
    layoutHasLookups(font.font(), &status, otlTag("kern"), otlTag("latn"), otlTag("dflt"), kOtlTest, 1);
    EXPECT_EQ(status, 0x3790603u);
}

struct OtlFilterLog {
    std::vector<std::vector<uint32_t>> features;
    int32_t refuseAt = -1;
    static int call(void* object, LayoutGlyphRun*, const int32_t* indices, int32_t, const uint32_t* features,
                    int32_t featureCount) {
        auto* log = static_cast<OtlFilterLog*>(object);
        log->features.emplace_back(features, features + featureCount);
        return indices[0] == log->refuseAt ? 0 : 1;
    }
};

TEST(OpenTypeLayout, LookupSharedByTwoFeaturesRunsOnceWithBoth) {
    auto table =
        otlTable({{"latn", {0, 1}, {}}}, {{"liga", {0}}, {"clig", {0}}}, {{1, 0, {otlSingle1({5}, 1)}}});
    OtlFont font({{"GSUB", table}});
    LayoutRunFixture run({5, 5, 5});
    OtlFilterLog log;
    log.refuseAt = 1;
    const uint32_t requested[] = {otlTag("clig"), otlTag("liga")};
    layoutApply(font.font(), kTableGsub, otlTag("latn"), otlTag("dflt"), requested, 2, &run, 0, 3, 0, 3,
                &OtlFilterLog::call, &log);
    EXPECT_EQ(run.glyphs(), (std::vector<uint32_t>{6, 5, 6}));
    ASSERT_EQ(log.features.size(), 3u);
    EXPECT_EQ(log.features[0], (std::vector<uint32_t>{0, 1}));
}

TEST(OpenTypeLayout, LigatureMarksTakeTheirComponentNumbers) {
    // Glyphs 1-9 are bases, 20 is the ligature (class 2), 30-39 marks; the lookup skips marks.
    auto gdef = otlGdef({{1, 9, 1}, {20, 20, 2}, {30, 39, 3}});
    OtlFont font({{"GSUB", otlSimpleTable({{4, 8, {otlLigatures(1, {{20, 2}})}}})}, {"GDEF", gdef}});
    struct Case {
        std::vector<uint32_t> input, output;
        std::vector<uint32_t> components;
    };
    for (const Case& c : std::vector<Case>{{{1, 30, 2}, {20, 30}, {0, 0}},
                                           {{1, 2, 31}, {20, 31}, {0, 1}},
                                           {{1, 30, 2, 31, 32, 3}, {20, 30, 31, 32, 3}, {0, 0, 1, 1, 0}},
                                           {{1, 2}, {20}, {0}}}) {
        LayoutRunFixture run(c.input);
        int32_t end = otlApply(font, kTableGsub, run);
        EXPECT_EQ(run.glyphs(), c.output);
        EXPECT_EQ(end, int32_t(c.output.size()));
        std::vector<uint32_t> components;
        for (const LayoutRunGlyph& g : run.items) components.push_back(g.componentIndex);
        EXPECT_EQ(components, c.components);
        EXPECT_EQ(run.items[0].componentCount, 2u);
    }
    // Without a ligature class the marks get 0 and the count is 1.
    OtlFont plain({{"GSUB", otlSimpleTable({{4, 8, {otlLigatures(1, {{21, 2}})}}})}, {"GDEF", gdef}});
    LayoutRunFixture run({1, 2, 31});
    run.items[2].componentIndex = 5;
    otlApply(plain, kTableGsub, run);
    EXPECT_EQ(run.glyphs(), (std::vector<uint32_t>{21, 31}));
    EXPECT_EQ(run.items[1].componentIndex, 0u);
    EXPECT_EQ(run.items[0].componentCount, 1u);
}

TEST(OpenTypeLayout, MarkFilteringSetsAndAttachmentClasses) {
    // Glyph 5 + 6 ligate to 50 over skipped marks: set 0 holds mark 30, so only 31 (not in
    // the set) is skipped. Attachment class 1 keeps the marks of class 1 (30) and skips 31.
    auto gdef = otlGdef({{5, 6, 1}, {30, 31, 3}}, {{30}});
    OtlNode withClasses;
    struct Case {
        uint32_t flag;
        std::vector<uint32_t> input, output;
    };
    for (const Case& c : std::vector<Case>{{0x10, {5, 31, 6}, {50, 31}},
                                           {0x10, {5, 30, 6}, {5, 30, 6}},
                                           {0x08, {5, 30, 6}, {50, 30}},
                                           {0x00, {5, 31, 6}, {5, 31, 6}}}) {
        OtlLookup lookup{4, c.flag, {otlLigatures(5, {{50, 6}})}, 0};
        OtlFont font({{"GSUB", otlSimpleTable({lookup})}, {"GDEF", gdef}});
        LayoutRunFixture run(c.input);
        otlApply(font, kTableGsub, run);
        EXPECT_EQ(run.glyphs(), c.output) << std::hex << c.flag;
        EXPECT_EQ(run.cell, 0u);
    }
    // A set index beyond the sets is an error, and the mark is skipped.
    OtlFont bad({{"GSUB", otlSimpleTable({{4, 0x10, {otlLigatures(5, {{50, 6}})}, 3}})}, {"GDEF", gdef}});
    LayoutRunFixture run({5, 30, 6});
    otlApply(bad, kTableGsub, run);
    EXPECT_EQ(run.cell, 0x31D1407u);
}

// --- positioning ---

OtlNode otlValue(OtlNode n, const std::vector<int>& values) {
    for (int v : values) n.u16(uint16_t(v));
    return n;
}

struct OtlPositionCase {
    const char* name;
    std::vector<OtlLookup> lookups;
    std::vector<uint32_t> input;
    std::vector<GlyphPosition> output;
};

OtlNode otlPair1(uint32_t first, const std::vector<std::pair<uint32_t, int>>& seconds, uint32_t format2) {
    OtlNode set;
    set.u16(uint32_t(seconds.size()));
    for (auto [g, v] : seconds) {
        set.u16(g).u16(uint16_t(v));
        if (format2) set.u16(uint16_t(-v));
    }
    OtlNode n;
    n.u16(1).offset(otlCoverage({first})).u16(4).u16(format2).u16(1).offset(std::move(set));
    return n;
}
OtlNode otlMarkBase(uint32_t type, uint32_t mark, uint32_t base, OtlNode baseArray) {
    OtlNode marks;
    marks.u16(1).u16(0).offset(otlAnchor(10, 20));
    OtlNode n;
    n.u16(1).offset(otlCoverage({mark})).offset(otlCoverage({base})).u16(1).offset(std::move(marks));
    n.offset(std::move(baseArray));
    (void)type;
    return n;
}

TEST(OpenTypeLayout, PositioningLookupTypes) {
    // Glyph advances start at 500 so mark offsets show the subtraction.
    auto start = GlyphPosition{0, 0, 500, 0};
    OtlNode baseArray;
    baseArray.u16(1).offset(otlAnchor(300, 700));
    OtlNode ligatureArray, attach;
    attach.u16(2).u16(0).offset(otlAnchor(400, 600));  // component 0 has no anchor
    ligatureArray.u16(1).offset(std::move(attach));
    OtlNode class2;
    class2.u16(2)
        .offset(otlCoverage({5}))
        .u16(4)
        .u16(0)
        .offset(otlClasses({{5, 5, 1}}))
        .offset(otlClasses({{6, 6, 1}}));
    class2.u16(2).u16(2);
    class2 = otlValue(std::move(class2), {0, 0, 0, -70});
    OtlNode cursive;
    cursive.u16(1).offset(otlCoverage({5, 6})).u16(2);
    cursive.u16(0).offset(otlAnchor(480, 40));  // glyph 5: exit only
    cursive.offset(otlAnchor(20, 10)).u16(0);   // glyph 6: entry only
    const std::vector<OtlPositionCase> cases = {
        {"single",
         {{1, 0, {otlValue(OtlNode().u16(1).offset(otlCoverage({5})).u16(0x5), {7, 9})}}},
         {5, 6},
         {{7, 0, 509, 0}, start}},
        {"single list",
         {{1, 0, {otlValue(OtlNode().u16(2).offset(otlCoverage({5, 6})).u16(4).u16(2), {1, 2})}}},
         {6, 5},
         {{0, 0, 502, 0}, {0, 0, 501, 0}}},
        // Without a second value the second glyph starts the next pair.
        {"pair chains",
         {{2, 0, {otlPair1(5, {{5, -50}}, 0)}}},
         {5, 5, 5},
         {{0, 0, 450, 0}, {0, 0, 450, 0}, start}},
        {"pair both values",
         {{2, 0, {otlPair1(5, {{5, -50}}, 4)}}},
         {5, 5, 5},
         {{0, 0, 450, 0}, {0, 0, 550, 0}, start}},
        {"pair classes", {{2, 0, {std::move(class2)}}}, {5, 6, 7}, {{0, 0, 430, 0}, start, start}},
        {"cursive", {{3, 0, {std::move(cursive)}}}, {5, 6}, {{0, 0, 480, 40}, {-20, -10, 480, -10}}},
        {"mark to base",
         {{4, 0, {otlMarkBase(4, 30, 5, std::move(baseArray))}}},
         {5, 30},
         {start, {-210, 680, 500, 0}}},
        {"chained context",
         {{8, 0, {otlChain3({{5}}, {{6}}, {}, {{0, 1}})}},
          {1, 0, {otlValue(OtlNode().u16(1).offset(otlCoverage({6})).u16(4), {9})}}},
         {5, 6, 6},
         {start, {0, 0, 509, 0}, start}},
        {"extension",
         {{9, 0, {otlExtension(2, otlPair1(5, {{6, -40}}, 0))}}},
         {5, 6},
         {{0, 0, 460, 0}, start}},
        {"mark to ligature without anchor",
         {{5, 0, {otlMarkBase(5, 30, 5, std::move(ligatureArray))}}},
         {5, 30},
         {start, start}},
    };
    for (const OtlPositionCase& c : cases) {
        OtlFont font({{"GPOS", otlSimpleTable(c.lookups)}, {"GDEF", otlGdef({{5, 7, 1}, {30, 39, 3}})}});
        LayoutRunFixture run(c.input);
        for (LayoutRunGlyph& g : run.items) g.position = start;
        otlApply(font, kTableGpos, run);
        EXPECT_EQ(run.cell, 0u) << c.name << std::hex << " " << run.cell;
        for (size_t k = 0; k < c.output.size(); ++k)
            EXPECT_EQ(run.items[k].position, c.output[k]) << c.name << k;
    }
}

// A class-based pair positioning over the first glyphs `covered`, with its two class
// definitions and, for each first class, each second class's x advance change.
OtlNode otlPairClasses(const std::vector<uint32_t>& covered, OtlNode first, OtlNode second,
                       const std::vector<std::vector<int>>& advances) {
    OtlNode n;
    n.u16(2).offset(otlCoverage(covered)).u16(4).u16(0).offset(std::move(first)).offset(std::move(second));
    n.u16(uint32_t(advances.size())).u16(uint32_t(advances[0].size()));
    for (const std::vector<int>& row : advances)
        for (int v : row) n.u16(uint16_t(v));
    return n;
}

// A face keeps the class definitions of a class-based pair positioning as bytes per
// glyph: each application (the first, one again, one after a purge) finds the classes the
// definitions' searches find, past their last glyph too, through ranges out of order,
// format 1 lists and classes wider than a byte (those are searched).
TEST(OpenTypeLayout, KeptPairClassesAnswerAsTheirDefinitionsDo) {
    struct Case {
        const char* name;
        OtlNode first, second;
        std::vector<std::vector<int>> advances;
        std::vector<uint32_t> input;
        std::vector<int32_t> output;  // each glyph's advance
    };
    std::vector<std::vector<int>> wide(2, std::vector<int>(301, 0));
    wide[1][300] = -30;
    wide[1][0] = -5;
    const std::vector<Case> cases = {
        {"ordered ranges and a glyph past the second definition's last one",
         otlClasses({{5, 5, 1}}),
         otlClasses({{6, 6, 1}, {8, 9, 2}}),
         {{0, 0, 0}, {-10, -20, -30}},
         {5, 6, 5, 9, 5, 10, 5, 4000},
         {480, 500, 470, 500, 490, 500, 490, 500}},
        {"ranges out of order",
         otlClasses({{5, 5, 1}}),
         otlClasses({{40, 41, 1}, {30, 31, 2}}),
         {{0, 0, 0}, {-1, -2, -3}},
         {5, 40, 5, 30, 5, 41},
         {498, 500, 499, 500, 498, 500}},
        {"a format 1 list",
         OtlNode().u16(1).u16(5).u16(2).u16(1).u16(2),
         OtlNode().u16(1).u16(7).u16(3).u16(2).u16(0).u16(1),
         {{0, 0, 0}, {-1, -2, -3}, {-4, -5, -6}},
         {5, 7, 6, 9, 5, 8, 6, 10},
         {497, 500, 495, 500, 499, 500, 496, 500}},
        {"a definition reaching past the glyphs kept",
         otlClasses({{5, 5, 1}}),
         otlClasses({{6, 6, 1}, {20000, 20000, 2}}),
         {{0, 0, 0}, {-1, -2, -3}},
         {5, 20000, 5, 6, 5, 19999},
         {497, 500, 498, 500, 499, 500}},
        {"a format 1 list with a class wider than a byte",
         otlClasses({{5, 5, 1}}),
         OtlNode().u16(1).u16(6).u16(2).u16(300).u16(1),
         wide,
         {5, 6, 5, 7, 5, 8},
         {470, 500, 500, 500, 495, 500}},
        {"a class wider than a byte",
         otlClasses({{5, 5, 1}}),
         otlClasses({{6, 6, 300}}),
         wide,
         {5, 6, 5, 7},
         {470, 500, 495, 500}},
    };
    for (const Case& c : cases) {
        const OtlLookup lookup{2, 0, {otlPairClasses({5, 6}, c.first, c.second, c.advances)}};
        OtlFont font({{"GPOS", otlSimpleTable({lookup})}});
        ASSERT_NE(font.font(), nullptr) << c.name;
        for (const char* when : {"first", "again", "after a purge"}) {
            if (std::string(when) == "after a purge") purgeFont(font.font());
            LayoutRunFixture run(c.input);
            for (LayoutRunGlyph& g : run.items) g.position = GlyphPosition{0, 0, 500, 0};
            otlApply(font, kTableGpos, run);
            EXPECT_EQ(run.cell, 0u) << c.name << ", " << when;
            std::vector<int32_t> advances;
            for (const LayoutRunGlyph& g : run.items) advances.push_back(g.position.xAdvance);
            EXPECT_EQ(advances, c.output) << c.name << ", " << when;
        }
    }
}

TEST(OpenTypeLayout, MarkAttachmentRowsAndRunsWithoutMarks) {
    // Mark to ligature: component 1's anchor; mark to mark needs equal component numbers.
    OtlNode ligatureArray, attach;
    attach.u16(2).u16(0).offset(otlAnchor(400, 600));
    ligatureArray.u16(1).offset(std::move(attach));
    OtlFont font({{"GPOS", otlSimpleTable({{5, 0, {otlMarkBase(5, 30, 20, std::move(ligatureArray))}}})},
                  {"GDEF", otlGdef({{20, 20, 2}, {30, 39, 3}})}});
    LayoutRunFixture run({20, 31, 30});
    run.items[2].componentIndex = 1;
    for (LayoutRunGlyph& g : run.items) g.position.xAdvance = 100;
    run.items[1].position.xAdvance = 0;
    otlApply(font, kTableGpos, run);
    // The earlier mark is passed over: 400 - 10 - 100 (the ligature's advance).
    EXPECT_EQ(run.items[2].position.xPlacement, 290);
    EXPECT_EQ(run.items[2].position.yPlacement, 580);
    EXPECT_FALSE(run.items[2].pending);
    EXPECT_TRUE(run.items[1].attached && run.items[2].attached);
    // A run whose characters all carry the no-mark flag skips the lookup.
    LayoutRunFixture plain({20, 30});
    plain.items[0].noMark = plain.items[1].noMark = true;
    plain.items[1].componentIndex = 1;
    otlApply(font, kTableGpos, plain);
    EXPECT_EQ(plain.items[1].position.xPlacement, 0);

    OtlNode mark2Array;
    mark2Array.u16(1).offset(otlAnchor(5, 300));
    OtlFont marks({{"GPOS", otlSimpleTable({{6, 0, {otlMarkBase(6, 31, 30, std::move(mark2Array))}}})},
                   {"GDEF", otlGdef({{30, 39, 3}})}});
    for (uint32_t component : {0u, 1u}) {
        LayoutRunFixture stack({30, 31});
        stack.items[1].componentIndex = component;
        otlApply(marks, kTableGpos, stack);
        EXPECT_EQ(stack.items[1].position.yPlacement, component == 0 ? 280 : 0);
    }
}

TEST(OpenTypeLayout, CursiveNeverCountsAsApplied) {
    // Two cursive subtables for the same pair: the second still sees glyph 5 and its exit
    // anchor is the one kept.
    auto cursive = [](int exitX) {
        OtlNode n;
        n.u16(1).offset(otlCoverage({5, 6})).u16(2);
        n.u16(0).offset(otlAnchor(exitX, 0));
        n.offset(otlAnchor(20, 0)).u16(0);
        return n;
    };
    OtlFont font({{"GPOS", otlSimpleTable({{3, 0, {cursive(480), cursive(300)}}})}});
    LayoutRunFixture run({5, 6});
    otlApply(font, kTableGpos, run);
    EXPECT_EQ(run.items[0].position.xAdvance, 300);
    EXPECT_EQ(run.items[1].position.xPlacement, -20);
    EXPECT_EQ(run.cell, 0u);
}

TEST(OpenTypeLayout, LigatureCaretsAndCoverageAndClasses) {
    // GDEF with a LigCaretList: glyph 20 has carets 300 and 600 (formats 1 and 3).
    OtlNode caretList, ligGlyph;
    ligGlyph.u16(2).offset(OtlNode().u16(1).u16(300)).offset(OtlNode().u16(3).u16(600).u16(0));
    caretList.offset(otlCoverage({20})).u16(1).offset(std::move(ligGlyph));
    OtlNode gdef;
    gdef.u32(0x00010000).u16(0).u16(0).offset(std::move(caretList)).u16(0);
    OtlFont font({{"GDEF", gdef.bytes()}});
    FontStatus status = 0;
    int32_t carets[2] = {};
    EXPECT_EQ(ligatureCarets(&status, font.font(), 20, carets, 1), 2);
    EXPECT_EQ(carets[0], 0);
    EXPECT_EQ(ligatureCarets(&status, font.font(), 20, carets, 2), 2);
    EXPECT_EQ(carets[0], 300);
    EXPECT_EQ(carets[1], 600);
    EXPECT_EQ(ligatureCarets(&status, font.font(), 21, carets, 2), 0);
    EXPECT_EQ(status, 0u);

    Bytes tables;
    tables.bytes(otlCoverage({3, 8, 9, 40}).bytes());
    tables.bytes(OtlNode().u16(2).u16(2).u16(10).u16(12).u16(7).u16(20).u16(29).u16(1).bytes());
    tables.bytes(otlClasses({{10, 12, 4}, {30, 30, 2}}).bytes());
    tables.bytes(OtlNode().u16(1).u16(5).u16(2).u16(7).u16(8).bytes());
    FontStream* stream = fontCreateMemoryStream(processFontAllocator(), &status, tables.data.data(),
                                                int64_t(tables.data.size()));
    struct Case {
        uint32_t glyph, coverage1, coverage2, class2, class1;
    };
    for (const Case& c : std::vector<Case>{{3, 0, 0xFFFF, 0, 0},
                                           {9, 2, 0xFFFF, 0, 0},
                                           {40, 3, 0xFFFF, 0, 0},
                                           {11, 0xFFFF, 8, 4, 0},
                                           {25, 0xFFFF, 6, 0, 0},
                                           {5, 0xFFFF, 0xFFFF, 0, 7},
                                           {6, 0xFFFF, 0xFFFF, 0, 8},
                                           {30, 0xFFFF, 0xFFFF, 2, 0}}) {
        EXPECT_EQ(coverageIndex(stream, &status, c.glyph, 0), c.coverage1) << c.glyph;
        EXPECT_EQ(coverageIndex(stream, &status, c.glyph, 12), c.coverage2) << c.glyph;
        EXPECT_EQ(glyphClass(stream, &status, c.glyph, 28), c.class2) << c.glyph;
        EXPECT_EQ(glyphClass(stream, &status, c.glyph, 44), c.class1) << c.glyph;
    }
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(coverageIndex(stream, &status, 3, 2), 0xFFFFu);  // format 4
    EXPECT_EQ(status, 0x2951404u);
    fontReleaseStream(stream);
}

// --- hostile tables ---

// A lookup that covers none of the run still costs each glyph it would try a pass over
// every subtable, and skipped glyphs cost nothing: 100 subtables over 40,000 glyphs use
// the whole work budget, one glyph more exhausts it, unless the lookup skips marks (the
// glyph is one), and glyphs past the range cost nothing either. A mark in the lookup's
// mark glyph set, or under a lookup that skips bases, is tried. A covered glyph costs the
// subtables tried up to the one that applies: 8 of them (the last covering it) over
// 500,000 glyphs use the whole budget too. The same whether the run's glyphs are read in
// place or asked for one by one.
TEST(OpenTypeLayout, ALookupSpendsTheWorkOfEverySubtableATriedGlyphReaches) {
    struct Case {
        int glyphs;
        uint32_t flag;
        int subtables;
        uint32_t cell;
        int range = 0;  // the range's end, when it ends before the run does
    };
    const uint32_t exhausted = kLayoutBudgetExhausted;
    for (const Case& c :
         {Case{40000, 0, 100, 0}, Case{40001, 0, 100, exhausted}, Case{40001, 8, 100, 0},
          Case{40001, 2, 100, exhausted}, Case{40001, 0x10, 100, exhausted}, Case{40001, 0, 100, 0, 40000},
          Case{500000, 0, 8, 0}, Case{500001, 0, 8, exhausted}}) {
        const bool covering = c.subtables == 8;
        OtlLookup wide{1, c.flag, {}};
        for (int k = 0; k < c.subtables; ++k)
            wide.subtables.push_back(otlSingle1({covering && k == c.subtables - 1 ? 7u : 5u}, 0));
        OtlFont font({{"GSUB", otlSimpleTable({wide})}, {"GDEF", otlGdef({{7, 7, 3}}, {{7}})}});
        for (bool inPlace : {false, true}) {
            LayoutRunFixture run(std::vector<uint32_t>(size_t(c.glyphs), 7));
            if (inPlace) run.readInPlace();
            const int32_t end = c.range ? c.range : c.glyphs;
            layoutApply(font.font(), kTableGsub, otlTag("latn"), otlTag("dflt"), kOtlTest, 1, &run, 0, end, 0,
                        end, nullptr, nullptr);
            EXPECT_EQ(run.cell, c.cell) << c.glyphs << " glyphs, " << c.subtables << " subtables, flag "
                                        << c.flag << (inPlace ? ", in place" : "");
        }
    }
}

// Passing glyphs that no subtable covers costs the work of those the lookup does not skip
// by their class (base, ligature, mark or none), however the classes alternate: a run
// whose passed glyphs reach the whole budget over 100 subtables uses it up, and one glyph
// more of a class the lookup tries exhausts it. Under a mark attachment class the walk
// reads each mark's class and skips it (the table gives none). The same whether the
// run's glyphs are read in place or asked for one by one.
TEST(OpenTypeLayout, PassedGlyphsCostTheWorkOfThoseTheLookupDoesNotSkip) {
    // Glyphs 23, 20, 21, 22: no class, base, ligature, mark (the base from the first range).
    const uint32_t kByClass[4] = {23, 20, 21, 22};
    struct Case {
        uint32_t flag;
        int counts[4];  // of each class, in that order
        int extraClass;
        bool exhausts;
    };
    const Case cases[] = {
        {0, {10000, 10000, 10000, 10000}, -1, false},
        {0, {10000, 10000, 10000, 10000}, 3, true},
        {2, {10000, 30000, 10000, 20000}, 1, false},
        {2, {10000, 30000, 10000, 20000}, 3, true},
        {4, {15000, 15000, 20000, 10000}, 2, false},
        {4, {15000, 15000, 20000, 10000}, 1, true},
        {8, {20000, 10000, 10000, 5000}, 3, false},
        {8, {20000, 10000, 10000, 5000}, 2, true},
        {14, {40000, 5, 5, 5}, 3, false},
        {14, {40000, 5, 5, 5}, 0, true},
        {0x100, {20000, 10000, 10000, 7}, 3, false},
        {0x100, {20000, 10000, 10000, 7}, 1, true},
    };
    std::vector<OtlLookup> lookups{{1, 0, {}}};
    for (int k = 0; k < 100; ++k) lookups[0].subtables.push_back(otlSingle1({5}, 1));
    for (const Case& c : cases) {
        std::vector<uint32_t> glyphs;
        for (int round = 0; round < 40000; ++round)
            for (int k = 0; k < 4; ++k)
                if (round < c.counts[k]) glyphs.push_back(kByClass[k]);
        if (c.extraClass >= 0) glyphs.push_back(kByClass[c.extraClass]);
        lookups[0].flag = c.flag;
        OtlFont font(
            {{"GSUB", otlSimpleTable(lookups)}, {"GDEF", otlGdef({{20, 20, 1}, {21, 21, 2}, {22, 22, 3}})}});
        for (bool inPlace : {false, true}) {
            LayoutRunFixture run(glyphs);
            if (inPlace) run.readInPlace();
            otlApply(font, kTableGsub, run);
            EXPECT_EQ(run.cell, c.exhausts ? kLayoutBudgetExhausted : 0u)
                << "flag " << c.flag << ", extra class " << c.extraClass << (inPlace ? ", in place" : "");
        }
    }
}

// Each ligature of a first glyph's set that is looked at costs a unit of work, those
// passed on a second component that differs as well: 4,000 first glyphs whose set of 999
// ligatures each looks at whole (none applies, or the last does) use the whole budget
// with the subtable each tries, one more exhausts it; a second glyph that stays costs its
// pass over the subtable too.
TEST(OpenTypeLayout, EveryLigatureLookedAtCostsItsWork) {
    std::vector<std::vector<uint32_t>> passed(998, std::vector<uint32_t>{90, 7});
    std::vector<std::vector<uint32_t>> lastApplies = passed;
    lastApplies.push_back({91, 6});
    passed.push_back({92, 8});
    struct Case {
        const std::vector<std::vector<uint32_t>>* set;
        std::vector<uint32_t> unit;  // repeated
        int repeats;
        bool exhausts;
    };
    for (const Case& c : {Case{&passed, {5}, 4000, false}, Case{&passed, {5}, 4001, true},
                          Case{&passed, {5, 6}, 3996, false}, Case{&passed, {5, 6}, 3997, true},
                          Case{&lastApplies, {5, 6}, 4000, false}, Case{&lastApplies, {5, 6}, 4001, true}}) {
        OtlFont font({{"GSUB", otlSimpleTable({{4, 0, {otlLigatures(5, *c.set)}}})}});
        std::vector<uint32_t> glyphs;
        for (int k = 0; k < c.repeats; ++k) glyphs.insert(glyphs.end(), c.unit.begin(), c.unit.end());
        LayoutRunFixture run(glyphs);
        run.readInPlace();
        otlApply(font, kTableGsub, run);
        EXPECT_EQ(run.cell, c.exhausts ? kLayoutBudgetExhausted : 0u) << c.repeats << " x " << c.unit.size();
        if (c.set == &lastApplies && !c.exhausts) {
            EXPECT_EQ(run.glyphs(), std::vector<uint32_t>(4000, 91));
        }
    }
}

// A walk that passes glyphs no subtable covers still stops at each covered one: at the
// range's start and end, after skipped marks and among bases, and leaves those past the
// range alone.
TEST(OpenTypeLayout, ALookupAppliesAtEveryCoveredGlyphBetweenThoseItPasses) {
    OtlLookup lookup{1, 8, {otlSingle1({7}, 2), otlSingle1({8}, 2)}};
    OtlFont font({{"GSUB", otlSimpleTable({lookup})}, {"GDEF", otlGdef({{3, 3, 3}, {4, 4, 1}, {7, 7, 3}})}});
    const std::vector<uint32_t> input{8, 5, 3, 8, 5, 4, 3, 3, 7, 5, 3, 4, 8, 7, 8};
    for (bool inPlace : {false, true}) {
        LayoutRunFixture run(input);
        if (inPlace) run.readInPlace();
        layoutApply(font.font(), kTableGsub, otlTag("latn"), otlTag("dflt"), kOtlTest, 1, &run, 0, 15, 0, 13,
                    nullptr, nullptr);
        EXPECT_EQ(run.cell, 0u);
        // Glyph 7 is a mark the lookup skips; 8 is covered by the second subtable.
        EXPECT_EQ(run.glyphs(), (std::vector<uint32_t>{10, 5, 3, 10, 5, 4, 3, 3, 7, 5, 3, 4, 10, 7, 8}))
            << (inPlace ? "in place" : "asked");
    }
}

// A lookup whose glyphs are nowhere in the range passes it without a walk, so a glyph
// that a substitution puts in must count for the lookups after it: each way of putting in
// glyph 7 is followed by a lookup that turns 7 into 9 and covers nothing else. Lookup 2
// is reached only through the context.
TEST(OpenTypeLayout, AGlyphASubstitutionPutsInMeetsTheLookupsAfterIt) {
    struct Case {
        const char* name;
        OtlLookup first;
        std::vector<uint32_t> input, output;
    };
    const OtlLookup sevenToNine{1, 0, {otlSingle1({7}, 2)}};
    const OtlLookup tenToSeven{1, 0, {otlSingle1({10}, -3)}};
    const Case cases[] = {
        {"single delta", {1, 0, {otlSingle1({5}, 2)}}, {5, 6, 4}, {9, 6, 4}},
        {"single list", {1, 0, {otlSingle2({5}, {7})}}, {4, 5}, {4, 9}},
        {"multiple", {2, 0, {otlMultiple(5, {6, 7})}}, {5, 6, 4}, {6, 9, 6, 4}},
        {"alternate", {3, 0, {otlAlternate(5, {7, 8})}}, {5, 5}, {9, 9}},
        {"ligature", {4, 0, {otlLigatures(5, {{7, 6}})}}, {5, 6, 4}, {9, 4}},
        {"context", {5, 0, {otlContext1(10, {11}, {{0, 2}})}}, {10, 11, 10}, {9, 11, 10}},
    };
    for (const Case& c : cases) {
        OtlFont font({{"GSUB", otlTable({{"latn", {0}, {}}}, {{"test", {0, 1}}},
                                        {c.first, sevenToNine, tenToSeven})}});
        for (bool inPlace : {false, true}) {
            LayoutRunFixture run(c.input);
            if (inPlace) run.readInPlace();
            otlApply(font, kTableGsub, run);
            EXPECT_EQ(run.cell, 0u) << c.name;
            EXPECT_EQ(run.glyphs(), c.output) << c.name << (inPlace ? ", in place" : "");
        }
    }
}

// A range passed without a walk costs the work of the glyphs the lookup does not skip by
// their classes as they are when it comes, not as an earlier lookup found them. Marks
// (22) among glyphs of no class (23): the first lookup skips the marks and covers nothing
// there (the others' work), the second turns every mark into a base (20) and walks them
// all, the third skips marks again over 100 subtables and covers nothing: with the marks
// gone it costs every glyph's work, which uses the budget up once the run holds 2 x
// 19,802 glyphs (2 x 19,600 fit).
TEST(OpenTypeLayout, APassedRangeCostsTheClassesItsGlyphsHaveWhenItIsPassed) {
    OtlLookup skipMarks{1, 8, {otlSingle1({5}, 1)}};
    OtlLookup marksToBases{1, 0, {otlSingle1({22}, -2)}};
    OtlLookup wideSkipMarks{1, 8, {}};
    for (int k = 0; k < 100; ++k) wideSkipMarks.subtables.push_back(otlSingle1({5}, 1));
    OtlFont font({{"GSUB", otlTable({{"latn", {0}, {}}}, {{"test", {0, 1, 2}}},
                                    {skipMarks, marksToBases, wideSkipMarks})},
                  {"GDEF", otlGdef({{20, 20, 1}, {22, 22, 3}})}});
    for (auto [each, exhausts] : {std::pair{19600, false}, std::pair{19802, true}}) {
        std::vector<uint32_t> glyphs;
        for (int k = 0; k < each; ++k) glyphs.insert(glyphs.end(), {22, 23});
        for (bool inPlace : {false, true}) {
            LayoutRunFixture run(glyphs);
            if (inPlace) run.readInPlace();
            otlApply(font, kTableGsub, run);
            EXPECT_EQ(run.cell, exhausts ? kLayoutBudgetExhausted : 0u)
                << each << (inPlace ? ", in place" : "");
            EXPECT_EQ(run.glyphs()[0], 20u);
        }
    }
}

TEST(OpenTypeLayout, HostileTablesEndWithAnError) {
    // A context whose record names its own lookup, and a chain of two contexts naming
    // each other: nesting stops at its limit.
    OtlLookup self{5, 0, {otlContext1(10, {}, {{0, 0}})}};
    OtlLookup ping{5, 0, {otlContext1(10, {}, {{0, 1}})}},
        pong{5, 0, {otlContext1(10, {}, {{0, 0}, {0, 0}})}};
    for (const auto& lookups : std::vector<std::vector<OtlLookup>>{{self}, {ping, pong}}) {
        OtlFont font({{"GSUB", otlSimpleTable(lookups)}});
        LayoutRunFixture run(std::vector<uint32_t>(50, 10));
        otlApply(font, kTableGsub, run);
        EXPECT_TRUE(run.cell == 0 || run.cell == kLayoutBudgetExhausted) << std::hex << run.cell;
        EXPECT_EQ(run.glyphs(), std::vector<uint32_t>(50, 10));
    }
    // A context whose nested multiple substitution regrows the glyph it matched.
    {
        OtlLookup grow{5, 0, {otlContext1(10, {}, {{0, 1}, {0, 0}})}};
        OtlFont font({{"GSUB", otlSimpleTable({grow, {2, 0, {otlMultiple(10, {10, 10})}}})}});
        LayoutRunFixture run({10});
        otlApply(font, kTableGsub, run);
        EXPECT_LE(run.length(), 1 << 17);
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> gsub;
        uint32_t status;
    };
    auto single = otlSimpleTable({{1, 0, {otlSingle1({5}, 1)}}});
    std::vector<uint8_t> truncated(single.begin(), single.end() - 4);
    std::vector<uint8_t> farSubtable = single;
    farSubtable[farSubtable.size() - 14] = 0x7F;  // the subtable offset of the lookup
    auto unknownType = otlSimpleTable({{9, 0, {otlSingle1({5}, 1)}}});
    auto badFormat = otlSimpleTable({{1, 0, {OtlNode().u16(3).offset(otlCoverage({5})).u16(1)}}});
    auto badCoverage = otlSimpleTable({{1, 0, {OtlNode().u16(1).offset(OtlNode().u16(3).u16(0)).u16(1)}}});
    auto emptySequence = otlSimpleTable({{2, 0, {otlMultiple(5, {})}}});
    auto badRecord = otlSimpleTable({{5, 0, {otlContext1(5, {}, {{1, 0}})}}});
    auto emptyRule = otlSimpleTable({{5, 0, {otlContext3({}, {})}}});
    auto selfExtension = otlSimpleTable({{7, 0, {otlExtension(7, otlSingle1({5}, 1))}}});
    // Ligatures whose components end past the table: the first set's last one, cut short.
    auto ligatures = otlSimpleTable({{4, 0, {otlLigatures(5, {{51, 7}, {52, 6}})}}});
    std::vector<uint8_t> cutLigature(ligatures.begin(), ligatures.end() - 2);
    const std::vector<Case> cases = {
        {"truncated", truncated, 0},
        {"subtable outside", farSubtable, 0},
        {"unknown type", unknownType, 0x81B1404},
        {"bad format", badFormat, 0x81B1404},
        {"bad coverage", badCoverage, 0x2951404},
        {"empty sequence", emptySequence, 0x37A1407},
        {"record outside input", badRecord, 0x5D61407},
        {"format 3 without input", emptyRule, 0x6401407},
        {"extension of an extension", selfExtension, 0x81B1404},
        {"ligature cut short", cutLigature, 0},
    };
    for (const Case& c : cases) {
        OtlFont font({{"GSUB", c.gsub}});
        ASSERT_NE(font.font(), nullptr) << c.name;
        LayoutRunFixture run({5, 6});
        otlApply(font, kTableGsub, run);
        if (c.status)
            EXPECT_EQ(run.cell, c.status) << c.name << std::hex << " " << run.cell;
        else
            EXPECT_EQ(fontErrorKind(run.cell), kFontReadOutside) << c.name << std::hex << " " << run.cell;
        EXPECT_LE(run.length(), 3) << c.name;
    }
}

TEST(OpenTypeLayout, BadArgumentsLeaveTheRangeEnd) {
    OtlFont font({{"GSUB", otlSimpleTable({{1, 0, {otlSingle1({5}, 1)}}})}});
    LayoutRunFixture run({5, 5});
    EXPECT_EQ(layoutApply(font.font(), otlTag("kern"), otlTag("latn"), otlTag("dflt"), kOtlTest, 1, &run, 0,
                          2, 0, 2, nullptr, nullptr),
              2);
    EXPECT_EQ(run.cell, 0x8461403u);
    LayoutRunFixture outside({5, 5});
    EXPECT_EQ(layoutApply(font.font(), kTableGsub, otlTag("latn"), otlTag("dflt"), kOtlTest, 1, &outside, 0,
                          5, 0, 2, nullptr, nullptr),
              2);
    EXPECT_EQ(outside.glyphs(), (std::vector<uint32_t>{5, 5}));
    FontStatus status = 0;
    EXPECT_EQ(lookupListCount(&status, nullptr), 0u);
    EXPECT_EQ(status, 0x2231403u);
}

// --- what a face keeps between applications ---

// A face keeps a quick coverage test per lookup and its GDEF glyph classes after the
// first application: every later one (and one after a purge) answers as the tables do,
// errors of subtables a glyph reaches included, and classes as the search through an
// unordered class definition finds them.
TEST(OpenTypeLayout, KeptCoverageAndClassesAnswerAsTheTablesDo) {
    struct Case {
        const char* name;
        OtlLookup lookup;
        std::vector<uint8_t> gdef;
        std::vector<uint32_t> input, output;
        uint32_t status = 0;
        std::vector<OtlLookup> nested = {};  // lookups reached only through contexts
    };
    const OtlLookup plus100{1, 0, {otlSingle1({11, 13}, 100)}};
    // A list of substitutes by coverage index, over any coverage; and glyphs 100 on.
    auto byIndex = [](OtlNode coverage, uint32_t count) {
        OtlNode n;
        n.u16(2).offset(std::move(coverage)).u16(count);
        for (uint32_t k = 0; k < count; ++k) n.u16(100 + k);
        return OtlLookup{1, 0, {std::move(n)}};
    };
    auto ranges = [](const std::vector<std::vector<uint32_t>>& records) {
        OtlNode n;
        n.u16(2).u16(uint32_t(records.size()));
        for (const auto& r : records) n.u16(r[0]).u16(r[1]).u16(r[2]);
        return n;
    };
    // The search through these out-of-order ranges never finds glyph 30, which so has class
    // 0 (not a mark); 40 is a mark.
    auto unordered = otlGdef({{5, 6, 1}, {40, 41, 3}, {30, 31, 3}});
    const std::vector<Case> cases = {
        {"a range of glyphs wider than one digest word",
         {1, 0, {OtlNode().u16(1).offset(otlCoverageRange(100, 300)).u16(1000)}},
         {},
         {99, 100, 163, 300, 301, 612},
         {99, 1100, 1163, 1300, 301, 612}},
        {"a bad second subtable reached by an uncovered glyph",
         {1, 0, {otlSingle1({5}, 1), OtlNode().u16(3).offset(otlCoverage({7})).u16(1)}},
         {},
         {5, 6},
         {6, 6},
         0x81B1404},
        {"subtables past extensions tried in order",
         {7,
          0,
          {otlExtension(1, otlSingle1({9}, 1)), otlExtension(1, otlSingle2({5, 6}, {50, 60})),
           otlExtension(1, otlSingle1({5, 7}, 2))}},
         {},
         {5, 6, 7, 8, 9},
         {50, 60, 9, 8, 10}},
        {"more subtables than a face keeps resolved",
         {1,
          0,
          {otlSingle1({20}, 1), otlSingle1({21}, 1), otlSingle1({22}, 1), otlSingle1({23}, 1),
           otlSingle1({24}, 1), otlSingle1({25}, 1), otlSingle1({26}, 1), otlSingle1({27}, 1),
           OtlNode().u16(1).offset(otlCoverageRange(5, 8)).u16(3)}},
         {},
         {4, 5, 8, 27, 9},
         {4, 8, 11, 28, 9}},
        {"chains of coverages pass by glyphs their first input does not cover",
         {6, 0, {otlChain3({{10}}, {{11}}, {{12}}, {{0, 1}}), otlChain3({}, {{13}}, {}, {{0, 1}})}},
         {},
         {10, 11, 12, 13, 11, 9},
         {10, 111, 12, 113, 11, 9},
         0,
         {plus100}},
        {"a context of coverages passes by glyphs its first input does not cover",
         {5, 0, {otlContext3({{11}, {13}}, {{1, 1}})}},
         {},
         {11, 13, 13, 11, 12},
         {11, 113, 13, 11, 12},
         0,
         {plus100}},
        {"glyphs on either side of the kept words' edges and past the last listed one",
         {1,
          0,
          {otlSingle1({63, 64, 128, 4000}, 1), OtlNode().u16(1).offset(otlCoverageRange(190, 200)).u16(7)}},
         {},
         {0, 62, 63, 64, 65, 127, 128, 129, 189, 190, 200, 201, 3999, 4000, 4001, 65535},
         {0, 62, 64, 65, 65, 127, 129, 129, 189, 197, 207, 201, 3999, 4001, 4001, 65535}},
        {"glyphs around a kept span that starts high",
         {1, 0, {OtlNode().u16(1).offset(otlCoverageRange(1000, 1063)).u16(1), otlSingle1({1100, 5000}, 2)}},
         {},
         {0, 999, 1000, 1063, 1064, 1100, 4999, 5000, 5001, 5100},
         {0, 999, 1001, 1064, 1064, 1102, 4999, 5002, 5001, 5100}},
        {"a span of glyphs too wide to keep bits for",
         {1, 0, {otlSingle1({10, 40000}, 3)}},
         {},
         {9, 10, 11, 39999, 40000, 40001},
         {9, 13, 11, 39999, 40003, 40001}},
        {"a range that ends before it starts covers nothing",
         {1, 0, {OtlNode().u16(1).offset(otlCoverageRange(300, 100)).u16(1000)}},
         {},
         {99, 100, 200, 300, 301},
         {99, 100, 200, 300, 301}},
        {"coverage indexes of ascending glyphs",
         byIndex(otlCoverage({10, 20, 70, 200, 4000}), 5),
         {},
         {9, 10, 20, 21, 70, 200, 4000, 4001},
         {9, 100, 101, 21, 102, 103, 104, 4001}},
        {"coverage indexes of glyphs out of order, as the search finds them",
         byIndex(otlCoverage({20, 10, 30}), 3),
         {},
         {10, 20, 30},
         {101, 20, 102}},
        {"coverage indexes of ranges, each starting at the count before it",
         byIndex(ranges({{10, 12, 0}, {63, 64, 3}, {70, 71, 5}}), 7),
         {},
         {9, 10, 12, 13, 63, 64, 70, 71, 72},
         {9, 100, 102, 13, 103, 104, 105, 106, 72}},
        {"coverage indexes of ranges starting elsewhere",
         byIndex(ranges({{10, 12, 5}, {70, 71, 0}}), 8),
         {},
         {10, 11, 70, 71},
         {105, 106, 100, 101}},
        {"coverage indexes of overlapping ranges, as the search finds them",
         byIndex(ranges({{10, 20, 0}, {15, 25, 11}}), 22),
         {},
         {10, 16, 20, 22, 25},
         {100, 106, 110, 118, 121}},
        {"a glyph the search cannot find is no mark",
         {4, 8, {otlLigatures(5, {{50, 6}})}},
         unordered,
         {5, 30, 6, 5, 40, 6},
         {5, 30, 6, 50, 40}},
    };
    for (const Case& c : cases) {
        std::vector<OtlLookup> lookups{c.lookup};
        lookups.insert(lookups.end(), c.nested.begin(), c.nested.end());
        Tables tables{{"GSUB", otlSimpleTable(lookups)}};
        if (!c.gdef.empty()) tables["GDEF"] = c.gdef;
        OtlFont font(tables);
        ASSERT_NE(font.font(), nullptr) << c.name;
        for (const char* when : {"first", "again", "after a purge"}) {
            if (std::string(when) == "after a purge") purgeFont(font.font());
            LayoutRunFixture run(c.input);
            otlApply(font, kTableGsub, run);
            EXPECT_EQ(run.glyphs(), c.output) << c.name << ", " << when;
            EXPECT_EQ(run.cell, c.status) << c.name << ", " << when << std::hex << " " << run.cell;
        }
    }
}

// A face whose own memory refuses any one request made while it keeps what it learns of
// its lookups answers as a face that has all its memory: the same glyphs and positions,
// no error, and every block it took is given back at a purge.
TEST(OpenTypeLayout, AFaceRefusedMemoryForWhatItKeepsAnswersTheSame) {
    const std::vector<uint32_t> input = {5, 62, 63, 64, 128, 6, 200, 7};
    const std::vector<uint32_t> output = {50, 62, 64, 65, 129, 6, 207, 70};
    const OtlLookup lookups[] = {
        {1, 0, {otlSingle1({63, 64, 128}, 1), OtlNode().u16(1).offset(otlCoverageRange(190, 200)).u16(7)}},
        {1, 0, {otlSingle2({5, 7}, {50, 70})}},
    };
    // Then the pair (62, 64) moves closer through the classes of its two glyphs.
    const OtlLookup pairs{
        2,
        0,
        {otlPairClasses({62}, otlClasses({{62, 62, 1}}), otlClasses({{64, 65, 1}}), {{0, 0}, {0, -7}})}};
    const std::vector<int32_t> advances = {500, 493, 500, 500, 500, 500, 500, 500};
    const std::vector<uint8_t> bytes =
        OtlFont::build({{"GSUB", otlTable({{"latn", {0}, {}}}, {{"test", {0, 1}}}, {lookups[0], lookups[1]})},
                        {"GPOS", otlSimpleTable({pairs})}});
    CountingAllocator memory;
    FontStatus status = 0;
    SfntContainer* container = sfntCreateContainer(&memory, &status, bytes.data(), bytes.size(), 0, nullptr);
    SfntFont* font = container ? openFont(&memory, &status, &container->source, 0, nullptr) : nullptr;
    ASSERT_NE(font, nullptr);
    const int opened = memory.live;
    bool everyRequestMet = false;
    for (int n = 0; n < 100 && !everyRequestMet; ++n) {
        purgeFont(font);
        EXPECT_EQ(memory.live, opened) << n;
        const int before = memory.requests;
        memory.failRequest(n);
        LayoutRunFixture run(input);
        for (LayoutRunGlyph& g : run.items) g.position = GlyphPosition{0, 0, 500, 0};
        const int32_t end = run.length();
        for (uint32_t table : {kTableGsub, kTableGpos})
            layoutApply(font, table, otlTag("latn"), otlTag("dflt"), kOtlTest, 1, &run, 0, end, 0, end,
                        nullptr, nullptr);
        memory.failAt = -1;
        everyRequestMet = memory.requests - before <= n;
        EXPECT_EQ(run.glyphs(), output) << n;
        std::vector<int32_t> moved;
        for (const LayoutRunGlyph& g : run.items) moved.push_back(g.position.xAdvance);
        EXPECT_EQ(moved, advances) << n;
        EXPECT_EQ(run.cell, 0u) << n;
    }
    EXPECT_TRUE(everyRequestMet);
    closeFont(font, nullptr);
    sfntDestroyContainer(container);
    EXPECT_EQ(memory.live, 0);
}

// A face keeps the lookup list of its last request to each table: a request that differs
// from the kept one in its features, script, language or vertical choice, one like it
// again and one after a purge all answer as a face that keeps nothing.
TEST(OpenTypeLayout, AKeptLookupListAnswersOnlyItsOwnRequest) {
    const char* const path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    OpenedFont kept(readFontFile(path));
    ASSERT_NE(kept.font, nullptr);
    FontStatus status = 0;
    const uint32_t f = glyphForChar(&status, kept.font, 'f'), i = glyphForChar(&status, kept.font, 'i');
    const uint32_t fi = glyphForChar(&status, kept.font, 0xFB01);
    struct Request {
        const char* name;
        uint32_t script, language;
        std::vector<uint32_t> features;
        bool purgeFirst = false;
    };
    const uint32_t latn = otlTag("latn"), dflt = otlTag("dflt");
    const std::vector<Request> requests = {
        {"ligatures", latn, dflt, {otlTag("liga")}},
        {"no ligatures", latn, dflt, {otlTag("ccmp")}},
        {"ligatures again", latn, dflt, {otlTag("liga")}},
        {"another script", otlTag("cyrl"), dflt, {otlTag("liga")}},
        {"another language", latn, otlTag("TRK "), {otlTag("liga")}},
        {"vertical", latn, dflt, {otlTag("vert"), otlTag("liga")}},
        {"none", latn, dflt, {}},
        {"ligatures after a purge", latn, dflt, {otlTag("liga")}, true},
    };
    bool ligated = false, plain = false;
    for (const Request& r : requests) {
        if (r.purgeFirst) purgeFont(kept.font);
        OpenedFont fresh(readFontFile(path));
        ASSERT_NE(fresh.font, nullptr);
        std::vector<uint32_t> answers[2];
        for (int k = 0; k < 2; ++k) {
            LayoutRunFixture run({f, i, f, i});
            layoutApply(k ? fresh.font : kept.font, kTableGsub, r.script, r.language, r.features.data(),
                        uint32_t(r.features.size()), &run, 0, 4, 0, 4, nullptr, nullptr);
            EXPECT_EQ(run.cell, 0u) << r.name;
            answers[k] = run.glyphs();
        }
        EXPECT_EQ(answers[0], answers[1]) << r.name;
        ligated = ligated || answers[0] == std::vector<uint32_t>{fi, fi};
        plain = plain || answers[0] == std::vector<uint32_t>{f, i, f, i};
    }
    EXPECT_TRUE(ligated && plain) << "the requests differ in their answers";
}

// Whether features have lookups is answered from the face's kept list when that list
// asked for them all under the same script and language, and read from the table
// otherwise; either way as a face that keeps nothing answers.
TEST(OpenTypeLayout, AKeptLookupListAnswersWhichFeaturesHaveLookups) {
    std::vector<OtlLookup> lookups = {{1, 0, {otlSingle1({5}, 1)}}};
    auto table = otlTable({{"latn", {0, 1}, {}}, {"cyrl", {1}, {}}}, {{"test", {0}}, {"none", {}}}, lookups);
    OtlFont kept({{"GSUB", table}});
    OtlFont fresh({{"GSUB", table}});
    const uint32_t test = otlTag("test"), none = otlTag("none"), liga = otlTag("liga");
    const uint32_t keptRequest[] = {none, test};
    LayoutRunFixture run({5});
    layoutApply(kept.font(), kTableGsub, otlTag("latn"), otlTag("dflt"), keptRequest, 2, &run, 0, 1, 0, 1,
                nullptr, nullptr);
    ASSERT_EQ(run.glyphs()[0], 6u);
    struct Case {
        const char* script;
        std::vector<uint32_t> features;
        int answer;
    };
    for (const Case& c : std::vector<Case>{{"latn", {test}, 1},
                                           {"latn", {none}, 0},
                                           {"latn", {none, test}, 1},
                                           {"latn", {liga}, 0},
                                           {"latn", {liga, test}, 1},
                                           {"cyrl", {test}, 0},
                                           {"cyrl", {none}, 0}}) {
        for (OtlFont* font : {&kept, &fresh}) {
            FontStatus status = 0;
            EXPECT_EQ(layoutHasLookups(font->font(), &status, kTableGsub, otlTag(c.script), otlTag("dflt"),
                                       c.features.data(), uint32_t(c.features.size())),
                      c.answer)
                << c.script << " " << c.features.size() << (font == &kept ? " kept" : " fresh");
            EXPECT_EQ(status, 0u);
        }
    }
}

// --- Debian fonts ---

TEST(OpenTypeLayout, DebianFontsLigaturesAndKerning) {
    OpenedFont dejavu(readFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_NE(dejavu.font, nullptr);
    FontStatus status = 0;
    uint32_t f = glyphForChar(&status, dejavu.font, 'f'), i = glyphForChar(&status, dejavu.font, 'i');
    uint32_t fi = glyphForChar(&status, dejavu.font, 0xFB01);
    const uint32_t liga[] = {otlTag("liga")};
    LayoutRunFixture run({f, i, f});
    int32_t end = layoutApply(dejavu.font, kTableGsub, otlTag("latn"), otlTag("dflt"), liga, 1, &run, 0, 3, 0,
                              3, nullptr, nullptr);
    EXPECT_EQ(run.cell, 0u);
    EXPECT_EQ(run.glyphs(), (std::vector<uint32_t>{fi, f}));
    EXPECT_EQ(end, 2);

    // GPOS kerning of A and V: negative, and the pair the other way round is left alone.
    const uint32_t kern[] = {otlTag("kern")};
    uint32_t a = glyphForChar(&status, dejavu.font, 'A'), v = glyphForChar(&status, dejavu.font, 'V');
    LayoutRunFixture pair({a, v, a});
    layoutApply(dejavu.font, kTableGpos, otlTag("latn"), otlTag("dflt"), kern, 1, &pair, 0, 3, 0, 3, nullptr,
                nullptr);
    EXPECT_EQ(pair.cell, 0u);
    EXPECT_LT(pair.items[0].position.xAdvance, 0);
    EXPECT_LT(pair.items[1].position.xAdvance, 0);
    EXPECT_EQ(status, 0u);
}

}  // namespace
}  // namespace coreplayer
