// GroupSpecifier through its script calls: the specifier texts of its settings, versions
// and passwords, the addresses it encodes and the errors of the ones it refuses, the
// static encoders, the natives' digest and random strings, and the transport reading what
// the script half writes.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.net.h"
#include "api/ApiClassLookup.h"
#include "api/net/GroupDescriptionClass.h"
#include "base/platform/RandomBytes.h"
#include "net/p2p/groups/GroupIdentity.h"
#include "net/p2p/groups/ParsedGroupText.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/CorePlayerWorld.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// The leading 04 counts the bytes after it: the option byte 0e and the three bytes of the text.
// Each option in the expected texts starts with such a length, so a changed payload needs a
// changed length too.
constexpr const char* kTagAbc = "040e616263";  // option 0x0e with the UTF-8 of "abc"
// 64 hex digits are 32 bytes, so the posting option that carries this digest without a salt has
// length 0x21: one option byte plus 32.
constexpr const char* kDigestOfPw = "30c952fab122c3f9759f02a6d95c3758b246b4fee239957b2d4fee46e26170c4";
constexpr const char* kDigestOfAbPw = "4baddc36f254f7f11dbe0420cb9c2759e44898eb23dde704d3acca479c9bb702";

// Fixture that drives GroupSpecifier as script would, by constructing it through its class object
// and calling its methods by name. nativeClass() is the way around that, for natives the tests
// call directly. The SWF version of the calling content matters because a specifier takes its
// starting group version from it.
class GroupDescriptionTest : public CorePlayerWorldTest {
protected:
    // Runs `body` as application content of SWF version `swfVersion`.
    template <class Body>
    auto asContent(int32_t swfVersion, Body&& body) {
        const std::string url = "app://game/v" + std::to_string(swfVersion) + ".swf";
        coreplayer::SecurityContext* context =
            player->securityContexts.getContext(url.c_str(), swfVersion, true, 1);
        return asContentOf(*this, player.get(), swfVersion, context, std::forward<Body>(body));
    }
    // Version 17 is the default because its specifiers start at group version 1 and write no
    // version option; the expected texts can then begin right at the tag.
    Atom specifier(const char* name = "abc", int32_t swfVersion = 17) {
        return asContent(swfVersion, [&] { return keep(construct(classObject(), {text(name)})); });
    }
    Atom classObject() { return definition("GroupSpecifier", "vantor.net"); }
    // The cast is unchecked: it holds only while classIndex names the class that
    // GroupDescriptionClass implements.
    GroupDescriptionClass* nativeClass() {
        return static_cast<GroupDescriptionClass*>(
            apiClass(toplevel, abcblock::Api::vantor_net_GroupSpecifier::classIndex));
    }
    std::string textOfSpecifier(Atom groupSpecifier) { return textOf(call(groupSpecifier, "toString")); }
    // Drops the password options but keeps what else follows the separator, such as multicast
    // addresses; the transport test searches this text for one.
    std::string without(Atom groupSpecifier) {
        return textOf(call(groupSpecifier, "groupspecWithoutAuthorizations"));
    }
    // Goes through the static encoder, so the result is the bare option, with neither the "G:"
    // prefix nor a separator.
    std::string encodedAddress(std::vector<Atom> args) {
        return textOf(call(classObject(), "encodeIPMulticastAddressSpec", args));
    }
    Atom bytesOf(const char* content) {
        const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
        call(bytes, "writeUTFBytes", {text(content)});
        return bytes;
    }
};

