// LocalConnection between two players of one process, through the legacy natives as a
// movie's script would call them: the players share the global store's registry and
// slot; each frame's network step polls. Names and their qualification, the receiver's
// allowDomain, sandbox pairs, the status a sender hears, expiry of a message nobody
// takes, and a full registry whose dead owner the collector lets go.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/LegacyLocalConnection.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/vmpi/ClockSource.h"
#include "net/localconnection/CTLocalConnectionManager.h"
#include "net/security/SecurityContextTable.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "player/core/RunningSecurityContextScope.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/base/GCTestSupport.h"

namespace Quenvar::localconnectiontest {

using LegacyAtom = avm1::ScriptAtom;
using coreplayer::SecurityContext;

// Stands in for each of the two players. Its one override hands the player the toplevel that the
// fixture stores in the field below.
class LocalConnectionPlayer final : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    Quenvar::Toplevel* localConnectionToplevel() override { return codingToplevel; }
    // Null until SetUp sets it, for both players, to the fixture's single toplevel.
    Quenvar::Toplevel* codingToplevel = nullptr;
};

// What the receivers' methods heard, in order: "method(arguments)" or "onStatus level".
std::vector<std::string>& heard() {
    // A function-local static lives as long as the process, so what one test heard is still there
    // in the next; SetUp clears it. The native handler below is a plain function without a fixture
    // pointer, which is why it writes here.
    static std::vector<std::string> calls;
    return calls;
}
// The answer of every allowDomain method.
bool& allowDomainAnswer() {
    // Outlives a test in the same way, so SetUp puts it back to true and a test that sets it to
    // false does not affect the next.
    static bool answer = true;
    return answer;
}

// The position in this table is the native data of a recording method: legacyConnection stores the
// index and recordingMethod turns it back into the name. A method added here needs no other
// registration.
const char* const kMethodNames[] = {"go", "allowDomain", "allowInsecureDomain", "onStatus"};

// One handler serves all four names and tells them apart by the native data. Script calls reach it
// through the members that legacyConnection sets, and each call adds one line to heard().
void recordingMethod(avm1::NativeCallInfo& call) {
    const std::string name = kMethodNames[call.nativeData];
    if (name == "onStatus") {
        avm1::ScriptObject* info = avm1::objectOf(call.arg(0));
        // The level is looked up only when the argument is an object. A missing object or a
        // missing member is recorded as "onStatus ?", so a malformed status fails a comparison
        // instead of crashing the test.
        avm1::ScriptMember* level = info ? info->findOwnMemberByName("level") : nullptr;
        heard().push_back("onStatus " + (level ? avm1::textOfAtom(call.player, level->value.get()) : "?"));
        // Returns before the shared ending, so onStatus leaves the call's result as it was.
        return;
    }
    std::string text = name + "(";
    // The comma goes before each argument but the first: 1 and "two" give go(1,two), and no
    // arguments give go().
    for (uint32_t i = 0; i < call.argc; ++i)
        text += (i ? "," : "") + avm1::textOfAtom(call.player, call.args[i]);
    heard().push_back(text + ")");
    // Only the two permission methods answer. The call is recorded before the answer is given, so
    // a refusal still shows up in heard().
    if (name != "go") call.result.setBoolean(allowDomainAnswer() ? 1 : 0);
}

// Fills a context by hand instead of asking a SecurityContextTable for it, so the sandbox is the
// one passed in and is not worked out from the URL. Fields not set here keep their defaults.
SecurityContext contextOf(const char* url, int32_t sandboxType, int32_t swfVersion = 10) {
    SecurityContext context;
    context.url = url;
    context.sandboxType = sandboxType;
    context.swfVersion = swfVersion;
    context.exactSettings = 1;
    return context;
}

// The base's player sends and a second player, made here, receives. Both use the same collector
// and toplevel, while each has its own global object to keep its connections alive.
class LocalConnectionTest : public PlayerStageWorld<LocalConnectionPlayer> {
protected:
    void SetUp() override {
        // Has to run first: the lines after it use the base's player, toplevel and collector.
        PlayerStageWorld::SetUp();
        player->codingToplevel = toplevel;
        other = std::make_unique<LocalConnectionPlayer>(gc);
        other->attachCollector(gc);
        other->codingToplevel = toplevel;
        heard().clear();
        allowDomainAnswer() = true;
    }
    void TearDown() override {
        // The second player was attached to the base's collector, so it goes before the base takes
        // its world down.
        other.reset();
        PlayerStageWorld::TearDown();
    }

