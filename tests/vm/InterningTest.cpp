// The core's intern tables: one canonical string per text whatever its source, deleted
// markers left by the purge before a sweep, growth, API-version markers, and one
// canonical namespace per (URI, kind, API version).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/memory/GCRoot.h"
#include "tests/vm/StringTestSupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/String.h"

namespace Quenvar {

class InterningTest : public KeptObjectsTest {
protected:
    // Collects without looking at the stack: what only the stack or the tables held dies.
    void collect() { gc->collect(false, true); }

    String* internText(const std::string& text) {
        return core->internStringLatin1(text.data(), int32_t(text.size()));
    }

    // Interns `strings` texts named `prefix` and a number, collects while all are
    // reachable and lets them go; answers how many strings the table held then.
    uint32_t internBurst(const char* prefix, size_t strings) {
        std::vector<String*> held(strings, nullptr);
        Zunder::GCRoot heldRoot(gc, held.data(), held.size() * sizeof(String*));
        for (size_t i = 0; i < held.size(); ++i) held[i] = internText(prefix + std::to_string(i));
        // A cycle under way (the stress runs start them) ends while all are reachable.
        collect();
        const uint32_t count = core->stringCount;
        std::fill(held.begin(), held.end(), nullptr);
        return count;
    }
};

using StringInterningTest = InterningTest;
using NamespaceInterningTest = InterningTest;

TEST_F(StringInterningTest, EverySourceOfOneTextGivesTheSameString) {
    String* canonical = keep(core->internString(latin1("gamma")));
    ASSERT_TRUE(canonical->isInterned());
    const auto* utf8 = reinterpret_cast<const uint8_t*>("gamma");
    String* wideForm = wide(u"gamma");
    ASSERT_FALSE(wideForm->is8Bit());
    String* host = latin1("xxgammaxx");
    String* sources[] = {
        core->internStringLatin1("gamma"),
        core->internStringLatin1("gamma!", 5),
        core->internStringUTF8(utf8, 5),
        core->internStringUTF16(u"gamma"),
        core->internString(wideForm),
        core->internSubstring(host, 2, 7),
        core->internSubstring(wide(u"--gamma"), 2, 7),
        core->internConstantStringLatin1("gamma"),
        core->internStringAtom(stringToAtom(latin1("gamma"))),
    };
    for (size_t i = 0; i < std::size(sources); ++i) EXPECT_EQ(sources[i], canonical) << i;
    EXPECT_EQ(core->findInternedStringUTF8(utf8, 5), canonical);
}

TEST_F(StringInterningTest, TextBeyondLatin1IsOneStringFromUtf8AndUtf16) {
    const char16_t units[] = {u'n', 0x0100, u'x', 0};
    const auto* utf8 = reinterpret_cast<const uint8_t*>("n\xC4\x80x");
    String* fromUtf16 = core->internStringUTF16(units);
    EXPECT_FALSE(fromUtf16->is8Bit());
    EXPECT_EQ(core->internStringUTF8(utf8, 4), fromUtf16);
    EXPECT_EQ(core->findInternedStringUTF8(utf8, 4), fromUtf16);
}

TEST_F(StringInterningTest, StrictUtf8RefusesInvalidBytes) {
    const auto* invalid = reinterpret_cast<const uint8_t*>("a\xC0\x80");
    EXPECT_EQ(core->internStringUTF8(invalid, 3, false, true), nullptr);
    EXPECT_NE(core->internStringUTF8(invalid, 3, false, false), nullptr);
    EXPECT_EQ(core->internString(nullptr), nullptr);
}

TEST_F(StringInterningTest, TheCoreStringsAreTheCanonicalCopies) {
    EXPECT_EQ(core->internStringLatin1("true"), core->booleanStrings[1]);
    EXPECT_EQ(core->internStringUTF16(u"false"), core->booleanStrings[0]);
    EXPECT_EQ(core->internStringLatin1(""), core->emptyString);
    EXPECT_EQ(core->internStringUTF16(u"", 0), core->emptyString);
    EXPECT_EQ(core->internStringLatin1("undefined"), core->undefinedString);
    for (int unit = 0; unit < AvmCore::kCharStringCount; ++unit) {
        const char text = char(unit);
        const char16_t wideUnit = char16_t(unit);
        ASSERT_EQ(core->internStringLatin1(&text, 1), core->charStrings[unit]) << unit;
        ASSERT_EQ(core->internStringUTF16(&wideUnit, 1), core->charStrings[unit]) << unit;
        ASSERT_TRUE(core->charStrings[unit]->isInterned());
    }
}

TEST_F(StringInterningTest, NumbersAndAtomsInternToTheirText) {
    EXPECT_EQ(textOf(core->internInt(-2147483647 - 1)), u"-2147483648");
    EXPECT_EQ(core->internInt(42), core->internStringLatin1("42"));
    EXPECT_EQ(core->internUint32(42), core->internInt(42));
    String* largest = core->internUint32(4294967295u);
    EXPECT_EQ(textOf(largest), u"4294967295");
    EXPECT_EQ(core->internAtom(core->doubleToAtom(4294967295.0)), largest);
    EXPECT_EQ(core->internAtom(integerToAtom(4294967295)), largest);
    EXPECT_EQ(core->internDouble(0.5), core->internStringLatin1("0.5"));
    EXPECT_EQ(core->internAtom(intToAtom(-7)), core->internStringLatin1("-7"));
    EXPECT_EQ(core->internAtom(0), core->nullString);
    EXPECT_EQ(core->internAtom(kNullStringAtom), core->nullString);
    EXPECT_EQ(core->internAtom(kUndefinedAtom), core->undefinedString);
    EXPECT_EQ(core->internAtom(kTrueAtom), core->trueString);
    EXPECT_EQ(core->internAtom(stringToAtom(latin1("name"))), core->internStringLatin1("name"));
    EXPECT_EQ(core->internAtom(core->publicNamespace->toAtom()), core->emptyString);
}

TEST_F(StringInterningTest, FindingNeverAdds) {
    String* found = nullptr;
    const uint32_t count = core->stringCount;
    EXPECT_FALSE(core->findInternedUint32(7654321, found));
    EXPECT_FALSE(core->findInternedUint32(3000000000u, found));
    EXPECT_EQ(core->findInternedStringUTF8(reinterpret_cast<const uint8_t*>("absent"), 6), nullptr);
    EXPECT_EQ(core->stringCount, count);

    String* small = keep(core->internInt(7654321));
    String* large = keep(core->internUint32(3000000000u));
    ASSERT_TRUE(core->findInternedUint32(7654321, found));
    EXPECT_EQ(found, small);
    ASSERT_TRUE(core->findInternedUint32(3000000000u, found));
    EXPECT_EQ(found, large);
}

TEST_F(StringInterningTest, FindingLongUtf8TextDecodesOffTheStack) {
    std::u16string text(3000, char16_t(0x00E9));
    String* canonical = keep(core->internStringUTF16(text.data(), int32_t(text.size())));
    std::string utf8;
    for (size_t i = 0; i < text.size(); ++i) utf8 += "\xC3\xA9";
    EXPECT_EQ(
        core->findInternedStringUTF8(reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size())),
        canonical);
}