// Each case compares the whole text, so an option that is misplaced, repeated or left behind fails
// as surely as a wrong one. The zero-length option 00 separates what identifies the group from the
// addresses, peers and passwords after it.
TEST_F(GroupDescriptionTest, EachSettingPutsItsOptionInItsPlace) {
    struct Case {
        const char* what;
        int32_t swfVersion;
        std::function<void(Atom)> setUp;
        std::string text;
    };
    // A std::string rather than the raw constant, so that a literal can be joined to it with + in
    // the table.
    const std::string tag = kTagAbc;
    // The version option 7f appears only above version 1: content 18 starts at 2 and gets 027f02,
    // and setting 0 there yields 1 and no option. A VLU holds seven bits per byte with the high
    // bit meaning more follow: 300 is 2 * 128 + 44, so 82 2c, and the option length grows to 3.
    const Case cases[] = {
        {"a name alone before version 18", 17, [](Atom) {}, "G:040e61626300"},
        {"a name alone from version 18", 18, [](Atom) {}, "G:027f02" + tag + "00"},
        {"routing", 17, [&](Atom s) { set(s, "routingEnabled", kTrueAtom); }, "G:0100" + tag + "00"},
        {"routing on, then off", 17,
         [&](Atom s) {
             set(s, "routingEnabled", kTrueAtom);
             set(s, "routingEnabled", kFalseAtom);
         },
         "G:" + tag + "00"},
        {"every flag", 18,
         [&](Atom s) {
             // Routing is set last yet its 0100 is written first among the flags: the order of the
             // text is fixed and does not follow the order of the calls. One flag option, 011b,
             // even lands behind the tag.
             for (const char* flag :
                  {"ipMulticastMemberUpdatesEnabled", "peerToPeerDisabled", "serverChannelEnabled",
                   "postingEnabled", "objectReplicationEnabled", "multicastEnabled", "routingEnabled"})
                 set(s, flag, kTrueAtom);
         },
         "G:027f02"
         "0100"
         "0101"
         "0102"
         "0103"
         "010c"
         "010d" +
             tag +
             "011b"
             "00"},
        {"version 0 stays 1", 18, [&](Atom s) { set(s, "minGroupspecVersion", intToAtom(0)); },
         "G:" + tag + "00"},
        {"version 300 in two VLU bytes", 17, [&](Atom s) { set(s, "minGroupspecVersion", intToAtom(300)); },
         "G:037f822c" + tag + "00"},
        {"peers and addresses after the separator, addresses first", 17,
         [&](Atom s) {
             // The address is added between the two peers but written before both, while the peers
             // keep their call order. Peer texts are hex already, so "abcd" is two bytes (length 3
             // with the option byte) and "ef" is one (length 2).
             call(s, "addBootstrapPeer", {text("abcd")});
             call(s, "addIPMulticastAddress", {text("224.0.0.254:30000")});
             call(s, "addBootstrapPeer", {text("ef")});
         },
         "G:" + tag +
             "00"
             "070ae00000fe7530"
             "030babcd"
             "020bef"},
        {"a posting password without salt", 17, [&](Atom s) { call(s, "setPostingPassword", {text("pw")}); },
         "G:2107" + std::string(kDigestOfPw) + tag +
             "00"
             "03177077"},
        {"a publish password with salt", 17,
         [&](Atom s) {
             // The salt stands in clear before the digest: one option byte, two bytes of "ab" and
             // 32 of digest make 35, or 0x23. After the separator the password itself follows as
             // 70 77.
             call(s, "setPublishPassword", {text("pw"), text("ab")});
         },
         "G:23056162" + std::string(kDigestOfAbPw) + tag +
             "00"
             "03157077"},
        {"both passwords, publish first on both sides", 17,
         [&](Atom s) {
             // Posting is set first here so that the expected publish-first order cannot come from
             // the order of the calls.
             call(s, "setPostingPassword", {text("pw")});
             call(s, "setPublishPassword", {text("pw"), text("ab")});
         },
         "G:23056162" + std::string(kDigestOfAbPw) + "2107" + kDigestOfPw + tag +
             "00"
             "03157077"
             "03177077"},
        {"a password set, then cleared", 17,
         [&](Atom s) {
             call(s, "setPublishPassword", {text("pw"), text("ab")});
             // Null has to remove both traces of the password, the digest before the separator and
             // the clear text after it.
             call(s, "setPublishPassword", {kNullObjectAtom});
         },
         "G:" + tag + "00"},
    };
    // A new specifier per case keeps settings from leaking into the next one. toString and
    // groupspecWithAuthorizations must give the same text.
    for (const Case& c : cases) {
        const Atom s = specifier("abc", c.swfVersion);
        c.setUp(s);
        EXPECT_EQ(textOfSpecifier(s), c.text) << c.what;
        EXPECT_EQ(textOf(call(s, "groupspecWithAuthorizations")), c.text) << c.what;
    }
}

// The part that can be handed out freely holds digests, and the clear passwords appear only among
// the authorizations. The two passwords differ here, so each search can match only its own option.
TEST_F(GroupDescriptionTest, TheIdentityPartNeverHoldsThePasswords) {
    const Atom s = specifier();
    call(s, "setPostingPassword", {text("pw")});
    call(s, "setPublishPassword", {text("qx"), text("salt")});
    const std::string identity = without(s);
    EXPECT_EQ(identity.find("03177077"), std::string::npos);
    EXPECT_EQ(identity.find("03157178"), std::string::npos);
    EXPECT_EQ(textOf(call(s, "authorizations")),
              "03157178"
              "03177077");
    // The full text is plain concatenation: the identity already ends with its separator, so the
    // authorizations can be appended as they are.
    EXPECT_EQ(textOfSpecifier(s), identity +
                                      "03157178"
                                      "03177077");
}