    LocalConnectionPlayer& sender() { return *player; }
    LocalConnectionPlayer& receiver() { return *other; }

    // The text is made in the string store of `where`, so pass the player that will make the call.
    // The value goes over as a C string and would end at an embedded zero character.
    LegacyAtom legacyText(coreplayer::CorePlayer& where, const std::string& value) {
        LegacyAtom atom = LegacyAtom::undefined();
        atom.setCString(where.strings(), value.c_str(), 10);
        return atom;
    }
    LegacyAtom number(coreplayer::CorePlayer& where, double value) {
        LegacyAtom atom;
        atom.setNumber(where.collector(), value);
        return atom;
    }
    // Calls method `index` of the class on the object with the content's context running.
    LegacyAtom legacyCall(coreplayer::CorePlayer& where, SecurityContext* context, avm1::ScriptObject* object,
                          uint32_t index, std::vector<LegacyAtom> arguments = {}) {
        avm1::NativeCallInfo info{};
        info.player = &where;
        info.argc = uint32_t(arguments.size());
        // Points into the by-value parameter, which lives until this function returns. The handler
        // therefore sees valid arguments for the whole call.
        info.args = arguments.data();
        info.result = LegacyAtom::undefined();
        info.thisValue = object ? object->atom() : LegacyAtom::undefined();
        // The indexes used in these tests are 0 connect, 1 send, 2 close, 3 the domain, 4 and 5
        // reading and setting isPerUser, and 6 the constructor.
        info.nativeData = index;
        info.constructing = index == 6;
        // The context is the running one only until this function returns. Domain names and
        // sandbox decisions thus depend on the context given to each call, not on the object;
        // construction passes null.
        coreplayer::RunningSecurityContextScope scope(&where, context);
        avm1::localConnectionNativeHandler(info);
        return info.result;
    }
    // A LocalConnection object kept by its player's global object, with the recording
    // methods the test names.
    avm1::ScriptObject* legacyConnection(coreplayer::CorePlayer& where,
                                         std::vector<const char*> methods = {"onStatus"}) {
        // Stored on the global object under a new name (kept1, kept2 and so on) before the
        // constructor runs, so the collector can reach it and no later connection replaces it.
        avm1::ScriptObject* object = where.createObject(0);
        where.getGlobalObject()->setMember(where.nameOf(("kept" + std::to_string(++m_kept)).c_str()),
                                           object->atom(), 0);
        legacyCall(where, nullptr, object, 6);
        for (const char* method : methods) {
            // The name must be one of kMethodNames, since the search stops only at a match.
            // "onStatus" gives index 3.
            uint32_t index = 0;
            while (std::string(kMethodNames[index]) != method) ++index;
            // An ordinary object becomes callable through its native handler. Setting it as a
            // member of the connection also keeps it alive.
            avm1::ScriptObject* function = where.createObject(0);
            function->setNativeHandler(recordingMethod);
            function->setNativeData(index);
            object->setMember(where.nameOf(method), function->atom(), 0);
        }
        return object;
    }
    bool connect(coreplayer::CorePlayer& where, SecurityContext* context, avm1::ScriptObject* object,
                 const std::string& name) {
        // True means the name was registered; a refusal is reported by this return value.
        return legacyCall(where, context, object, 0, {legacyText(where, name)}).booleanValue();
    }
    LegacyAtom send(coreplayer::CorePlayer& where, SecurityContext* context, avm1::ScriptObject* object,
                    std::vector<LegacyAtom> arguments) {
        return legacyCall(where, context, object, 1, std::move(arguments));
    }
    // One frame's network step of each player, the sender's first.
    void frames(int count = 1) {
        for (int i = 0; i < count; ++i) {
            // The sender's step puts a waiting message in the slot and reports its status, then
            // the receiver's step takes it. This is why the tests expect "onStatus status" ahead
            // of "allowDomain(...)" within one frame.
            sender().doNetworkStep();
            receiver().doNetworkStep();
        }
    }