TEST_F(StringInterningTest, AShortPartOfALongMasterGetsItsOwnCharacters) {
    String* master = latin1(std::string(100, 'm') + "tail");
    String* shortPart = master->substring(100, 104);
    ASSERT_TRUE(shortPart->isDependent());
    String* interned = core->internString(shortPart);
    EXPECT_EQ(interned, shortPart);
    EXPECT_FALSE(interned->isDependent());
    EXPECT_EQ(textOf(interned), u"tail");

    String* longPart = master->substring(4, 104);
    ASSERT_TRUE(longPart->isDependent());
    EXPECT_TRUE(core->internString(longPart)->isDependent());

    String* viaSubstring = core->internSubstring(latin1(std::string(100, 'q') + "other"), 100, 105);
    EXPECT_FALSE(viaSubstring->isDependent());
    EXPECT_EQ(textOf(viaSubstring), u"other");
}

TEST_F(StringInterningTest, APurgedEntryBecomesADeletedMarkerThatTheSameTextReuses) {
    String* kept = keep(internText("survivor"));
    internText("transient");
    const uint32_t count = core->stringCount;
    const uint32_t deleted = core->deletedStringCount;
    collect();
    EXPECT_EQ(core->stringCount, count - 1);
    EXPECT_EQ(core->deletedStringCount, deleted + 1);
    EXPECT_EQ(internText("survivor"), kept);

    String* again = internText("transient");
    EXPECT_TRUE(again->isInterned());
    EXPECT_EQ(core->stringCount, count);
    EXPECT_EQ(core->deletedStringCount, deleted);
}

