// Legacy movies under the debugger: the debug-information file read record by record
// (a wrong header refused, a short file ending cleanly), its scripts and preset
// breakpoints announced to a client on loopback, breakpoints accepted only on lines
// with code, the movie's raw bytes and list record, the synchronisation check, and an
// unloaded movie withdrawn with its slot left empty.

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "devtools/debugger/SwdFile.h"
#include "tests/devtools/DebuggerSessionFixture.h"

namespace debuggersession {

using debuggertest::concat;
using debuggertest::u16Bytes;
using debuggertest::u64Bytes;

namespace {

// A debug-information file built record by record.
struct Swd {
    Bytes bytes{'F', 'W', 'D', 6};

    Swd& script(uint32_t index, const char* name, const char* text) {
        return add({u32Bytes(0), u32Bytes(index), u32Bytes(0), textBytes(name), textBytes(text)});
    }
    Swd& line(uint32_t index, uint32_t line, uint32_t offset) {
        return add({u32Bytes(1), u32Bytes(index), u32Bytes(line), u32Bytes(offset)});
    }
    Swd& breakpoint(uint32_t index, uint32_t line) {
        return add({u32Bytes(2), u32Bytes(line << 16 | index)});
    }
    Swd& identity(uint8_t fill) { return add({u32Bytes(3), Bytes(16, fill)}); }
    Swd& registers(uint32_t offset, std::initializer_list<std::pair<uint8_t, const char*>> names) {
        Bytes record = concat({u32Bytes(5), u32Bytes(offset), Bytes{uint8_t(names.size())}});
        for (const auto& [number, name] : names) record = concat({record, Bytes{number}, textBytes(name)});
        return add({record});
    }
    Swd& add(std::initializer_list<Bytes> parts) {
        bytes = concat({bytes, concat(parts)});
        return *this;
    }
};

Swd fullFile() {
    Swd swd;
    swd.script(0, "main.as", "trace(1);")
        .script(1, "util.as", "")
        .line(0, 1, 10)
        .line(0, 2, 24)
        .line(1, 7, 40)
        .breakpoint(0, 2)
        .identity(0xAB)
        .registers(10, {{1, "count"}, {2, "total"}});
    return swd;
}

}  // namespace

TEST(SwdFileTest, TheHeaderMustNameTheFormatAndAVersionOfSixOrMore) {
    const struct {
        const char* label;
        Bytes bytes;
        bool read;
    } cases[] = {
        {"version 5", {'F', 'W', 'D', 5}, false},
        {"another format", {'F', 'W', 'X', 6}, false},
        {"three bytes", {'F', 'W', 'D'}, false},
        {"empty", {}, false},
        {"version 6, no records", {'F', 'W', 'D', 6}, true},
        {"version 9", {'F', 'W', 'D', 9}, true},
    };
    for (const auto& each : cases)
        EXPECT_EQ(SwdFile::parse(each.bytes.data(), each.bytes.size()).has_value(), each.read) << each.label;
}

TEST(SwdFileTest, EveryRecordKindIsReadAndAnUnknownKindEndsTheFile) {
    Swd swd = fullFile();
    swd.add({u32Bytes(4), u32Bytes(0)}).script(9, "after.as", "");
    const std::optional<SwdFile> file = SwdFile::parse(swd.bytes.data(), swd.bytes.size());
    ASSERT_TRUE(file);
    ASSERT_EQ(file->scripts.size(), 2u) << "nothing after kind 4";
    EXPECT_EQ(file->scripts[0].name, "main.as");
    EXPECT_EQ(file->scripts[0].text, "trace(1);");
    ASSERT_EQ(file->lines.size(), 3u);
    EXPECT_EQ(file->lines[2].scriptIndex, 1u);
    EXPECT_EQ(file->lines[2].line, 7u);
    EXPECT_EQ(file->lines[2].offset, 40u);
    EXPECT_EQ(file->breakpoints, (std::vector<uint32_t>{2u << 16}));
    ASSERT_TRUE(file->identity);
    EXPECT_EQ((*file->identity)[15], 0xAB);
    ASSERT_EQ(file->registerMaps.size(), 1u);
    EXPECT_EQ(file->registerMaps[0].names,
              (std::vector<std::pair<uint8_t, std::string>>{{1, "count"}, {2, "total"}}));
}

TEST(SwdFileTest, AFileCutAnywhereKeepsTheRecordsBeforeTheCut) {
    const Swd swd = fullFile();
    const std::optional<SwdFile> whole = SwdFile::parse(swd.bytes.data(), swd.bytes.size());
    ASSERT_TRUE(whole);
    size_t records = 0;
    for (size_t length = 4; length < swd.bytes.size(); ++length) {
        const std::optional<SwdFile> cut = SwdFile::parse(swd.bytes.data(), length);
        ASSERT_TRUE(cut) << length;
        const size_t read = cut->scripts.size() + cut->lines.size() + cut->breakpoints.size() +
                            (cut->identity ? 1 : 0) + cut->registerMaps.size();
        EXPECT_GE(read, records) << "a longer prefix never reads less: " << length;
        records = read;
        EXPECT_LT(read, 8u) << "the last record is cut: " << length;
    }
    // A register record that promises more names than it has is dropped.
    Swd promise;
    promise.add({u32Bytes(5), u32Bytes(0), Bytes{255}, Bytes{1}, textBytes("one")});
    const std::optional<SwdFile> shortNames = SwdFile::parse(promise.bytes.data(), promise.bytes.size());
    ASSERT_TRUE(shortNames);
    EXPECT_TRUE(shortNames->registerMaps.empty());
}

class DebuggerMoviesTest : public DebuggerSessionTest {
protected:
    static constexpr uint64_t kMovie = 0x5151;