TEST_F(GroupDescriptionTest, FlagsReadBackAndTheVersionFollowsTheContent) {
    const Atom s = specifier("abc", 17);
    for (const char* flag :
         {"routingEnabled", "multicastEnabled", "objectReplicationEnabled", "postingEnabled",
          "peerToPeerDisabled", "ipMulticastMemberUpdatesEnabled", "serverChannelEnabled"}) {
        EXPECT_EQ(get(s, flag), kFalseAtom) << flag;
        set(s, flag, kTrueAtom);
        EXPECT_EQ(get(s, flag), kTrueAtom) << flag;
    }
    // All seven flags are on by now and the version is still 1; it comes from the content's SWF
    // version, not from the features in use.
    EXPECT_EQ(get(s, "minGroupspecVersion"), intToAtom(1));
    EXPECT_EQ(get(specifier("abc", 18), "minGroupspecVersion"), intToAtom(2));
    EXPECT_EQ(get(classObject(), "maxSupportedGroupspecVersion"), intToAtom(2));
}

TEST_F(GroupDescriptionTest, ANameIsRequiredAndItsUtf8IsTheTag) {
    // Null and the empty string must fail alike, with an ArgumentError that carries a message but
    // error number 0.
    for (Atom name : {kNullObjectAtom, text("")}) {
        const Raised error = raised([&] { asContent(17, [&] { return construct(classObject(), {name}); }); });
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
        EXPECT_EQ(error.errorId, 0);
        EXPECT_EQ(error.message, "Name can not be empty");
    }
    // One character that takes two bytes in UTF-8, c3 a9. The tag's length is therefore 3 with the
    // option byte, which shows that bytes are counted and not characters.
    const Atom accented = asContent(17, [&] {
        return keep(construct(classObject(), {stringToAtom(core->newStringUTF8FromCString("\xc3\xa9"))}));
    });
    EXPECT_EQ(textOfSpecifier(accented), "G:030ec3a900");
}

TEST_F(GroupDescriptionTest, AddressesEncodeTheirBytesPortAndSource) {
    struct Case {
        std::vector<Atom> args;
        const char* option;
    };
    // The port may follow the address in the text or come as the second argument, as a number or a
    // string; a source address is the third. The payload is address, port in two big-endian bytes
    // (30000 is 7530), then source. Lengths follow: IPv4 is 1 + 4 + 2 = 7 and 0b with a source,
    // IPv6 is 1 + 16 + 2 = 0x13 and 0x23 with a source.
    const Case cases[] = {
        {{text("224.0.0.254:30000")}, "070ae00000fe7530"},
        {{text("[224.0.0.254]:30000")}, "070ae00000fe7530"},
        {{text("224.0.0.254"), intToAtom(30000)}, "070ae00000fe7530"},
        {{text("224.0.0.254"), text("30000")}, "070ae00000fe7530"},
        {{text("group at 224.0.0.254:30000 please")}, "070ae00000fe7530"},
        {{text("224.0.0.254:30000"), kNullObjectAtom, text("10.0.0.1")}, "0b0ae00000fe75300a000001"},
        {{text("[ff0e::1]:30000")},
         "130aff0e0000000000000000000000000001"
         "7530"},
        {{text("ff0e::1"), intToAtom(30000)},
         "130aff0e0000000000000000000000000001"
         "7530"},
        {{text("[ff0e::1]:30000"), kNullObjectAtom, text("2001:db8::2")},
         "230aff0e0000000000000000000000000001"
         "7530"
         "20010db8000000000000000000000002"},
        {{text("::ffff:1.2.3.4"), intToAtom(30000)},
         "130a00000000000000000000ffff01020304"
         "7530"},
        {{text("1:2:3:4:5:6:1.2.3.4"), intToAtom(1)},
         "130a00010002000300040005000601020304"
         "0001"},
        // Five groups before the quad are no IPv6 address: the quad is read as IPv4.
        {{text("1:2:3:4:5:1.2.3.4"), intToAtom(30000)}, "070a010203047530"},
        // Without "::" a short address is padded at its end.
        {{text("ff0e:1"), intToAtom(30000)},
         "130aff0e0001000000000000000000000000"
         "7530"},
    };
    for (const Case& c : cases) {
        // The static encoder and the instance method are given the same arguments and must agree
        // on the option. The instance writes it behind the separator, so an address leaves the
        // identifying part as it was.
        EXPECT_EQ(encodedAddress(c.args), c.option) << textOf(c.args[0]);
        const Atom s = specifier();
        call(s, "addIPMulticastAddress", c.args);
        EXPECT_EQ(textOfSpecifier(s), "G:" + std::string(kTagAbc) + "00" + c.option) << textOf(c.args[0]);
    }
}