// The sweep destroys what the purge drops, so the dropped entries' references are given
// up without entering the zero-count table, where each would take an entry that a reap
// between the sweep's slices must walk.
TEST_F(InterningTest, ThePurgeGivesUpItsReferencesWithoutFillingTheZeroCountTable) {
    constexpr size_t kDropped = 300;
    // Reachable until the collection under test, whenever others run.
    std::vector<void*> held(2 * kDropped, nullptr);
    Zunder::GCRoot heldRoot(gc, held.data(), held.size() * sizeof(void*));
    for (size_t i = 0; i < kDropped; ++i) {
        held[2 * i] = internText("dropped" + std::to_string(i));
        held[2 * i + 1] = core->internNamespace(
            core->newNamespaceWithVersion(latin1("dropped.uri" + std::to_string(i)), 0, 68));
    }
    collect();
    std::fill(held.begin(), held.end(), nullptr);
    const uint32_t strings = core->stringCount;
    const uint32_t namespaces = core->namespaceCount;
    collect();
    ASSERT_LE(core->stringCount, strings - kDropped);
    ASSERT_EQ(core->namespaceCount, namespaces - kDropped);
    EXPECT_LT(gc->zct().count(), uint32_t(kDropped));
}

// A third of the strings die: their markers stay (fewer than a quarter of the table)
// and are taken again by new strings.
TEST_F(StringInterningTest, APurgeOverTheWholeTableDropsExactlyTheUnreachedStrings) {
    collect();
    // Everything stays reachable until the collection under test, whenever others run.
    std::vector<String*> held(600, nullptr);
    Zunder::GCRoot heldRoot(gc, held.data(), held.size() * sizeof(String*));
    for (size_t i = 0; i < held.size(); ++i) held[i] = internText("mixed" + std::to_string(i));
    ASSERT_EQ(core->stringTableSize, 1024);
    // A cycle under way (the stress runs start them) ends while all are reachable.
    collect();
    std::vector<String*> kept;
    for (size_t i = 0; i < held.size(); ++i) {
        if (i % 3 != 0)
            kept.push_back(held[i]);
        else
            held[i] = nullptr;
    }
    const uint32_t count = core->stringCount;
    const uint32_t deleted = core->deletedStringCount;
    ASSERT_LE((deleted + 200) * 4, 1024u);
    collect();
    EXPECT_EQ(core->stringCount, count - 200);
    EXPECT_EQ(core->deletedStringCount, deleted + 200);
    for (size_t i = 0, k = 0; i < held.size(); ++i) {
        if (i % 3 != 0) {
            ASSERT_EQ(internText("mixed" + std::to_string(i)), kept[k++]) << i;
        }
    }
    EXPECT_EQ(core->stringCount, count - 200);
    // Every dropped text comes back as a new entry over a deleted marker.
    for (size_t i = 0; i < held.size(); i += 6) held[i] = internText("mixed" + std::to_string(i));
    EXPECT_EQ(core->deletedStringCount, deleted + 100);
}