    std::unique_ptr<LocalConnectionPlayer> other;
    // The two remote contexts have different hosts, so by default every message crosses domains
    // and the receiver's permission matters.
    SecurityContext remoteA = contextOf("http://a.example/s.swf", SecurityContext::kRemote);
    SecurityContext remoteB = contextOf("http://b.example/r.swf", SecurityContext::kRemote);

    // Connects an object that nothing keeps, so that it only waits for the collector.
    __attribute__((noinline)) bool connectUnkept(const std::string& name) {
        // Not stored on the global object, unlike the objects of legacyConnection. Being kept out
        // of line leaves the pointer in this function's own stack frame, which is dead after the
        // return and can be overwritten.
        avm1::ScriptObject* object = receiver().createObject(0);
        legacyCall(receiver(), nullptr, object, 6);
        return connect(receiver(), &remoteB, object, name);
    }

private:
    int m_kept = 0;
};

TEST_F(LocalConnectionTest, NamesAreQualifiedByTheCallersDomainUnlessTheyHoldAColonOrBeginWithAnUnderscore) {
    struct Case {
        const char* connected;
        const char* addressed;
        const char* heard;
    };
    // remoteB connects and remoteA sends. "chat" is registered as b.example:chat, so the sender
    // must write the domain to reach it, while a leading underscore leaves a name unqualified.
    // Upper and lower case are treated alike.
    const Case cases[] = {
        {"_chat", "_CHAT", "go(1,two)"},
        {"chat", "b.example:chat", "go(1,two)"},
        {"chat", "B.EXAMPLE:Chat", "go(1,two)"},
        {"chat", "chat", "onStatus error"},  // the sender's own domain: a.example:chat
        {"_chat", "chat", "onStatus error"},
    };
    for (const Case& c : cases) {
        heard().clear();
        // The receiver has no onStatus method here, so an onStatus line in heard() can come only
        // from the sender.
        avm1::ScriptObject* listening = legacyConnection(receiver(), {"go", "allowDomain"});
        ASSERT_TRUE(connect(receiver(), &remoteB, listening, c.connected)) << c.connected;
        avm1::ScriptObject* sending = legacyConnection(sender());
        // True even in the cases that address nobody: send accepts a well-formed message, and the
        // missing receiver is reported later through onStatus.
        EXPECT_TRUE(send(sender(), &remoteA, sending,
                         {legacyText(sender(), c.addressed), legacyText(sender(), "go"), number(sender(), 1),
                          legacyText(sender(), "two")})
                        .booleanValue())
            << c.addressed;
        frames(2);
        ASSERT_FALSE(heard().empty()) << c.addressed;
        // Only the last line is compared. A delivered message also records the sender's status and
        // the allowDomain call before it.
        EXPECT_EQ(heard().back(), c.heard) << c.connected << " addressed as " << c.addressed;
        // Closing frees the name. Without it the next case that connects "_chat" or "chat" would
        // be refused because the name is taken.
        EXPECT_TRUE(legacyCall(receiver(), &remoteB, listening, 2).booleanValue()) << c.connected;
    }
    avm1::ScriptObject* refused = legacyConnection(receiver());
    EXPECT_FALSE(connect(receiver(), &remoteB, refused, "b.example:chat")) << "a colon is refused by connect";
    EXPECT_FALSE(connect(receiver(), &remoteB, refused, ""));
    SecurityContext localFile = contextOf("file:///movies/r.swf", SecurityContext::kLocalWithFile);
    // The object never connected, yet it reports a domain. The same object gives two answers
    // because the running context differs.
    EXPECT_EQ(avm1::textOfAtom(&receiver(), legacyCall(receiver(), &localFile, refused, 3)), "localhost");
    EXPECT_EQ(avm1::textOfAtom(&receiver(), legacyCall(receiver(), &remoteB, refused, 3)), "b.example");
}