TEST_F(GroupDescriptionTest, AnAddressNeitherFamilyReadsIsRefusedAndAddsNothing) {
    struct Case {
        std::vector<Atom> args;
        int classId;
        const char* message;
    };
    // Text that yields no address with a port is an ArgumentError, while numbers that are read but
    // too large, such as octet 256 or port 70000, are a RangeError. The empty messages are
    // expected values too.
    const Case cases[] = {
        {{text("ff0e::1")}, Toplevel::kArgumentErrorClass, "Invalid address"},  // IPv6 needs a port
        {{text("224.0.0.254")}, Toplevel::kArgumentErrorClass, "Invalid address"},
        {{kNullObjectAtom}, Toplevel::kArgumentErrorClass, "Invalid address"},
        {{text("256.0.0.1:30000")}, Toplevel::kRangeErrorClass, ""},
        {{text("224.0.0.1:70000")}, Toplevel::kRangeErrorClass, ""},
        // A source of the other family fails on its own.
        {{text("[ff0e::1]:30000"), kNullObjectAtom, text("10.0.0.1")}, Toplevel::kArgumentErrorClass, ""},
        {{text("224.0.0.254:30000"), kNullObjectAtom, text("300.0.0.1")}, Toplevel::kRangeErrorClass, ""},
    };
    for (const Case& c : cases) {
        const Raised refusal = raised([&] { encodedAddress(c.args); });
        EXPECT_EQ(refusal.classId, c.classId) << textOf(c.args[0]);
        EXPECT_EQ(refusal.errorId, 0) << textOf(c.args[0]);
        EXPECT_EQ(refusal.message, c.message) << textOf(c.args[0]);
        // The refused call must leave the specifier as it was built: nothing follows the
        // separator.
        const Atom s = specifier();
        EXPECT_EQ(raised([&] { call(s, "addIPMulticastAddress", c.args); }).classId, c.classId);
        EXPECT_EQ(textOfSpecifier(s), "G:" + std::string(kTagAbc) + "00") << textOf(c.args[0]);
    }
}