    // Messages up to the next of `code`, that one included.
    std::vector<Message> through(PlayerMessage code) {
        std::vector<Message> seen;
        do {
            seen.push_back(next());
        } while (seen.back().code != uint32_t(code) && seen.back().code != UINT32_MAX);
        return seen;
    }
    static const Message* find(const std::vector<Message>& messages, PlayerMessage code, size_t nth = 0) {
        for (const Message& message : messages)
            if (message.code == uint32_t(code) && nth-- == 0) return &message;
        return nullptr;
    }
    Message ask(const Bytes& bytes) {
        sendToPlayer(bytes);
        return next();
    }
};

TEST_F(DebuggerMoviesTest, TheClientGetsTheMoviesScriptsAndBreakpointsAndItsBytes) {
    debugger->movieLoaded(kMovie, "http://example.test:8080/game.swf", {1, 2, 3}, SwdFile::Identity{});
    const Swd swd = fullFile();
    ASSERT_TRUE(debugger->parseDebugInfo(kMovie, swd.bytes.data(), swd.bytes.size()));
    Swd old = swd;
    old.bytes[3] = 5;
    EXPECT_FALSE(debugger->parseDebugInfo(kMovie, old.bytes.data(), old.bytes.size()))
        << "refused, nothing changed";

    connectClient();
    const std::vector<Message> hello = through(PlayerMessage::AskBreakpoints);
    const Message* count = find(hello, PlayerMessage::ScriptCount);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->payload, concat({u32Bytes(2), u32Bytes(0)})) << "two scripts of movie 0";
    const Message* first = find(hello, PlayerMessage::Script);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->payload,
              concat({u32Bytes(1), u32Bytes(0), textBytes("main.as"), textBytes("trace(1);"), u32Bytes(0)}));
    const Message* preset = find(hello, PlayerMessage::BreakpointsSet);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->payload, concat({u32Bytes(1), u32Bytes(2u << 16 | 1)}))
        << "main.as:2, by its script id";

    // A line with code takes a breakpoint; one without is refused silently.
    Message set = ask(request(DebuggerRequest::SetBreakpoint, u32Bytes(7u << 16 | 2)));
    EXPECT_EQ(set.code, uint32_t(PlayerMessage::BreakpointsSet));
    EXPECT_EQ(set.payload, concat({u32Bytes(1), u32Bytes(7u << 16 | 2)}));
    sendToPlayer(request(DebuggerRequest::SetBreakpoint, u32Bytes(5u << 16 | 1)));
    expectSquelchAnswerNext();

    const struct {
        const char* label;
        Bytes request;
        PlayerMessage answer;
        Bytes payload;
    } exchanges[] = {
        {"the movie's bytes",
         request(DebuggerRequest::GetSwf, u16Bytes(0)),
         PlayerMessage::SwfData,
         {1, 2, 3}},
        {"its debug information", request(DebuggerRequest::GetSwd, u16Bytes(0)), PlayerMessage::SwdData,
         swd.bytes},
        {"no such movie", request(DebuggerRequest::GetSwf, u16Bytes(4)), PlayerMessage::SwfData, {}},
        {"actions",
         request(DebuggerRequest::GetActions, concat({u16Bytes(0), u32Bytes(1), u32Bytes(2), u32Bytes(3)})),
         PlayerMessage::Actions, concat({u16Bytes(0), u16Bytes(0), u32Bytes(0), u32Bytes(0)})},
        {"functions of a legacy script",
         request(DebuggerRequest::GetFunctionNames, concat({u32Bytes(1), u32Bytes(0)})),
         PlayerMessage::FunctionNames, concat({u32Bytes(1), u32Bytes(0)})},
        {"list record of a slot past the list",
         request(DebuggerRequest::GetSwfInfo, concat({u16Bytes(3), u16Bytes(0)})), PlayerMessage::SwfInfo,
         u16Bytes(0)},
    };
    for (const auto& exchange : exchanges) {
        Message answer = ask(exchange.request);
        EXPECT_EQ(answer.code, uint32_t(exchange.answer)) << exchange.label;
        EXPECT_EQ(answer.payload, exchange.payload) << exchange.label;
    }

    Message info = ask(request(DebuggerRequest::GetSwfInfo, concat({u16Bytes(65535), u16Bytes(0)})));
    ASSERT_EQ(info.code, uint32_t(PlayerMessage::SwfInfo));
    const Bytes record =
        concat({u16Bytes(1), u32Bytes(0), u64Bytes(kMovie), Bytes{0, 0}, u16Bytes(0), u32Bytes(3),
                u32Bytes(uint32_t(swd.bytes.size())), u32Bytes(2), u32Bytes(3), u32Bytes(2), u32Bytes(8080),
                textBytes("example.test"), textBytes("http://example.test:8080/game.swf"),
                textBytes("/game.swf"), u32Bytes(2), u64Bytes(0), u32Bytes(1), u64Bytes(1), u32Bytes(2)});
    EXPECT_EQ(info.payload, record);

    // Unloaded: its scripts and breakpoints are withdrawn and its slot stays, empty.
    ASSERT_TRUE(debugger->movieUnloaded(kMovie));
    EXPECT_FALSE(debugger->movieUnloaded(kMovie));
    const std::vector<Message> withdrawn = through(PlayerMessage::BreakpointsRemoved);
    ASSERT_EQ(withdrawn.size(), 3u);
    EXPECT_EQ(withdrawn[0].code, uint32_t(PlayerMessage::RemoveScript));
    EXPECT_EQ(withdrawn[0].payload, u32Bytes(1));
    EXPECT_EQ(withdrawn[1].payload, u32Bytes(2));
    EXPECT_EQ(withdrawn[2].payload, concat({u32Bytes(2), u32Bytes(2u << 16 | 1), u32Bytes(7u << 16 | 2)}));
    Message empty = ask(request(DebuggerRequest::GetSwfInfo, concat({u16Bytes(0), u16Bytes(0)})));
    EXPECT_EQ(empty.payload, concat({u16Bytes(1), u32Bytes(0), u64Bytes(0)}));
}