TEST_F(LocalConnectionTest, TheReceiversAllowDomainHearsTheSendersHostAndDecides) {
    avm1::ScriptObject* listening = legacyConnection(receiver(), {"go", "allowDomain"});
    ASSERT_TRUE(connect(receiver(), &remoteB, listening, "_chat"));
    avm1::ScriptObject* sending = legacyConnection(sender());
    // The listener stays connected over both rounds, so the answer is asked for anew with each
    // message.
    for (const bool answer : {true, false}) {
        heard().clear();
        allowDomainAnswer() = answer;
        send(sender(), &remoteA, sending, {legacyText(sender(), "_chat"), legacyText(sender(), "go")});
        frames(2);
        // The sender hears "status" in both rounds: it learns that a receiver exists, not whether
        // that receiver let the call through.
        std::vector<std::string> expected = {"onStatus status", "allowDomain(a.example)"};
        if (answer) expected.push_back("go()");
        EXPECT_EQ(heard(), expected) << answer;
    }
    // Without an allowDomain method, only a sender of the receiver's own domain gets in.
    avm1::ScriptObject* plain = legacyConnection(receiver(), {"go"});
    ASSERT_TRUE(connect(receiver(), &remoteB, plain, "_plain"));
    SecurityContext sameDomain = contextOf("http://b.example/other.swf", SecurityContext::kRemote);
    for (SecurityContext* from : {&remoteA, &sameDomain}) {
        heard().clear();
        send(sender(), from, sending, {legacyText(sender(), "_plain"), legacyText(sender(), "go")});
        frames(2);
        // For remoteA nothing is recorded on the receiving side, so the sender's own status
        // remains the last line. Between equal domains go() follows it.
        EXPECT_EQ(heard().back(), from == &sameDomain ? "go()" : "onStatus status") << from->url;
    }
}

// The exactness a sender writes and the domain an object reports follow whether the
// content uses exact domains (version 7 and later), not its exact-settings value, which
// version 7 keeps on its domain. A receiver of version 6 hears an inexact sender as its
// superdomain.
TEST_F(LocalConnectionTest, ContentFromVersionSevenOnIsHeardAndReportedByItsExactHost) {
    coreplayer::SecurityContextTable table;
    SecurityContext* oldReceiver = table.getContext("http://www.b.example/r.swf", 6, false, 1);
    struct Case {
        int32_t version;
        const char* heard;
        const char* domain;
    };
    for (const Case& c : {Case{6, "allowDomain(a.example)", "a.example"},
                          {7, "allowDomain(www.a.example)", "www.a.example"},
                          {9, "allowDomain(www.a.example)", "www.a.example"}}) {
        heard().clear();
        // The version is part of the URL, so each case asks the table for a context of its own.
        const std::string url = "http://www.a.example/v" + std::to_string(c.version) + ".swf";
        SecurityContext* from = table.getContext(url, c.version, false, 1);
        avm1::ScriptObject* listening = legacyConnection(receiver(), {"go", "allowDomain"});
        ASSERT_TRUE(connect(receiver(), oldReceiver, listening, "_exact"));
        avm1::ScriptObject* sending = legacyConnection(sender());
        send(sender(), from, sending, {legacyText(sender(), "_exact"), legacyText(sender(), "go")});
        frames(2);
        EXPECT_EQ(heard(), (std::vector<std::string>{"onStatus status", c.heard, "go()"})) << c.version;
        EXPECT_EQ(avm1::textOfAtom(&sender(), legacyCall(sender(), from, sending, 3)), c.domain) << c.version;
        // Frees "_exact" for the next round.
        legacyCall(receiver(), oldReceiver, listening, 2);
    }
}