TEST_F(GroupDescriptionTest, TheStaticEncodersWriteOneOption) {
    EXPECT_EQ(textOf(call(classObject(), "encodePublishAuthorization", {text("pw")})), "03157077");
    EXPECT_EQ(textOf(call(classObject(), "encodePostingAuthorization", {text("pw")})), "03177077");
    EXPECT_EQ(textOf(call(classObject(), "encodeBootstrapPeerIDSpec", {text("abcd")})), "030babcd");
    // Null is an error for these encoders, unlike for setPublishPassword, where it clears the
    // password.
    for (const char* encoder : {"encodePublishAuthorization", "encodePostingAuthorization"}) {
        const Raised error = raised([&] { call(classObject(), encoder, {kNullObjectAtom}); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << encoder;
        EXPECT_EQ(error.errorId, ErrorId::NullPointer) << encoder;
    }
}

TEST_F(GroupDescriptionTest, TheDigestCoversTheWholeArrayWhateverItsPosition) {
    GroupDescriptionClass* groupSpecifier = nativeClass();
    EXPECT_EQ(textOf(groupSpecifier->calcSHA256Digest(atomObject(bytesOf("")))),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // With the position at 3, a digest that read from there would cover only "lo"; the expected
    // value is the one for all of "hello".
    const Atom hello = bytesOf("hello");
    set(hello, "position", intToAtom(3));
    EXPECT_EQ(textOf(groupSpecifier->calcSHA256Digest(atomObject(hello))),
              "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
    EXPECT_EQ(raised([&] { groupSpecifier->calcSHA256Digest(nullptr); }).errorId, ErrorId::NullPointer);
}

// Random source that reports failure and leaves the buffer untouched, for the failed draw below.
bool failingSource(void*, size_t) {
    return false;
}

TEST_F(GroupDescriptionTest, RandomStringsAreAtMostThirtyTwoBytesAndMakeATagUnique) {
    GroupDescriptionClass* groupSpecifier = nativeClass();
    const std::string random = textOf(groupSpecifier->GetCryptoRandomString(32));
    EXPECT_EQ(random.size(), 64u);
    EXPECT_EQ(random.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(textOf(groupSpecifier->GetCryptoRandomString(0)), "");
    // One byte over the limit gives a null string, not a shortened one and not a raised error.
    EXPECT_EQ(groupSpecifier->GetCryptoRandomString(33), nullptr);

    const Atom s = specifier();
    call(s, "makeUnique");
    const std::string first = textOfSpecifier(s);
    // The name's tag stays and a second one follows: 12 characters of prefix and name, 4 for its
    // length and option (210e), 64 for 32 random bytes in hex, 2 for the separator. ASSERT guards
    // the substr calls on the text.
    ASSERT_EQ(first.size(), std::strlen("G:040e616263") + 4 + 64 + 2);
    EXPECT_EQ(first.substr(0, 16), "G:040e616263210e");
    call(s, "makeUnique");
    const std::string second = textOfSpecifier(s);
    EXPECT_EQ(second.size(), first.size()) << "a second call replaces the first tag";
    EXPECT_NE(second, first);

    // The replaced source applies beyond this test's own objects, so it has to be taken out again.
    // The checks until then are EXPECTs, which let the test run on to that call even when they
    // fail.
    Zunder::setRandomBytesSource(failingSource);
    EXPECT_EQ(groupSpecifier->GetCryptoRandomString(32), nullptr);
    // The native reports the failed draw as null; makeUnique turns the same failure into a raised
    // Error.
    EXPECT_EQ(raised([&] { call(s, "makeUnique"); }).classId, Toplevel::kErrorClass);
    Zunder::setRandomBytesSource(nullptr);
    EXPECT_EQ(textOfSpecifier(s), second) << "a failed draw keeps the tag";
}

// What the script half writes, the transport reads: the passwords open their features, and
// the authorizations do not change the group.
TEST_F(GroupDescriptionTest, TheTransportReadsTheScriptHalfsSpecifier) {
    const Atom s = specifier("golf", 18);
    set(s, "multicastEnabled", kTrueAtom);
    set(s, "postingEnabled", kTrueAtom);
    // One password has a salt and the other has none, so the transport has to read both forms of
    // the digest option.
    call(s, "setPublishPassword", {text("tee"), text("salt")});
    call(s, "setPostingPassword", {text("green")});
    call(s, "addIPMulticastAddress", {text("[ff0e::1]:30000")});
    call(s, "addBootstrapPeer", {text("0123")});
    const std::string full = textOfSpecifier(s);
    // Classification gives 1 here and 2 at the end, once peerToPeerDisabled is set; nothing else
    // changes in between.
    EXPECT_EQ(net::p2p::classifyGroupSpecifier(full.c_str()), 1);

    net::p2p::OwningList owner;
    net::p2p::ParsedGroupText parsed;
    ASSERT_TRUE(net::p2p::parseGroupSpecifier(full.c_str(), false, owner, parsed));
    EXPECT_EQ(parsed.version, 2u);
    EXPECT_TRUE(net::p2p::publishingAllowed(parsed));
    EXPECT_TRUE(net::p2p::postingAllowed(parsed));
    EXPECT_EQ(parsed.multicastAddresses->count(), 1u);
    EXPECT_EQ(parsed.bootstrapPeers->count(), 1u);
    // The prefix runs from the "G:" through the separator. The search finds the separator by the
    // address option right behind it, and the 2 adds the separator's own two characters.
    EXPECT_EQ(parsed.identityPrefixLength, without(s).find("00"
                                                           "130a") +
                                               2);

    net::p2p::OwningList bareOwner;
    net::p2p::ParsedGroupText bare;
    // Kept in a named string so that the pointer given to the parser stays valid after the call,
    // while the parsed result is still in use.
    const std::string identityOnly = without(s);
    ASSERT_TRUE(net::p2p::parseGroupSpecifier(identityOnly.c_str(), false, bareOwner, bare));
    EXPECT_FALSE(net::p2p::publishingAllowed(bare)) << "a password set and none given";
    EXPECT_FALSE(net::p2p::postingAllowed(bare));
    // Equal lengths with and without the passwords: authorizations lie behind the prefix and so
    // cannot alter which group is meant.
    EXPECT_EQ(bare.identityPrefixLength, parsed.identityPrefixLength);

    set(s, "peerToPeerDisabled", kTrueAtom);
    EXPECT_EQ(net::p2p::classifyGroupSpecifier(textOfSpecifier(s).c_str()), 2);
}

}  // namespace
}  // namespace Quenvar