TEST_F(DebuggerMoviesTest, ANewFileIsAnnouncedAtOnceAndOneOfAnotherBuildIsReported) {
    connectClient();
    expectHello();
    const int stopsBefore = host.stopRequests;
    sendToPlayer(
        request(DebuggerRequest::SetOption, concat({textBytes("wide_line_debugger"), textBytes("true")})));
    EXPECT_EQ(next().code, uint32_t(PlayerMessage::OptionValue));

    // A file of the same build: announced, nothing more.
    SwdFile::Identity same;
    same.fill(0xCD);
    debugger->movieLoaded(kMovie, "file:///app/game.swf", {}, same);
    Swd swd;
    swd.script(3, "level.as", "").line(3, 12, 8).breakpoint(3, 12).identity(0xCD);
    ASSERT_TRUE(debugger->parseDebugInfo(kMovie, swd.bytes.data(), swd.bytes.size()));
    const std::vector<Message> announced = through(PlayerMessage::AskBreakpoints);
    const Message* preset = find(announced, PlayerMessage::BreakpointsSet);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->payload, concat({u32Bytes(1), u32Bytes(1), u32Bytes(12)})) << "two values in wide mode";
    EXPECT_EQ(host.stopRequests, stopsBefore + 1) << "the player stops so breakpoints can be set";
    EXPECT_EQ(debugger->stopReason(), PlayerDebugger::kNewDebugInfo);
    expectSquelchAnswerNext();

    // Another movie whose file belongs to another build.
    debugger->movieLoaded(kMovie + 1, "file:///app/other.swf", {}, SwdFile::Identity{7});
    Swd other;
    other.script(0, "other.as", "").identity(0xCD);
    ASSERT_TRUE(debugger->parseDebugInfo(kMovie + 1, other.bytes.data(), other.bytes.size()));
    const std::vector<Message> mismatched = through(PlayerMessage::NotSynced);
    EXPECT_EQ(mismatched.back().code, uint32_t(PlayerMessage::NotSynced));
    const Message* count = find(mismatched, PlayerMessage::ScriptCount);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->payload, concat({u32Bytes(1), u32Bytes(1)})) << "movie 1's one script";
    expectSquelchAnswerNext();
}