TEST_F(LocalConnectionTest, SandboxPairsDecideWhoSeesWhomAndWhoGetsThrough) {
    SecurityContext localFile = contextOf("file:///movies/r.swf", SecurityContext::kLocalWithFile);
    SecurityContext localNetwork = contextOf("file:///movies/n.swf", SecurityContext::kLocalWithNetwork);
    SecurityContext localTrusted = contextOf("file:///movies/t.swf", SecurityContext::kLocalTrusted);
    SecurityContext application = contextOf("app:/game.swf", SecurityContext::kApplication);
    struct Case {
        SecurityContext* listening;
        SecurityContext* sending;
        const char* outcome;  // the last thing heard
    };
    // The answer of allowDomain stays true, so the sandbox pair alone decides. "onStatus error"
    // means the sender found no such listener; a refusal by the receiver would instead leave
    // allowDomain(...) as the last line.
    const Case cases[] = {
        {&localFile, &localFile, "go()"},
        {&localFile, &localNetwork, "onStatus error"},  // hidden by the registry
        {&localFile, &remoteA, "onStatus error"},
        {&localFile, &localTrusted, "go()"},
        {&localNetwork, &localNetwork, "go()"},
        {&remoteB, &localFile, "onStatus error"},
        {&application, &remoteA, "go()"},
        {&application, &localFile, "go()"},
    };
    for (const Case& c : cases) {
        heard().clear();
        avm1::ScriptObject* listening = legacyConnection(receiver(), {"go", "allowDomain"});
        ASSERT_TRUE(connect(receiver(), c.listening, listening, "_pair")) << c.listening->url;
        avm1::ScriptObject* sending = legacyConnection(sender());
        send(sender(), c.sending, sending, {legacyText(sender(), "_pair"), legacyText(sender(), "go")});
        frames(2);
        ASSERT_FALSE(heard().empty());
        EXPECT_EQ(heard().back(), c.outcome) << c.sending->url << " to " << c.listening->url;
        // Closes under the context that connected, so "_pair" is free for the next pair.
        legacyCall(receiver(), c.listening, listening, 2);
    }
}

TEST_F(LocalConnectionTest, SendsRefuseTheClassesOwnMethodsAndMessagesLargerThanTheSlot) {
    // No one listens on "_chat" in this test. The refusals must therefore come from send itself,
    // not from a missing receiver.
    avm1::ScriptObject* sending = legacyConnection(sender());
    for (const char* method : {"onStatus", "CLOSE", "connect", "allowinsecuredomain"})
        EXPECT_FALSE(
            send(sender(), &remoteA, sending, {legacyText(sender(), "_chat"), legacyText(sender(), method)})
                .booleanValue())
            << method;
    // One argument of 41000 characters is already more than a message may hold, so send fails at
    // once and no status follows.
    EXPECT_FALSE(send(sender(), &remoteA, sending,
                      {legacyText(sender(), "_chat"), legacyText(sender(), "go"),
                       legacyText(sender(), std::string(41000, 'x'))})
                     .booleanValue());
    // A target without a method name is too few arguments.
    EXPECT_FALSE(send(sender(), &remoteA, sending, {legacyText(sender(), "_chat")}).booleanValue());
    // A queued message would report its status during a network step, so the step is needed before
    // silence proves anything.
    frames();
    EXPECT_TRUE(heard().empty()) << "nothing was queued";
}

TEST_F(LocalConnectionTest, OneNamePerObjectAndIsPerUserFixedOnceUsed) {
    avm1::ScriptObject* first = legacyConnection(receiver());
    ASSERT_TRUE(connect(receiver(), &remoteB, first, "_one"));
    EXPECT_FALSE(connect(receiver(), &remoteB, first, "_two")) << "already connected";
    avm1::ScriptObject* second = legacyConnection(receiver());
    // Names are compared without regard to case, so "_ONE" collides with "_one".
    EXPECT_FALSE(connect(receiver(), &remoteB, second, "_ONE")) << "the name is taken";

    avm1::ScriptObject* neverConnected = legacyConnection(receiver());
    // Close returns false because there is nothing to close, but it still counts as a use of the
    // object.
    EXPECT_FALSE(legacyCall(receiver(), &remoteB, neverConnected, 2).booleanValue());
    LegacyAtom yes;
    yes.setBoolean(1);
    // Comes after the first use, so the setting is ignored and reads back as false below.
    legacyCall(receiver(), &remoteB, neverConnected, 5, {yes});
    EXPECT_FALSE(legacyCall(receiver(), &remoteB, neverConnected, 4).booleanValue())
        << "close fixed the store";

    avm1::ScriptObject* perUser = legacyConnection(receiver());
    // The same call on an unused object takes effect, because neither connect nor close has run on
    // it yet.
    legacyCall(receiver(), &remoteB, perUser, 5, {yes});
    EXPECT_TRUE(legacyCall(receiver(), &remoteB, perUser, 4).booleanValue());
    EXPECT_TRUE(connect(receiver(), &remoteB, perUser, "_one")) << "the per-user store has its own registry";
}

