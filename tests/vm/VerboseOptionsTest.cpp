// The verbose option word parsed from text, the verbose-only rules that choose methods,
// and the printing of one instruction in traces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory/GCHeap.h"
#include "tests/vm/CapturingStream.h"
#include "tests/vm/RunningCodeTestSupport.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/StringOutputStream.h"
#include "vm/core/VerboseOptions.h"
#include "vm/verify/OpcodePrinter.h"

namespace Quenvar {
namespace {

TEST(VerboseFlagsTest, TokensMatchTheWordsTheyBeginWith) {
    struct Row {
        const char* text;
        uint32_t bits;
        int unknownAt;  // offset of the reported unknown token, -1 for none
    };
    // A token counts when it begins with a known word, so verifyall sets the verify bit while pars
    // is too short to match. Commas separate tokens and newlines do not: verify and interp joined
    // by a newline are one token, and interp's bit stays off. With two unknown tokens the last is
    // reported, offset 10 being bar. The word sweep is known but sets no bit.
    const Row rows[] = {
        {"parse,interp", 0x50000000, -1},
        {"verifyall", 0x20000000, -1},
        {"foo,parse", 0x40000000, 0},
        {"parse,foo,bar", 0x40000000, 10},
        {"", 0, 0},
        {"traits,builtins,execpolicy", 0x86000000, -1},
        {"verify\ninterp", 0x20000000, -1},
        {"sweep", 0, -1},
        {"pars", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const char* unknown = nullptr;
        EXPECT_EQ(parseVerboseFlags(row.text, &unknown), row.bits);
        if (row.unknownAt < 0) {
            EXPECT_EQ(unknown, nullptr);
        } else {
            // The reported token is a pointer into the text that was passed in, not a copy, so it
            // lasts as long as that text.
            EXPECT_EQ(unknown, row.text + row.unknownAt);
        }
    }
}

TEST(VerboseFlagsTest, MemstatsSwitchesTheHeapStatisticsOn) {
    if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    Zunder::GCHeapConfig& config = Zunder::GCHeap::instance()->config();
    // The configuration belongs to the one heap of the process, so it is saved here and put back
    // at the end for the tests that follow.
    const Zunder::GCHeapConfig saved = config;
    config.collectionStats = false;
    config.verbose = false;
    // These words act on the heap's configuration and add nothing to the option word, hence the 0.
    // Null is accepted when the caller does not want the unknown token.
    EXPECT_EQ(parseVerboseFlags("memstats", nullptr), 0u);
    EXPECT_TRUE(config.collectionStats);
    EXPECT_FALSE(config.verbose);
    EXPECT_EQ(parseVerboseFlags("occupancy", nullptr), 0u);
    EXPECT_TRUE(config.verbose);
    config = saved;
}

class VerboseRulesTest : public RunningCodeTest {
protected:
    void SetUp() override {
        RunningCodeTest::SetUp();
        owner = pool(false);
        static const char* const kNames[] = {"zero", "one", "two",   "three", "four",
                                             "five", "six", "seven", "eight", "nine"};
        // Methods numbered 0 to 9 (their ids count from 1, the block's base from 0).
        owner->methodNumberBase = -1;
        // The creation order fixes the numbers, so an index in this vector is also the method's
        // number in the rules.
        for (const char* name : kNames) methods.push_back(method(owner, name)->method());
        core->setConsoleStream(keep(new (gc) CapturingStream(&console)));
        core->verboseFlags = kVerboseVerify;
    }
    void TearDown() override {
        // The stream writes into this fixture's string and must be detached before the string goes
        // away.
        core->setConsoleStream(nullptr);
        delete core->verboseOnlyRuleList;
        core->verboseOnlyRuleList = nullptr;
        core->verboseOnly = nullptr;
        RunningCodeTest::TearDown();
    }
    // The numbers of the methods the rule text selects.
    std::vector<int> selected(const char* rules) {
        // Rules are parsed at the first question and then kept, so the old list has to go before a
        // new text can take effect. That parse also prints the descriptions, which is why the
        // console is cleared before the loop.
        delete core->verboseOnlyRuleList;
        core->verboseOnlyRuleList = nullptr;
        core->verboseOnly = rules;
        console.clear();
        std::vector<int> numbers;
        for (size_t i = 0; i < methods.size(); ++i)
            if (core->isVerbose(kVerboseVerify, methods[i])) numbers.push_back(int(i));
        return numbers;
    }

    PoolObject* owner = nullptr;
    std::vector<MethodInfo*> methods;
    std::string console;
};

TEST_F(VerboseRulesTest, RuleTextsSelectMethodsByNumberNameAndPattern) {
    struct Row {
        const char* rules;
        std::vector<int> methods;
        const char* described;
    };
    // The last number in a text opens a range to the end while one before it stands alone: 5,7
    // means 5 and everything from 7. Text between percent signs is a pattern searched in the name,
    // so e$ picks one, three, five and nine, and quotes around it are dropped. A text that yields
    // no rule, or a pattern that does not parse, selects no method.
    const Row rows[] = {
        {"5", {5, 6, 7, 8, 9}, "verbose only for methods processed in the range 5-\n"},
        {"5,7",
         {5, 7, 8, 9},
         "verbose only for methods processed in the range 5-5\nverbose only for methods processed in the "
         "range 7-\n"},
        {"-3", {0, 1, 2, 3}, "verbose only for methods processed in the range -3\n"},
        {"2-4", {2, 3, 4}, "verbose only for methods processed in the range 2-4\n"},
        {"two,six",
         {2, 6},
         "verbose only for methods with a name that exactly matches 'two'\n"
         "verbose only for methods with a name that exactly matches 'six'\n"},
        {"\"%^t%\"", {2, 3}, "verbose only for methods with names matching '^t'\n"},
        {"%e$%", {1, 3, 5, 9}, "verbose only for methods with names matching 'e$'\n"},
        {",\",\"", {}, ""},
        {"%(%",
         {},
         "verbose only for methods with names matching '*** REGULAR EXPRESSION PARSE ERROR *** : missing "
         "closing "
         "parenthesis in ('\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rules);
        EXPECT_EQ(selected(row.rules), row.methods);
        EXPECT_EQ(console, row.described);
    }
}

TEST_F(VerboseRulesTest, RulesApplyOnlyToMethodsAndOnlyWhenTheBitsAreOn) {
    core->verboseOnly = "5";
    EXPECT_FALSE(core->isVerbose(kVerboseInterp, methods[5])) << "the bits decide first";
    EXPECT_TRUE(core->isVerbose(kVerboseVerify, nullptr)) << "without a method only the bits count";
    EXPECT_FALSE(core->isVerbose(kVerboseVerify, methods[4]));
    EXPECT_TRUE(core->isVerbose(kVerboseVerify, methods[5]));
    // Read afresh, this text would select methods 0 and 1. Method 0 is still refused because the
    // rules made from 5 stay in force.
    core->verboseOnly = "-1";
    EXPECT_FALSE(core->isVerbose(kVerboseVerify, methods[0])) << "the text is parsed once";
}

class OpcodePrinterTest : public RunningCodeTest {
protected:
    std::string printed(std::vector<uint8_t> code) {
        std::string text;
        PrintWriter writer(core, nullptr);
        writer.setStream(keep(new (gc) CapturingStream(&text)));
        // The 4 is the instruction's position in its method, from which jump targets are worked
        // out. The end pointer bounds the operands that may be read.
        formatOpcode(writer, code.data(), code.data() + code.size(), code[0], 4, empty);
        return text;
    }
    void SetUp() override {
        RunningCodeTest::SetUp();
        // The instructions refer to indexes that this pool does not have, so they print as invalid
        // with the raw index.
        empty = pool(false);
    }
    PoolObject* empty = nullptr;
};

TEST_F(OpcodePrinterTest, InstructionsPrintTheirOperands) {
    struct Row {
        std::vector<uint8_t> code;
        const char* text;
    };
    // Branches count from the end of the instruction: jump gives 4 + 4 + 2 = 10, and iflt with -8
    // gives 0. A lookupswitch counts from its own start, so 8 gives 12, and a maxcase of 1 means
    // two targets, 4 + 3 = 7 and 4 + 5 = 9. With the second target's bytes cut off, invalid is
    // printed in its place. The getlocal operand spans two bytes, 5 + 128 = 133.
    const Row rows[] = {
        {{0xA0}, "add"},
        {{0x24, 0xFB}, "pushbyte -5"},
        {{0x62, 0x85, 0x01}, "getlocal 133"},
        {{0x10, 0x02, 0x00, 0x00}, "jump 10"},
        {{0x15, 0xF8, 0xFF, 0xFF}, "iflt 0"},
        {{0x1B, 0x08, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x05, 0x00, 0x00},
         "lookupswitch default:12 maxcase:1 7 9"},
        {{0x1B, 0x08, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00}, "lookupswitch default:12 maxcase:1 7 invalid"},
        {{0x2C, 0x03}, "pushstring invalid string index=3"},
        {{0x2D, 0x02}, "pushint invalid index=2"},
        {{0x2F, 0x02}, "pushdouble invalid_index=2"},
        {{0x66, 0x04}, "getproperty invalid multiname index 4"},
        {{0x46, 0x04, 0x02}, "callproperty invalid multiname index 4 2"},
        {{0x44, 0x07, 0x01}, "callstatic invalid method_id=7 argc=1"},
        {{0x40, 0x07}, "newfunction invalid method_id=7"},
        {{0x58, 0x00}, ""},
        {{0x32, 0x04, 0x03}, "hasnext2 4 3"},
    };
    for (const Row& row : rows) EXPECT_EQ(printed(row.code), row.text);
}

}  // namespace
}  // namespace Quenvar