// A connection asks the player to register its loaded movies, which fetch their files;
// a movie's fetch under way, or a file it has, keeps it from being asked again, and a
// fetch that ends without a file lets it be asked. A file that arrives after the
// connection goes to the client at once.
TEST_F(DebuggerMoviesTest, TheConnectionRegistersTheLoadedMoviesAndAFetchedFileReachesTheClient) {
    debugger->movieLoaded(kMovie, "file:///app/game.swf", {}, std::nullopt);
    EXPECT_TRUE(debugger->debugInfoWanted(kMovie));
    debugger->debugInfoRequested(kMovie);
    EXPECT_FALSE(debugger->debugInfoWanted(kMovie)) << "on its way";
    debugger->debugInfoFetchEnded(kMovie);
    EXPECT_TRUE(debugger->debugInfoWanted(kMovie)) << "it never came";
    debugger->debugInfoRequested(kMovie);

    EXPECT_EQ(host.registrations, 0);
    connectClient();
    EXPECT_EQ(host.registrations, 1) << "at the connection";
    expectHello();

    Swd swd;
    swd.script(0, "late.as", "stop();").line(0, 4, 16);
    ASSERT_TRUE(debugger->parseDebugInfo(kMovie, swd.bytes.data(), swd.bytes.size()));
    EXPECT_FALSE(debugger->debugInfoWanted(kMovie)) << "it has its file";
    EXPECT_TRUE(debugger->hasDebugInfo(kMovie));
    const std::vector<Message> announced = through(PlayerMessage::AskBreakpoints);
    const Message* script = find(announced, PlayerMessage::Script);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->payload,
              concat({u32Bytes(1), u32Bytes(0), textBytes("late.as"), textBytes("stop();"), u32Bytes(0)}));
    Message set = ask(request(DebuggerRequest::SetBreakpoint, u32Bytes(4u << 16 | 1)));
    EXPECT_EQ(set.payload, concat({u32Bytes(1), u32Bytes(4u << 16 | 1)})) << "a legacy breakpoint is known";
    ASSERT_TRUE(debugger->movieUnloaded(kMovie));
    EXPECT_TRUE(debugger->debugInfoWanted(kMovie)) << "a movie of that identity is new";
}

}  // namespace debuggersession