// Texts whose probe paths all start at one empty entry, with the next positions of
// that path empty too, so they take the path's first positions in the order interned.
TEST_F(StringInterningTest, ANewTextTakesTheFirstDeletedMarkerOnItsPathAndAFoundOneLiesBeyondMarkers) {
    collect();
    const uint32_t mask = uint32_t(core->stringTableSize) - 1;
    auto pathFree = [&](uint32_t start) {
        for (uint32_t k = 0, at = start; k < 6; at += 7 + k, ++k)
            if (core->strings[at & mask] != 0) return false;
        return true;
    };
    std::vector<std::string> texts;
    uint32_t start = 0;
    for (int i = 0; texts.size() < 4; ++i) {
        const std::string text = "collide" + std::to_string(i);
        const uint32_t at = AvmCore::stringHomeSlot(String::hashLatin1(text.data(), int32_t(text.size())),
                                                    core->stringTableSize);
        if (texts.empty() && !pathFree(at)) continue;
        if (texts.empty()) start = at;
        if (at == start) texts.push_back(text);
        ASSERT_LT(i, 10000000);
    }
    // An entry keeps a hash tag above the string's 48-bit address.
    auto addressAt = [&](uint32_t slot) { return core->strings[slot] & ((uintptr_t(1) << 48) - 1); };
    const uint32_t second = (start + 7) & mask;
    const uint32_t third = (start + 15) & mask;
    // The first two stay reachable until all three are in, whenever a collection runs.
    String* held[2] = {};
    Zunder::GCRoot heldRoot(gc, held, sizeof held);
    held[0] = internText(texts[0]);
    held[1] = internText(texts[1]);
    String* last = keep(internText(texts[2]));
    ASSERT_EQ(addressAt(third), reinterpret_cast<uintptr_t>(last));
    // A cycle under way (the stress runs start them) ends while all are reachable.
    collect();
    held[0] = held[1] = nullptr;
    collect();
    ASSERT_EQ(core->strings[start], 1u);
    ASSERT_EQ(core->strings[second], 1u);
    // Found beyond the two markers, not added again.
    const uint32_t count = core->stringCount;
    EXPECT_EQ(internText(texts[2]), last);
    EXPECT_EQ(core->stringCount, count);
    // A new text on the path takes the first marker.
    String* fresh = internText(texts[3]);
    EXPECT_EQ(addressAt(start), reinterpret_cast<uintptr_t>(fresh));
    EXPECT_EQ(core->strings[second], 1u);
}

TEST_F(StringInterningTest, TheTableDoublesWhenMostlyLive) {
    std::vector<String*> strings;
    while (core->stringTableSize == 1024) {
        ASSERT_LT(strings.size(), 2000u);
        strings.push_back(keep(internText("live" + std::to_string(strings.size()))));
    }
    EXPECT_EQ(core->stringTableSize, 2048);
    EXPECT_EQ(core->deletedStringCount, 0u);
    EXPECT_GT(core->stringCount * 2, 1024u);
    for (size_t i = 0; i < strings.size(); ++i)
        ASSERT_EQ(internText("live" + std::to_string(i)), strings[i]) << i;
    EXPECT_EQ(core->internStringLatin1("true"), core->booleanStrings[1]);
}

// Markers in more than a quarter of the table would lengthen every miss and, with the
// strings that die before the next sweep, push the table to its rebuild point: the purge
// that leaves them rebuilds the table, at the same size when what it held needs it.
TEST_F(StringInterningTest, APurgeLeavingMarkersInAQuarterOfTheTableRebuildsItAtItsSize) {
    collect();
    ASSERT_EQ(core->stringTableSize, 1024);
    const int gone = 600 - int(core->stringCount);
    ASSERT_GT(gone, 300);
    std::vector<String*> strings;
    {
        // All stay reachable until the collection under test, whenever others run.
        std::vector<String*> held(size_t(gone), nullptr);
        Zunder::GCRoot heldRoot(gc, held.data(), held.size() * sizeof(String*));
        for (int i = 0; i < gone; ++i) held[size_t(i)] = internText("gone" + std::to_string(i));
        for (int i = 0; i < 50; ++i) strings.push_back(keep(internText("kept" + std::to_string(i))));
        collect();
    }
    const uint32_t count = core->stringCount;
    // The rebuild places fewer strings than it drops markers.
    ASSERT_LE(count - uint32_t(gone), uint32_t(gone));
    collect();
    EXPECT_EQ(core->stringTableSize, 1024);
    EXPECT_EQ(core->deletedStringCount, 0u);
    EXPECT_EQ(core->stringCount, count - uint32_t(gone));
    for (size_t i = 0; i < strings.size(); ++i)
        ASSERT_EQ(internText("kept" + std::to_string(i)), strings[i]) << i;
    EXPECT_EQ(core->internStringLatin1("true"), core->booleanStrings[1]);
    EXPECT_EQ(core->stringCount, count - uint32_t(gone));
}

