// The LocalConnection store over a segment the test can read and write as another player
// would: the registry's entries and sandbox filtering, a full registry, the message
// slot's posts and expiry, the header forms, the receive-side access rule, the manager's
// poll, and the process's own segments.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/localconnection/CTLocalConnectionManager.h"
#include "net/localconnection/LocalConnectionAccess.h"
#include "net/localconnection/LocalConnectionHeader.h"
#include "net/localconnection/LocalConnectionManager.h"
#include "net/localconnection/LocalConnectionSegment.h"
#include "net/localconnection/LocalConnectionStore.h"

namespace net {
namespace {

// A store over a block of the test, with a lock that is always there (or, without a
// segment, never) and a lock time the test sets.
class BufferStore final : public LocalConnectionStore {
public:
    // The 0xEE fill keeps the block from starting out as zeros, so a word that initialiseSegment
    // must set cannot look right by accident. The segment points into memory, which must therefore
    // not be resized while the store is in use.
    explicit BufferStore(bool withSegment = true) : memory(kLocalConnectionSegmentSize, 0xEE) {
        if (!withSegment) return;
        segment = memory.data();
        initialiseSegment(segment);
    }
    // Answers the new depth, so a nested lock gives 2. Zero means there is no segment and leaves
    // the depth alone, so it must not be paired with unlock(), which would take the depth to -1.
    int lock() override { return segment ? ++depth : 0; }
    void unlock() override { --depth; }
    // The clock is a plain field, so expiry can be tested by setting numbers instead of waiting.
    uint32_t lockTime() const override { return now; }
    uint32_t messageTimeout() const override { return 300; }

    // Copied out with memcpy because the offset need not be aligned for a uint32_t.
    uint32_t word(size_t offset) const {
        uint32_t value;
        std::memcpy(&value, memory.data() + offset, 4);
        return value;
    }
    // Zero means that the slot is free.
    uint32_t pendingSize() const { return word(kLocalConnectionSizeOffset); }
    // Puts a message in the slot as another player would, with its own size word.
    void placeMessage(const std::vector<uint8_t>& bytes, uint32_t sizeWord, uint32_t stamp) {
        // The data pointer of an empty vector may be null, which memcpy must not be given. The
        // copy is cut to the slot's capacity, but the size word is stored as passed, so a test can
        // claim more bytes than it placed.
        if (!bytes.empty())
            std::memcpy(memory.data() + kLocalConnectionMessageOffset, bytes.data(),
                        std::min(bytes.size(), kLocalConnectionMessageCapacity));
        std::memcpy(memory.data() + kLocalConnectionSizeOffset, &sizeWord, 4);
        std::memcpy(memory.data() + kLocalConnectionTimeStampOffset, &stamp, 4);
    }
    // Writes from the start of the area over whatever is there and does not check the length; the
    // caller must bring the terminator and stay within the registry's size.
    void placeRegistry(const std::string& strings) {
        std::memcpy(memory.data() + kLocalConnectionRegistryOffset, strings.data(), strings.size());
    }
    // The length is explicit because entries contain NULs; a C string would end after the first
    // name.
    std::string registry(size_t length) const {
        return std::string(reinterpret_cast<const char*>(memory.data() + kLocalConnectionRegistryOffset),
                           length);
    }