// The clock is installed before the players are made and outlives them: their threads
// (the script time-out's among them) wait on it until they are joined.
class LocalConnectionOnVirtualTime : public LocalConnectionTest {
protected:
    // Members of the fixture are built before SetUp makes the players and destroyed after TearDown
    // removes them. The clock is declared ahead of the scope that installs it, so it is also
    // destroyed after that scope.
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
};

TEST_F(LocalConnectionOnVirtualTime,
       AMessageNobodyTakesExpiresAtTheNextPollOfAnyPlayerWithItsTargetsEntries) {
    // The receiver's network step is never called in this test, so the message stays in the slot.
    avm1::ScriptObject* deaf = legacyConnection(receiver());
    ASSERT_TRUE(connect(receiver(), &remoteB, deaf, "_deaf"));
    avm1::ScriptObject* sending = legacyConnection(sender());
    ASSERT_TRUE(connect(sender(), &remoteA, sending, "_sender")) << "so the sender's frames poll";
    send(sender(), &remoteA, sending, {legacyText(sender(), "_deaf"), legacyText(sender(), "go")});
    sender().doNetworkStep();
    EXPECT_EQ(heard(), std::vector<std::string>{"onStatus status"});
    // The clock counts nanoseconds, so this is exactly five seconds, and the step that follows
    // must not yet expire the message.
    clock.advance(5'000'000'000);
    sender().doNetworkStep();
    // The slot is still taken, so this second message has to wait at the sender.
    send(sender(), &remoteA, sending, {legacyText(sender(), "_deaf"), legacyText(sender(), "go")});
    sender().doNetworkStep();
    EXPECT_EQ(heard().back(), "onStatus status") << "within five seconds the slot still holds the first";
    // Now 5.1 seconds have passed. One step drops the first message together with the "_deaf"
    // entry, and the waiting second message then finds nobody and reports the error.
    clock.advance(100'000'000);
    sender().doNetworkStep();
    EXPECT_EQ(heard().back(), "onStatus error") << "expired, and the deaf listener's entry went with it";
}

TEST_F(LocalConnectionTest, AFullRegistryRefusesNewNamesUntilADeadOwnersEntryIsCollected) {
    // Long names fill the registry in few steps: an underscore, four digits and 990 characters
    // make 995, and an entry takes 1003 bytes.
    const std::string padding(990, 'x');
    std::vector<avm1::ScriptObject*> owners;
    for (;;) {
        avm1::ScriptObject* object = legacyConnection(receiver());
        // Starting at 1000 keeps the names distinct and of equal length, so each entry costs the
        // same. The first refusal ends the loop.
        if (!connect(receiver(), &remoteB, object, "_" + std::to_string(1000 + owners.size()) + padding))
            break;
        owners.push_back(object);
    }
    // 23 entries take 23069 bytes, and a 24th would need 24072. The owners are all kept by the
    // global object, so no collection can make room.
    EXPECT_EQ(owners.size(), 23u) << "1003 bytes an entry in 23552";
    avm1::ScriptObject* late = legacyConnection(receiver());
    EXPECT_FALSE(connect(receiver(), &remoteB, late, "_late" + padding));

    // Frees one entry's room. "_dying" with the padding is one character longer than the other
    // names and still fits: 22 × 1003 + 1004 = 23070.
    ASSERT_TRUE(legacyCall(receiver(), &remoteB, owners[0], 2).booleanValue());
    ASSERT_TRUE(connectUnkept("_dying" + padding)) << "the freed room taken by an object nobody keeps";
    // Overwrites leftover stack copies of the unkept object's pointer, which could otherwise make
    // the collector treat it as alive.
    Zunder::clobberStack();
    // The registry is full again at this point, so success depends on connect having the dead
    // owner collected and its entry removed.
    EXPECT_TRUE(connect(receiver(), &remoteB, late, "_late" + padding)) << "its owner was collected first";
}

// Another player of the process writes the slot itself: a message whose header or
// arguments do not decode reaches no method, and the slot is free after it.
TEST_F(LocalConnectionTest, AMessageThatDoesNotDecodeCallsNothing) {
    avm1::ScriptObject* listening = legacyConnection(receiver(), {"go", "allowDomain"});
    ASSERT_TRUE(connect(receiver(), &remoteB, listening, "_chat"));
    // Encodes an AMF0 string: marker 2, a two-byte length with the high byte first, then the
    // characters. "go" becomes 02 00 02 67 6F.
    auto amfText = [](const std::string& value) {
        std::vector<uint8_t> bytes = {0x02, uint8_t(value.size() >> 8), uint8_t(value.size())};
        bytes.insert(bytes.end(), value.begin(), value.end());
        return bytes;
    };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> bytes;
        for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> message;
        std::vector<std::string> heard;
    };
    // Target, sender's domain and method name form the header, and the arguments follow.
    // allowDomain is asked once the header has decoded, so a broken argument stops only go. The
    // 0xFFFF length claims 65535 characters where one follows; in the last case a null marker
    // stands where the domain string belongs.
    const Case cases[] = {
        {"well formed",
         join({amfText("_chat"), amfText("b.example"), amfText("go"), amfText("x")}),
         {"allowDomain(b.example)", "go(x)"}},
        {"an argument longer than the message",
         join({amfText("_chat"), amfText("b.example"), amfText("go"), {0x02, 0xFF, 0xFF, 'x'}}),
         {"allowDomain(b.example)"}},
        {"an unknown marker among the arguments",
         join({amfText("_chat"), amfText("b.example"), amfText("go"), amfText("x"), {0x42}}),
         {"allowDomain(b.example)"}},
        {"a header of the wrong kinds", join({amfText("_chat"), {0x05}, amfText("go")}), {}},
    };
    net::CTLocalConnectionManager anotherPlayer(false);
    for (const Case& c : cases) {
        heard().clear();
        // Posting succeeds only into a free slot, so each case also shows that the one before it
        // left the slot empty.
        ASSERT_EQ(anotherPlayer.postMessage(c.message.data(), c.message.size(), 8, 0, 2),
                  net::LocalConnectionPost::kPosted)
            << c.what;
        receiver().doNetworkStep();
        EXPECT_EQ(heard(), c.heard) << c.what;
        const uint8_t* pending = nullptr;
        size_t size = 0;
        // Nothing is pending after a failed decode either: the receiver removes a message it
        // cannot read instead of trying it again at each step.
        EXPECT_FALSE(anotherPlayer.peekMessage(pending, size)) << c.what;
    }
}