// Hashes of names that count up differ in their low bits only; their paths still stay
// about as short as those of texts spread at random.
TEST_F(StringInterningTest, NamesCountingUpFindShortPaths) {
    std::vector<String*> held(600, nullptr);
    Zunder::GCRoot heldRoot(gc, held.data(), held.size() * sizeof(String*));
    for (size_t i = 0; i < held.size(); ++i) held[i] = internText("name" + std::to_string(100000000 + i));
    const uint32_t mask = uint32_t(core->stringTableSize) - 1;
    uint32_t probes = 0, longest = 0;
    for (String* string : held) {
        uint32_t index = AvmCore::stringHomeSlot(string->hashCode(), core->stringTableSize);
        uint32_t reach = 1;
        for (uint32_t step = 7;
             (core->strings[index] & ((uintptr_t(1) << 48) - 1)) != reinterpret_cast<uintptr_t>(string) &&
             reach <= mask;
             ++step, ++reach)
            index = (index + step) & mask;
        probes += reach;
        longest = std::max(longest, reach);
    }
    const double load = double(core->stringCount + core->deletedStringCount) / double(mask + 1);
    EXPECT_LE(double(probes) / double(held.size()), 1 + 2 * load) << load;
    EXPECT_LE(longest, 24u);
}

// Texts that differ in their last unit only start their paths in one run of 16 entries
// (a cache line or two), at different entries; the runs of their neighbours in the
// unit before lie apart.
TEST_F(StringInterningTest, NamesDifferingInTheirLastDigitStartInOneRunOfEntries) {
    const auto home = [](const std::string& text) {
        return AvmCore::stringHomeSlot(String::hashLatin1(text.data(), int32_t(text.size())), 1 << 17);
    };
    std::set<uint32_t> runs;
    for (int tens = 0; tens < 10; ++tens) {
        const std::string stem = "name1234567" + std::to_string(tens);
        std::set<uint32_t> slots;
        for (char last = '0'; last <= '9'; ++last) slots.insert(home(stem + last));
        EXPECT_EQ(slots.size(), 10u) << stem;
        EXPECT_EQ(*slots.begin() >> AvmCore::kHomeRunBits, *slots.rbegin() >> AvmCore::kHomeRunBits) << stem;
        runs.insert(*slots.begin() >> AvmCore::kHomeRunBits);
    }
    EXPECT_EQ(runs.size(), 10u);
}

// A table grown by a burst of strings shrinks, at the purge that drops most of what it
// held, to the smallest size that held that and an eighth more below four fifths; it
// never shrinks below
// what it held, nor below its size at start.
TEST_F(StringInterningTest, APurgeDroppingMostOfAGrownTableShrinksItToWhatItHeld) {
    collect();
    std::vector<String*> kept;
    for (int i = 0; i < 40; ++i) kept.push_back(keep(internText("kept" + std::to_string(i))));
    internBurst("wide", 3000);
    ASSERT_EQ(core->stringTableSize, 4096);
    // What the table held needs its size: the markers go, the size stays.
    collect();
    EXPECT_EQ(core->stringTableSize, 4096);
    EXPECT_EQ(core->deletedStringCount, 0u);
    // 1100 strings need 2048 entries.
    const uint32_t held = internBurst("narrow", 1100);
    ASSERT_LE(uint64_t(held) * 5 + 5, 2048u * 4);
    ASSERT_GT(uint64_t(held) * 5 + 5, 1024u * 4);
    collect();
    EXPECT_EQ(core->stringTableSize, 2048);
    EXPECT_EQ(core->deletedStringCount, 0u);
    for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(internText("kept" + std::to_string(i)), kept[i]) << i;
    String* next = keep(internText("after the bursts"));
    EXPECT_EQ(internText("after the bursts"), next);
    // Few strings left: a purge that leaves few markers keeps the size.
    internBurst("few", 100);
    collect();
    EXPECT_EQ(core->stringTableSize, 2048);
    EXPECT_GT(core->deletedStringCount, 0u);
}