    std::vector<uint8_t> memory;
    uint32_t now = 1000;
    int depth = 0;
};

std::vector<uint8_t> amfString(const std::string& text) {
    // An AMF0 string: marker 0x02, then a big-endian 16-bit length, then the text. A text of 1024
    // characters has the length bytes 04 00. Anything above 65535 would lose its upper length bits
    // here.
    std::vector<uint8_t> bytes = {0x02, uint8_t(text.size() >> 8), uint8_t(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}
std::vector<uint8_t> amfBoolean(bool value) {
    return {0x01, uint8_t(value ? 1 : 0)};
}
std::vector<uint8_t> amfNumber(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    std::vector<uint8_t> bytes = {0x00};
    // AMF0 numbers are big-endian doubles, so the top byte goes first whatever the host's order:
    // 10 becomes 00 40 24 followed by six zero bytes.
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(uint8_t(bits >> shift));
    return bytes;
}
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

TEST(LocalConnectionRegistry, EntriesAreSeenOnlyFromCompatibleSandboxesAndBareNamesFromAll) {
    struct Case {
        int32_t stored;
        int32_t searcher;
        bool visible;
    };
    // Visibility is not equality of sandboxes: an entry of 0 is seen from 0, 2 and 3 but not from
    // 1, and an entry of 1 from 1 and 3 but not from 0 or 2. Searcher 3 sees the entries it is
    // tried on here, which is why later tests use it to ask whether an entry exists at all.
    const Case cases[] = {
        {0, 0, true},  {0, 1, false}, {0, 2, true},  {0, 3, true}, {1, 0, false}, {1, 1, true},
        {1, 2, false}, {1, 3, true},  {2, 1, false}, {2, 2, true}, {5, 1, true},  {5, 0, true},
    };
    for (const Case& c : cases) {
        BufferStore store;
        ASSERT_TRUE(store.addListener("host:chat", c.stored, c.stored, '3'));
        // The lookup ignores case and turns the stored character '3' into the number 3; 0 means
        // not found.
        EXPECT_EQ(store.getListenerVersion("HOST:Chat", c.searcher), c.visible ? 3u : 0u)
            << "stored " << c.stored << ", searcher " << c.searcher;
        // A name is taken only for those who can see it. With an entry of 0, searcher 1 finds
        // nothing and may register the same name, so both entries then stand side by side;
        // searcher 2 sees the first one and is refused.
        EXPECT_EQ(store.addListener("host:chat", c.searcher, c.searcher, '3'), !c.visible)
            << "a second listener of the name, stored " << c.stored << ", searcher " << c.searcher;
    }
    BufferStore bare;
    // This entry has one marker instead of the pair that addListener writes. It is reported as
    // version 1 to the four searchers, so the marker's 9 is used neither as a version nor to hide
    // the entry. The extra NUL ends the registry.
    bare.placeRegistry(std::string("_old\0::9\0", 10) + std::string(1, '\0'));
    for (int32_t searcher : {0, 1, 2, 3})
        EXPECT_EQ(bare.getListenerVersion("_OLD", searcher), 1u) << searcher;
}

TEST(LocalConnectionRegistry, RemovalMovesTheRestDownAndTheWrittenEntryHasItsMarkers) {
    BufferStore store;
    ASSERT_TRUE(store.addListener("_a", 0, 0, '3'));
    ASSERT_TRUE(store.addListener("_b", 1, 1, '3'));
    // An entry takes 11 bytes here: 3 for the name with its NUL, and 4 for each of two markers
    // with theirs. The first marker is the version passed in, the second is one more than the
    // sandbox: 0 is stored as ::1 and 1 as ::2.
    EXPECT_EQ(store.registry(22), std::string("_a\0::3\0::1\0_b\0::3\0::2\0\0", 22));
    EXPECT_FALSE(store.removeListener("_b", 0)) << "hidden from a remote searcher";
    EXPECT_TRUE(store.removeListener("_A", 3));
    // Twelve bytes are the moved entry and the NUL that ends the registry. Without that NUL at its
    // new place, the leftover bytes of the old copy would be read as further entries.
    EXPECT_EQ(store.registry(12), std::string("_b\0::3\0::2\0\0", 12));
    EXPECT_EQ(store.listListeners("", ""), std::vector<std::string>{"_b"});
    EXPECT_TRUE(store.removeListener("_b", 1));
    // An empty registry is a single NUL at the start of the area.
    EXPECT_EQ(store.registry(1), std::string(1, '\0'));
    EXPECT_FALSE(store.removeListener("_b", 1));
}

TEST(LocalConnectionRegistry, AFullRegistryRefusesTheEntryThatDoesNotFitAndChangesNothing) {
    BufferStore store;
    const std::string padding(990, 'x');
    auto nameOf = [&](int index) {
        // Four characters and a NUL fit with room to spare. The fixed width keeps the names
        // equally long, 4 + 990 = 994, which the count of entries below relies on.
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "_%03d", index);
        return prefix + padding;
    };
    int added = 0;
    while (store.addListener(nameOf(added), 0, 0, '3')) ++added;
    // An entry takes 994 + 1 + 8 = 1003 bytes and the terminator must stay inside the
    // 23552 bytes: 23 entries leave 483 bytes, too few for another.
    EXPECT_EQ(added, 23);
    // The copy covers the whole block, so a refused entry that had written part of itself before
    // giving up would show.
    const std::vector<uint8_t> before = store.memory;
    EXPECT_FALSE(store.addListener("_late" + padding, 0, 0, '3'));
    EXPECT_EQ(store.memory, before);
    EXPECT_TRUE(store.removeListener(nameOf(0), 0));
    // This name is one character longer than the others and needs 1004 bytes; the removed entry's
    // 1003 together with the 483 left over are enough.
    EXPECT_TRUE(store.addListener("_late" + padding, 0, 0, '3')) << "room again";
}

TEST(LocalConnectionRegistry, ForeignBytesWithoutATerminatorAreWalkedWithinTheAreaAndRefuseNewEntries) {
    BufferStore store;
    // With no NUL anywhere in the area, the registry's size is the one limit a walk can stop at.
    // Nothing marks the end of the entries either, so there is no place to append and the new
    // entry is refused.
    std::memset(store.memory.data() + kLocalConnectionRegistryOffset, 'q', kLocalConnectionRegistrySize);
    EXPECT_EQ(store.getListenerVersion("_chat", 3), 0u);
    EXPECT_FALSE(store.addListener("_chat", 3, 3, '3'));
    EXPECT_FALSE(store.removeListener("_chat", 3));
    EXPECT_TRUE(store.listListeners("", "").empty());
}

TEST(LocalConnectionSlot, PostsEndByTheTargetsRegistration) {
    struct Case {
        const char* what;
        std::vector<uint8_t> message;
        int32_t swfVersion;
        uint32_t expected;
        LocalConnectionPost result;
        bool staysInSlot;
    };
    const std::vector<uint8_t> toChat = join({amfString("_chat"), amfString("localhost"), amfString("go")});
    // The listener is registered with version 3. With an expected version of 2, SWF 8 still posts,
    // SWF 10 fails but leaves the message in the slot, and SWF 11 fails and clears it. A missing
    // target or an unreadable or overlong name fails without occupying the slot.
    const Case cases[] = {
        {"posted to a listener of that version", toChat, 10, 3, LocalConnectionPost::kPosted, true},
        {"old content posts whatever the version", toChat, 8, 2, LocalConnectionPost::kPosted, true},
        {"nobody registered the name", join({amfString("_none"), amfString("h"), amfString("m")}), 10, 3,
         LocalConnectionPost::kFailed, false},
        {"the version changed: the slot keeps it for SWF 10", toChat, 10, 2, LocalConnectionPost::kFailed,
         true},
        {"the version changed: removed for SWF 11", toChat, 11, 2, LocalConnectionPost::kFailed, false},
        {"the first value is no string", join({amfNumber(1), amfString("h")}), 10, 3,
         LocalConnectionPost::kFailed, false},
        {"the target does not fit the name buffer", join({amfString(std::string(1024, 'n')), amfString("h")}),
         10, 3, LocalConnectionPost::kFailed, false},
    };
    for (const Case& c : cases) {
        BufferStore store;
        ASSERT_TRUE(store.addListener("_chat", 2, 2, '3'));
        EXPECT_EQ(store.postMessage(c.message.data(), c.message.size(), c.swfVersion, c.expected, 2),
                  c.result)
            << c.what;
        EXPECT_EQ(store.pendingSize() != 0, c.staysInSlot) << c.what;
        if (c.staysInSlot) {
            // The stamp is the time of the lock, which expiry later measures the message's age
            // from.
            EXPECT_EQ(store.word(kLocalConnectionTimeStampOffset), store.now) << c.what;
            // An occupied slot refuses the next post, even when the message in it was itself
            // answered with kFailed.
            EXPECT_EQ(store.postMessage(toChat.data(), toChat.size(), 10, 3, 2), LocalConnectionPost::kBusy)
                << c.what;
        }
    }
    BufferStore without(false);
    // Having no segment gives the same answer as an occupied slot, so a caller cannot tell the two
    // apart by this result.
    EXPECT_EQ(without.postMessage(toChat.data(), toChat.size(), 10, 3, 2), LocalConnectionPost::kBusy);
}

TEST(LocalConnectionSlot, AMessageOlderThanTheTimeoutGoesWithEveryEntryOfItsTarget) {
    const std::vector<uint8_t> toChat = join({amfString("_chat"), amfString("h"), amfString("m")});
    struct Case {
        uint32_t stamp;
        uint32_t now;
        bool expires;
    };
    // The age must exceed 300: 1300 - 1000 is exactly 300 and stays, 1301 goes. The stamp
    // 0xFFFFFF00 with the time 45 shows the clock wrapping: 256 + 45 = 301, so it expires. A stamp
    // ahead of the clock counts as an age of -301, not as a huge unsigned one, and stays.
    for (const Case& c : {Case{1000, 1300, false}, Case{1000, 1301, true}, Case{0xFFFFFF00u, 45, true},
                          Case{1301, 1000, false}}) {
        BufferStore store;
        ASSERT_TRUE(store.addListener("_chat", 1, 1, '3'));
        // Sandboxes 1 and 2 do not see each other's entries, so the same name can be registered
        // twice.
        ASSERT_TRUE(store.addListener("_chat", 2, 2, '3'));
        ASSERT_TRUE(store.addListener("_other", 2, 2, '3'));
        store.placeMessage(toChat, uint32_t(toChat.size()), c.stamp);
        store.now = c.now;
        EXPECT_EQ(store.expireMessage(), c.expires) << c.stamp << " at " << c.now;
        EXPECT_EQ(store.pendingSize() == 0, c.expires);
        // Asked as searcher 3, who sees both entries of the name; a 0 therefore means that both
        // are gone, not just one.
        EXPECT_EQ(store.getListenerVersion("_chat", 3) == 0, c.expires);
        EXPECT_EQ(store.getListenerVersion("_other", 3), 3u);
    }
}

TEST(LocalConnectionHeader, TheValuesBeforeTheArgumentsGiveTheForm) {
    const auto name = amfString("_chat");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int form;  // 0: malformed
        int32_t sandboxType;
        std::string filePath;
    };
    // What follows the host decides the form: the method at once is 6, two booleans 7, two more
    // numbers 8, a third number 9. The first number is the sandbox, and a sandbox of 1 in form 8
    // requires a file path before the method. Forms 6 and 7 carry no sandbox and are given 1 for
    // this host. An app# host yields 5 even though its number says 0. The long string claims
    // 0xFFFFFFF0 bytes, a length that would wrap a 32-bit sum with the position.
    const Case cases[] = {
        {"form 6", join({name, amfString("a.example"), amfString("go")}), 6, 1, ""},
        {"form 7", join({name, amfString("a.example"), amfBoolean(true), amfBoolean(false), amfString("go")}),
         7, 1, ""},
        {"form 8, remote",
         join({name, amfString("a.example"), amfBoolean(true), amfBoolean(false), amfNumber(0), amfNumber(10),
               amfString("go")}),
         8, 0, ""},
        {"form 8, local-with-file with its path",
         join({name, amfString("localhost"), amfBoolean(true), amfBoolean(true), amfNumber(1), amfNumber(10),
               amfString("/movies/a.swf"), amfString("go")}),
         8, 1, "/movies/a.swf"},
        {"form 9, an app# host is the application",
         join({name, amfString("app#game"), amfBoolean(true), amfBoolean(true), amfNumber(0), amfNumber(30),
               amfNumber(0), amfString("go")}),
         9, 5, ""},
        {"a number where the host goes", join({name, amfNumber(1), amfString("go")}), 0, 0, ""},
        {"one boolean only", join({name, amfString("h"), amfBoolean(true), amfString("go")}), 0, 0, ""},
        {"null where the method goes", join({name, amfString("h"), std::vector<uint8_t>{0x05}}), 0, 0, ""},
        {"local-with-file without its path",
         join({name, amfString("h"), amfBoolean(true), amfBoolean(true), amfNumber(1), amfNumber(10),
               amfNumber(0), amfNumber(2)}),
         0, 0, ""},
        {"a string longer than the message", join({name, std::vector<uint8_t>{0x02, 0x10, 0x00, 'h'}}), 0, 0,
         ""},
        {"a long string longer than the message",
         join({name, std::vector<uint8_t>{0x0C, 0xFF, 0xFF, 0xFF, 0xF0}}), 0, 0, ""},
        {"a number cut short", join({name, amfString("h"), amfBoolean(true), amfBoolean(true), {0x00, 1, 2}}),
         0, 0, ""},
        {"nothing after the name", name, 0, 0, ""},
    };
    for (const Case& c : cases) {
        LocalConnectionHeader header;
        // The trailing argument shows that parsing stops right after the method name: the count
        // must equal the header's bytes alone. In the row with the short number, the argument's
        // first six bytes complete that number, and the three left over can make neither a second
        // number nor a method name.
        const std::vector<uint8_t> withArgument = join({c.bytes, amfNumber(7)});
        const size_t consumed = parseLocalConnectionHeader(withArgument.data(), withArgument.size(), header);
        if (c.form == 0) {
            // Zero is the sole sign of a malformed header; what it left in the struct is not
            // looked at.
            EXPECT_EQ(consumed, 0u) << c.what;
            continue;
        }
        EXPECT_EQ(consumed, c.bytes.size()) << c.what;
        EXPECT_EQ(header.form, c.form) << c.what;
        EXPECT_EQ(header.methodName, "go") << c.what;
        EXPECT_EQ(header.sandboxType, c.sandboxType) << c.what;
        EXPECT_EQ(header.filePath, c.filePath) << c.what;
    }
}

// The receiver's answer, or the sandboxes and domains when it has no method.
TEST(LocalConnectionAccess, TheReceiversMethodDecidesFirstThenSandboxesAndDomains) {
    struct Case {
        const char* what;
        int form;
        int32_t senderSandbox;
        std::string host;
        bool senderExact;
        bool senderHttps;
        std::optional<LocalConnectionReceiver> receiver;
        std::optional<bool> answer;
        bool allowed;
        const char* askedMethod;
        bool violation;
    };
    const LocalConnectionReceiver remote{true, "http://b.example/r.swf", 10, 0};
    const LocalConnectionReceiver secure{true, "https://b.example/r.swf", 10, 0};
    const LocalConnectionReceiver localFile{true, "file:///r.swf", 10, 1};
    const LocalConnectionReceiver localNetwork{true, "file:///r.swf", 10, 2};
    // The receiver's method is asked first and its "no" is final, even for its own domain
    // b.example. A "yes" still has to pass the sandbox rules: 0 and 1 may not meet in either
    // direction and this is reported as a violation, whereas 1 and 2 are refused without a report.
    // An insecure sender to an https receiver is put to allowInsecureDomain instead of
    // allowDomain, and with no such method it is refused even from the same domain.
    const Case cases[] = {
        {"allowDomain says yes", 8, 0, "a.example", true, false, remote, true, true, "allowDomain", false},
        {"allowDomain says no", 8, 0, "b.example", true, false, remote, false, false, "allowDomain", false},
        {"an insecure sender asks the secure receiver's allowInsecureDomain", 8, 0, "a.example", true, false,
         secure, true, true, "allowInsecureDomain", false},
        {"a secure sender asks allowDomain", 8, 0, "a.example", true, true, secure, true, true, "allowDomain",
         false},
        {"without a method an insecure sender is refused", 8, 0, "b.example", true, false, secure,
         std::nullopt, false, "allowInsecureDomain", false},
        {"allowed, but local-with-file to remote is a violation", 8, 1, "localhost", true, true, remote, true,
         false, "allowDomain", true},
        {"allowed, but remote to local-with-file is a violation", 8, 0, "a.example", true, true, localFile,
         true, false, "allowDomain", true},
        {"allowed, but the two local sandboxes never meet", 8, 1, "localhost", true, true, localNetwork, true,
         false, "allowDomain", false},
        {"without a method the same local sandbox is let in", 8, 2, "localhost", true, true, localNetwork,
         std::nullopt, true, "allowDomain", false},
        {"without a method another sandbox is refused", 8, 1, "localhost", true, true, localNetwork,
         std::nullopt, false, "allowDomain", false},
        {"without a method a remote sender of the receiver's own domain is let in", 8, 0, "b.example", true,
         false, remote, std::nullopt, true, "allowDomain", false},
        {"without a method a remote sender of another domain is refused", 8, 0, "a.example", true, false,
         remote, std::nullopt, false, "allowDomain", false},
        {"local-trusted senders reach anyone without a method", 8, 3, "localhost", true, true, remote,
         std::nullopt, true, "allowDomain", false},
        {"form 6 from localhost is let in", 6, 1, "localhost", false, true, remote, std::nullopt, true,
         "allowDomain", false},
        {"form 6 from elsewhere is refused by a strict receiver", 6, 1, "b.example", false, true, remote,
         std::nullopt, false, "allowDomain", false},
    };
    for (const Case& c : cases) {
        LocalConnectionHeader header;
        header.form = c.form;
        header.host = c.host;
        header.sandboxType = c.senderSandbox;
        header.exactDomain = c.senderExact;
        header.https = c.senderHttps;
        header.filePath = "/s.swf";
        header.swfVersion = 9;
        std::string asked;
        LocalConnectionAccessHooks hooks;
        // Records which method was asked for. An empty answer stands for a receiver that does not
        // define it, which is different from a method that returns false.
        hooks.askReceiver = [&](const char* method, const std::string&) {
            asked = method;
            return c.answer;
        };
        hooks.receiverDomain = [](bool) { return std::string("b.example"); };
        // Both domain hooks are reduced to fixed answers: the receiver is b.example whichever kind
        // of domain is wanted, and a host is its own inexact domain. The rows therefore differ by
        // the host alone where domains are compared.
        hooks.inexactDomainOfHost = [](const std::string& host) { return host; };
        LocalConnectionViolation violation;
        EXPECT_EQ(checkLocalConnectionAccess(header, c.receiver ? &*c.receiver : nullptr, hooks, violation),
                  c.allowed)
            << c.what;
        EXPECT_EQ(asked, c.askedMethod) << c.what;
        EXPECT_EQ(violation.report, c.violation) << c.what;
    }
}

// A listener that records what reaches it.
class RecordingListener final : public LocalConnectionListener {
public:
    RecordingListener(std::string name, int32_t sandbox, std::vector<size_t>& deliveries)
        : LocalConnectionListener(std::move(name), sandbox), m_deliveries(deliveries) {}
    // A null object plays the part of a script object that has been collected;
    // purgeDeadListeners() is tested by clearing alive.
    const void* object() const override { return alive ? this : nullptr; }
    void deliver(const uint8_t*, size_t size, LocalConnectionViolation&) override {
        m_deliveries.push_back(size);
    }
    bool alive = true;

private:
    std::vector<size_t>& m_deliveries;
};

class RecordingMessage final : public LocalConnectionMessage {
public:
    RecordingMessage(std::vector<uint8_t> bytes, std::vector<std::string>& statuses, std::string label)
        : LocalConnectionMessage(3, 10, 2, std::move(bytes)),
          m_statuses(statuses),
          m_label(std::move(label)) {}
    void notifyStatus(bool success) override {
        // The label ties the outcome to its message, so one shared list shows both the order and
        // the result.
        m_statuses.push_back(m_label + (success ? " status" : " error"));
    }

private:
    std::vector<std::string>& m_statuses;
    std::string m_label;
};

TEST(LocalConnectionPoll, ASlotThatClaimsMoreThanItHoldsIsFreedWithoutADelivery) {
    auto owned = std::make_unique<BufferStore>();
    // The manager takes ownership of the store. The reference is taken before the move and stays
    // valid while the manager lives, because moving the pointer does not move the object.
    BufferStore& store = *owned;
    LocalConnectionManager manager(std::move(owned), {});
    std::vector<size_t> deliveries;
    ASSERT_EQ(manager.registerListener(std::make_shared<RecordingListener>("_chat", 2, deliveries)),
              LocalConnectionManager::Registration::kRegistered);
    const std::vector<uint8_t> toChat = join({amfString("_chat"), amfString("h"), amfString("m")});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t sizeWord;
        bool delivered;
        bool freed;
    };
    // A size word beyond the capacity frees the slot, since such a message could never be read
    // whole and would block the slot. A well-formed message for another name is left for its own
    // receiver: "_else" takes 8 bytes and "h" 4, which makes 12.
    const Case cases[] = {
        {"a message for the listener", toChat, uint32_t(toChat.size()), true, true},
        {"a size word past the slot", toChat, uint32_t(kLocalConnectionMessageCapacity + 1), false, true},
        {"a size word of all ones", toChat, 0xFFFFFFFFu, false, true},
        {"a message for someone else stays", join({amfString("_else"), amfString("h")}), 12, false, false},
        {"a slot whose target cannot be read stays for expiry", {0x05, 0x05}, 2, false, false},
    };
    for (const Case& c : cases) {
        deliveries.clear();
        // Stamped with the current time, so the message has an age of 0 and a freed slot cannot be
        // the work of expiry.
        store.placeMessage(c.bytes, c.sizeWord, store.now);
        manager.poll();
        EXPECT_EQ(deliveries.size(), c.delivered ? 1u : 0u) << c.what;
        EXPECT_EQ(store.pendingSize() == 0, c.freed) << c.what;
        // The rows that leave their message behind would otherwise hand it on to the next one.
        store.placeMessage({}, 0, 0);
    }
}

TEST(LocalConnectionPoll, QueuedMessagesLeaveInOrderOnePerPollAndWaitWhileTheSlotIsBusy) {
    auto owned = std::make_unique<BufferStore>();
    BufferStore& store = *owned;
    LocalConnectionManager manager(std::move(owned), {});
    // Registered in the store directly and not through the manager, so the name exists for posting
    // while this manager has no listener that would take the message out again.
    ASSERT_TRUE(store.addListener("_chat", 2, 2, '3'));
    std::vector<std::string> statuses;
    for (const char* label : {"first", "second"})
        manager.queueMessage(std::make_unique<RecordingMessage>(
            join({amfString("_chat"), amfString("h"), amfString(label)}), statuses, label));
    manager.queueMessage(
        std::make_unique<RecordingMessage>(join({amfString("_nobody"), amfString("h")}), statuses, "third"));
    // The first poll posts "first". The second finds the slot occupied, so "second" stays queued
    // and gets no status. Once the slot is cleared, as its receiver would do, the third poll posts
    // "second" and the fourth tries "_nobody", which fails.
    manager.poll();
    EXPECT_EQ(statuses, std::vector<std::string>{"first status"});
    manager.poll();
    EXPECT_EQ(statuses, std::vector<std::string>{"first status"}) << "the slot still holds the first";
    store.placeMessage({}, 0, 0);
    manager.poll();
    store.placeMessage({}, 0, 0);
    manager.poll();
    EXPECT_EQ(statuses, (std::vector<std::string>{"first status", "second status", "third error"}));
    // A failed message leaves the queue like a posted one; only a busy slot makes a message wait.
    EXPECT_EQ(manager.queuedMessageCount(), 0u);
}

TEST(LocalConnectionPoll, ARegistrationWithoutASegmentFailsAndATakenNameWaitsForTheCollector) {
    std::vector<size_t> deliveries;
    LocalConnectionManager without(std::make_unique<BufferStore>(false), {});
    EXPECT_EQ(without.registerListener(std::make_shared<RecordingListener>("_chat", 2, deliveries)),
              LocalConnectionManager::Registration::kNoSegment);

    auto owned = std::make_unique<BufferStore>();
    BufferStore& store = *owned;
    std::vector<bool> reclaims;
    LocalConnectionManager::Hooks hooks;
    // The hook's effect depends on its argument: the lighter pass changes nothing, so the test can
    // tell that the manager goes on to the full one.
    hooks.reclaim = [&](bool full) {
        reclaims.push_back(full);
        // The full collection finalizes the dead owner, whose finalizer removes its entry.
        if (full) store.removeListener("_chat", 3);
    };
    LocalConnectionManager manager(std::move(owned), hooks);
    ASSERT_TRUE(store.addListener("_chat", 2, 2, '3'));
    auto listener = std::make_shared<RecordingListener>("_CHAT", 2, deliveries);
    // The name is taken, without regard to case. The manager reclaims with false, finds the entry
    // still there, reclaims with true, and registers once the hook has removed it.
    EXPECT_EQ(manager.registerListener(listener), LocalConnectionManager::Registration::kRegistered);
    EXPECT_EQ(reclaims, (std::vector<bool>{false, true}));
    EXPECT_EQ(manager.registerListener(listener), LocalConnectionManager::Registration::kRefused)
        << "one listener per object";
    listener->alive = false;
    // The entry goes from the shared registry as well as from the manager, so the name is free for
    // others again.
    manager.purgeDeadListeners();
    EXPECT_EQ(store.getListenerVersion("_chat", 3), 0u) << "a collected object's entry goes";
}

TEST(LocalConnectionProcessStore, ManagersOfOneKindShareASegmentThatGoesWithTheLast) {
    const uint32_t key = CTLocalConnectionManager::kGlobalKey;
    // The counts below rely on starting without a segment; one that was already there could bring
    // entries of its own and would outlive the managers of this test.
    ASSERT_FALSE(CTLocalConnectionManager::segmentExists(key));
    {
        CTLocalConnectionManager first(false);
        ASSERT_TRUE(first.hasSegment());
        ASSERT_TRUE(first.addListener("_shared", 2, 2, '3'));
        CTLocalConnectionManager second(false);
        // Creating a second manager must attach to the existing segment; initialising it again
        // would wipe the entry the first one has just added.
        EXPECT_EQ(second.getListenerVersion("_shared", 2), 3u) << "the second does not initialise again";
        CTLocalConnectionManager perUser(true);
        EXPECT_EQ(perUser.getListenerVersion("_shared", 2), 0u) << "the per-user store is another segment";
        EXPECT_EQ(first.lock(), 1);
        // The depth is shared by the two managers of the same kind on this thread, hence 2 and not
        // 1. A lock that did not nest would block here forever.
        EXPECT_EQ(second.lock(), 2) << "recursive per thread and kind";
        second.unlock();
        first.unlock();
    }
    EXPECT_FALSE(CTLocalConnectionManager::segmentExists(key));
    CTLocalConnectionManager fresh(false);
    // The new segment starts empty, which shows that it was initialised afresh and kept nothing of
    // the old registry.
    EXPECT_EQ(fresh.getListenerVersion("_shared", 2), 0u);
    EXPECT_NE(CTLocalConnectionManager::userKey(501), 0u);
}

}  // namespace
}  // namespace net