// The script VM's class has no transport here: it says so, its operations do nothing,
// and only `client` keeps a value.
TEST_F(LocalConnectionTest, TheScriptClassIsUnsupportedAndKeepsOnlyItsClient) {
    const Atom connectionClass = definition("LocalConnection", "vantor.net");
    EXPECT_EQ(get(connectionClass, "isSupported"), kFalseAtom);
    const Atom connection = keep(construct(connectionClass));
    EXPECT_TRUE(isNullAtom(get(connection, "client")));
    EXPECT_TRUE(isNullAtom(get(connection, "domain")));
    const Atom client = keep(construct(definition("Object")));
    set(connection, "client", client);
    EXPECT_EQ(get(connection, "client"), client);
    set(connection, "isPerUser", kTrueAtom);
    // The true just set is not kept; reading gives false.
    EXPECT_EQ(get(connection, "isPerUser"), kFalseAtom);
    for (const char* method : {"allowDomain", "allowInsecureDomain"})
        EXPECT_EQ(call(connection, method, {text("a.example")}), kUndefinedAtom) << method;
    call(connection, "connect", {text("_chat")});
    call(connection, "send", {text("_chat"), text("go"), core->doubleToAtom(1)});
    call(connection, "close");
    // Gives anything the script class might have queued a chance to be delivered before the
    // registry is checked.
    frames();
    avm1::ScriptObject* legacy = this->legacyConnection(sender());
    // Connecting "_chat" would be refused if the script object's connect above had taken the name
    // in the shared registry.
    EXPECT_TRUE(connect(sender(), &remoteA, legacy, "_chat")) << "the script class registered nothing";
}

}  // namespace Quenvar::localconnectiontest