// The strings that die before the next sweep vary from one cycle to the next: a table
// whose purge shrank it to just what it held would pass four fifths again in the next
// cycle and double, only to shrink at the purge after. The size a purge picks leaves an
// eighth more room than what the table held.
TEST_F(StringInterningTest, APurgeLeavesAnEighthMoreRoomThanTheTableHeld) {
    collect();
    internBurst("wide", 3000);
    collect();
    ASSERT_EQ(core->stringTableSize, 4096);
    // 1600 strings fit 2048 entries below four fifths; with an eighth more they do not.
    const uint32_t base = core->stringCount;
    ASSERT_LT(base, 1000u);
    const uint32_t held = internBurst("even", 1600 - base);
    ASSERT_EQ(held, 1600u);
    collect();
    EXPECT_EQ(core->stringTableSize, 4096);
    EXPECT_EQ(core->deletedStringCount, 0u);
    // As many again: the table neither grows nor shrinks.
    internBurst("again", 1600 - base);
    EXPECT_EQ(core->stringTableSize, 4096);
    collect();
    EXPECT_EQ(core->stringTableSize, 4096);
}

TEST_F(StringInterningTest, VersionMarkersAreStrippedFromTheEnd) {
    struct Case {
        std::u16string text;
        bool stripped;
        int32_t version;
        std::u16string rest;
    };
    const Case cases[] = {
        {u"\uE294", true, 0, u""},
        {u"a.b\uE294", true, 0, u"a.b"},
        {u"a.b\uE2A0", true, 12, u"a.b"},
        {u"a.b\uE2D8", true, 68, u"a.b"},
        {u"a.b\uE293", false, -1, u"a.b\uE293"},
        {u"a.b\uE2D9", false, -1, u"a.b\uE2D9"},
        {u"\uE2A0a", false, -1, u"\uE2A0a"},
        {u"plain", false, -1, u"plain"},
        {u"", false, -1, u""},
    };
    for (const Case& c : cases) {
        String* original = wide(c.text);
        String* string = original;
        ApiVersion version = -1;
        EXPECT_EQ(core->stripVersionMarker(string, version), c.stripped) << int(c.text.size());
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(textOf(string), c.rest);
        if (c.stripped) {
            EXPECT_EQ(string, core->internStringUTF16(c.rest.data(), int32_t(c.rest.size())));
        } else {
            EXPECT_EQ(string, original);
        }
    }
}

TEST_F(StringInterningTest, NewStringsAreNotInterned) {
    const char16_t bigEndian[] = {0x4100, 0x0001};
    String* swapped = core->newStringUTF16Swapped(bigEndian, 2, true);
    EXPECT_EQ(textOf(swapped), std::u16string(u"A\u0100"));
    EXPECT_EQ(textOf(core->newStringUTF16Swapped(bigEndian, 2, false)), std::u16string(u"\u4100\u0001"));
    EXPECT_EQ(textOf(core->concatStrings(nullptr, latin1("x"))), u"nullx");
    EXPECT_EQ(textOf(core->concatStrings(latin1("x"), nullptr)), u"xnull");
    EXPECT_EQ(core->newStringUTF8FromCString(nullptr), core->emptyString);
    EXPECT_EQ(textOf(core->intToString(-12)), u"-12");
    EXPECT_EQ(textOf(core->uintToString(4294967295u)), u"4294967295");
    String* constant = core->newConstantStringLatin1("constant text");
    EXPECT_FALSE(constant->isInterned());
    EXPECT_EQ(constant->kind(), String::kBorrowed);
    EXPECT_FALSE(core->newStringLatin1("fresh text")->isInterned());
}

TEST(ApiVersionTable, RowsGiveTheRankInEachSeries) {
    struct Row {
        int version;
        uint32_t series0;
        uint32_t series1;
    };
    for (auto [version, series0, series1] : {Row{0, 0, 0},
                                             {1, 1, 68},
                                             {2, 3, 2},
                                             {3, 3, 68},
                                             {4, 4, 68},
                                             {5, 6, 5},
                                             {6, 6, 68},
                                             {7, 8, 7},
                                             {8, 8, 68},
                                             {9, 9, 68},
                                             {10, 11, 10},
                                             {11, 11, 68},
                                             {50, 51, 50},
                                             {67, 67, 68},
                                             {68, 68, 68}}) {
        EXPECT_EQ(AvmCore::apiVersionTable[version][0], series0) << version;
        EXPECT_EQ(AvmCore::apiVersionTable[version][1], series1) << version;
    }
}

// ---------------------------------------------------------------------------------
// Namespaces

TEST_F(NamespaceInterningTest, OneNamespacePerKindUriAndVersion) {
    String* uri = latin1("com.example");
    Namespace* first =
        keep(core->internNamespace(core->newNamespaceWithVersion(uri, Namespace::kPublic, 68)));
    Namespace* second = core->newNamespaceWithVersion(latin1("com.example"), Namespace::kPublic, 68);
    ASSERT_NE(second, first);
    EXPECT_EQ(core->internNamespace(second), first);
    EXPECT_EQ(core->findNamespace(first->getUriAndKind(), first->getApiVersionRank()), first);
    EXPECT_EQ(first->getURI(), core->internStringLatin1("com.example"));
    EXPECT_EQ(first->getKind(), Namespace::kPublic);
    EXPECT_EQ(first->getApiVersionRank(), 68);
    EXPECT_EQ(first->getPrefix(), kUndefinedAtom);

    Namespace* otherKind =
        core->internNamespace(core->newNamespaceWithVersion(uri, Namespace::kPackageInternal, 68));
    Namespace* otherVersion =
        core->internNamespace(core->newNamespaceWithVersion(uri, Namespace::kPublic, 10));
    EXPECT_NE(otherKind, first);
    EXPECT_NE(otherVersion, first);
    EXPECT_EQ(otherVersion->getApiVersionRank(), 11);
    EXPECT_FALSE(first->equalTo(otherKind));
    EXPECT_TRUE(first->equalTo(second));
    EXPECT_EQ(core->newNamespaceForURI(uri, Namespace::kPublic)->getApiVersionRank(), 68);
    EXPECT_EQ(core->newNamespaceForURI(uri, Namespace::kProtected)->getApiVersionRank(), 0);
}

TEST_F(NamespaceInterningTest, PrivateNamespacesAreNeverInterned) {
    String* uri = core->internStringLatin1("private.block");
    Namespace* a = Namespace::create(kNullStringAtom, uri, Namespace::kPrivate, 0);
    Namespace* b = Namespace::create(kNullStringAtom, uri, Namespace::kPrivate, 0);
    const uint32_t count = core->namespaceCount;
    EXPECT_EQ(core->internNamespace(a), a);
    EXPECT_EQ(core->internNamespace(b), b);
    EXPECT_EQ(core->namespaceCount, count);
    EXPECT_EQ(core->findNamespace(a->getUriAndKind(), 0), nullptr);
    EXPECT_TRUE(a->equalTo(a));
    EXPECT_FALSE(a->equalTo(b));
}

TEST_F(NamespaceInterningTest, ThePublicNamespacesCoverEveryApiVersion) {
    ASSERT_NE(core->publicNamespaces, nullptr);
    NamespaceSet* set = core->publicNamespaces;
    EXPECT_EQ(set->count(), uint32_t(AvmCore::kApiVersionCount));
    EXPECT_TRUE(set->containsAnyPublicNamespace());
    EXPECT_EQ(set->nsAt(0), core->publicNamespace);
    EXPECT_EQ(core->publicNamespace->getApiVersionRank(), 0);
    EXPECT_EQ(core->publicNamespace->getPrefix(), stringToAtom(core->emptyString));
    for (uint32_t v = 0; v < set->count(); ++v) {
        Namespace* ns = set->nsAt(v);
        ASSERT_TRUE(ns->isPublic()) << v;
        EXPECT_EQ(ns->getApiVersionRank(), int32_t(AvmCore::apiVersionTable[v][0])) << v;
        EXPECT_EQ(core->findNamespace(ns->getUriAndKind(), ns->getApiVersionRank()), ns) << v;
    }
}

TEST_F(NamespaceInterningTest, OnlyVersionedPublicUrisGetVersionedNamespaces) {
    EXPECT_TRUE(core->isVersionedURI(core->emptyString));
    Namespace* atTwenty = core->getVersionedNamespace(core->publicNamespace, 20);
    EXPECT_EQ(atTwenty->getApiVersionRank(), 20);
    EXPECT_EQ(atTwenty->getURI(), core->emptyString);
    EXPECT_EQ(core->getVersionedNamespace(core->publicNamespace, 20), atTwenty);

    Namespace* plain =
        keep(core->internNamespace(core->newNamespaceWithVersion(latin1("not.versioned"), 0, 68)));
    EXPECT_EQ(core->getVersionedNamespace(plain, 20), plain);

    const char* const uris[] = {"flash.versioned", "other.versioned", nullptr};
    core->addVersionedURIs(uris);
    EXPECT_TRUE(core->isVersionedURI(latin1("flash.versioned")));
    EXPECT_TRUE(core->isVersionedURI(latin1("other.versioned")));
    Namespace* versioned =
        keep(core->internNamespace(core->newNamespaceWithVersion(latin1("flash.versioned"), 0, 68)));
    Namespace* early = core->getVersionedNamespace(versioned, 3);
    EXPECT_NE(early, versioned);
    EXPECT_EQ(early->getUriAndKind(), versioned->getUriAndKind());
    Namespace* internal =
        core->newNamespaceWithVersion(latin1("flash.versioned"), Namespace::kPackageInternal, 68);
    EXPECT_EQ(core->getVersionedNamespace(internal, 3), internal);
}

TEST_F(NamespaceInterningTest, UnreachedNamespacesLeaveTheTableBeforeASweep) {
    Namespace* kept = keep(core->internNamespace(core->newNamespaceWithVersion(latin1("kept.uri"), 0, 68)));
    Namespace* gone = core->internNamespace(core->newNamespaceWithVersion(latin1("gone.uri"), 0, 68));
    const uintptr_t goneWord = gone->getUriAndKind();
    gone = nullptr;
    const uint32_t count = core->namespaceCount;
    collect();
    EXPECT_EQ(core->namespaceCount, count - 1);
    EXPECT_EQ(core->findNamespace(kept->getUriAndKind(), 68), kept);
    EXPECT_EQ(core->findNamespace(goneWord, 68), nullptr);
    EXPECT_EQ(core->findNamespace(core->publicNamespace->getUriAndKind(), 0), core->publicNamespace);
}

TEST_F(NamespaceInterningTest, TheNamespaceTableDoublesBeforeItPassesFourFifths) {
    std::vector<Namespace*> kept;
    while (core->namespaceTableSize == 1024) {
        ASSERT_LT(kept.size(), 2000u);
        const std::string uri = "uri." + std::to_string(kept.size());
        kept.push_back(keep(core->internNamespace(core->newNamespaceWithVersion(latin1(uri), 0, 68))));
    }
    EXPECT_EQ(core->namespaceTableSize, 2048);
    for (Namespace* ns : kept) ASSERT_EQ(core->findNamespace(ns->getUriAndKind(), 68), ns);
}

}  // namespace Quenvar
