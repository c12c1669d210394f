// The encrypted local store through its script calls, over the keychain stand-in: items
// set, read, replaced, removed and reset by their labelled keychain items, the name and
// data checks that come before any native, every status turned into its error, the
// publisher and digest checks of the identity services, the store directory of each
// layout, and the store's support by API version.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.data.h"
#include "ApiCallsPackage.vantor.desktop.h"
#include "api/ApiClassLookup.h"
#include "api/data/EncryptedLocalStoreClass.h"
#include "api/data/KeychainStoreBackEnd.h"
#include "api/system/ApplicationClass.h"
#include "api/system/ApplicationObject.h"
#include "host/foundation/NSSearchPath.h"
#include "host/security/SecItem.h"
#include "player/script/RuntimeServices.h"
#include "storage/file/ApplicationFileRoots.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/CorePlayerWorld.h"
#include "tests/api/FakeRuntimeServices.h"
#include "tests/support/QuietDebugger.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

namespace Statics = abcblock::Api::vantor_data_EncryptedLocalStore::statics;
using host::SecKeychainItem;
using host::SecKeychainStandIn;

// The class id the privilege test expects of a refused call; the other tests compare classId with
// Toplevel's own constants.
constexpr int kSecurityErrorClass = 22;
// Expected in three places: a bound set with no digest to bind to, status 6 given straight to the
// script half, and a read of a bound item when the application has no digest.
constexpr const char* kDigestComputationMessage =
    "An error was encountered while computing the application's digest.";
// The text of status 1, which also covers failed keychain calls and a read whose store answers
// another failure.
constexpr const char* kDatabaseAccessMessage = "EncryptedLocalStore database access error";

using FakeIdentity = FakeRuntimeServices;

// A store that answers what the test chose, to reach what the keychain never answers.
class ScriptedStore final : public EncryptedStoreBackEnd {
public:
    // Notes the caller's digest before answering, so it is recorded even when status is a failure.
    // The name and the bytes are dropped, and nothing reaches the keychain.
    uint32_t setItem(const std::string&, const uint8_t*, uint32_t, const StoreCaller& caller) override {
        boundDigest = caller.digest;
        return status;
    }
    // Fills the answer whatever the status and the name, so a test can hand out bytes with a
    // digest, or a failure, without setting an item first.
    uint32_t getItem(const std::string&, const StoreCaller&, ItemRead& answer) override {
        answer = read;
        return status;
    }
    uint32_t removeItem(const std::string&, const StoreCaller&) override { return status; }
    uint32_t reset(const StoreCaller&) override { return status; }

    // One status for all four operations; as it starts at success, a fresh store accepts calls
    // until a test changes it.
    uint32_t status = kSucceeded;
    // The answer given to a read: the item's bytes and, for a bound item, the digest it belongs
    // to.
    ItemRead read;
    // The digest of the latest set. It is nullopt before the first set as well as after an unbound
    // one, so a test of an unbound set needs a bound one before it to prove anything.
    std::optional<std::string> boundDigest;
};

class EncryptedLocalStoreTest : public CorePlayerWorldTest {
protected:
    void SetUp() override {
        CorePlayerWorldTest::SetUp();
        SecKeychainStandIn::reset();
        // The core gets a bare pointer to a member of this fixture, so a change a test makes to
        // identity is what the next store call sees.
        static_cast<coreplayer::PlayerAvmCore*>(core)->hostServices = &identity;
        // Messages carry the player's templates, as with a debugger attached.
        core->debugger = testsupport::quietDebugger(core);
    }
    // Takes back what SetUp lent the core while the core still exists, and leaves the base
    // teardown for last.
    void TearDown() override {
        core->debugger = nullptr;
        static_cast<coreplayer::PlayerAvmCore*>(core)->hostServices = nullptr;
        SecKeychainStandIn::reset();
        CorePlayerWorldTest::TearDown();
    }

    Atom storeClass() { return definition("EncryptedLocalStore", "vantor.data"); }
    // The class object itself, the same one the script calls go to, so a back end installed on it
    // is the one that setItem and getItem reach.
    EncryptedLocalStoreClass* store() {
        return static_cast<EncryptedLocalStoreClass*>(atomObject(storeClass()));
    }
    // Makes the array through script calls. The content is a C string, so it ends at its first
    // NUL.
    Atom bytesOf(const char* content) {
        const Atom bytes = construct(definition("ByteArray", "vantor.utils"));
        call(bytes, "writeUTFBytes", {text(content)});
        return bytes;
    }
    static ByteArray& arrayOf(Atom bytes) {
        return static_cast<ByteArrayObject*>(atomObject(bytes))->byteArray();
    }
    // Copies from the first byte to the length and takes no notice of the position, so tests that
    // care about the position check it separately.
    static std::string contentOf(Atom bytes) {
        const ByteArray& array = arrayOf(bytes);
        return std::string(reinterpret_cast<const char*>(array.readableArray()), array.length());
    }
    // The name is a C string, so one holding a NUL cannot go through this helper. The third
    // argument asks for the item to be bound to the application's digest.
    void setItem(const char* name, Atom bytes, bool bound = false) {
        call(storeClass(), "setItem", {text(name), bytes, bound ? kTrueAtom : kFalseAtom});
    }
    // Gives the atom as the script gets it: a new array, or null for an item that is absent or has
    // no bytes.
    Atom getItem(const char* name) { return call(storeClass(), "getItem", {text(name)}); }
    static std::string dataOf(const SecKeychainItem& item) {
        return std::string(item.data.begin(), item.data.end());
    }
    // The singleton is made on the first call and reused after that, so what one loop turn sets on
    // it is still there in the next.
    ApplicationObject* nativeApplication() {
        auto* applicationClass = static_cast<ApplicationClass*>(
            apiClass(toplevel, abcblock::Api::vantor_desktop_NativeApplication::classIndex));
        if (!applicationClass->singleton()) applicationClass->_createSingleton();
        return applicationClass->singleton();
    }

    // Starts without a digest, which the first half of BindingToADigestNeedsOne depends on.
    FakeIdentity identity;
};

// ----- items in the keychain

TEST_F(EncryptedLocalStoreTest, AnItemIsALabelledGenericPasswordOfItsNameAndReadsBackWhole) {
    const Atom bytes = bytesOf("swing:42");
    setItem("best score", bytes);
    const std::vector<SecKeychainItem> items = SecKeychainStandIn::items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].itemClass, host::SecItemClass::GenericPassword);
    // An assertion rather than an expectation, since the next lines dereference the label.
    ASSERT_TRUE(items[0].label);
    EXPECT_EQ(items[0].label->form, host::SecAttrLabel::Form::Data);
    EXPECT_EQ(items[0].label->bytes, "Quarn.APS");
    EXPECT_EQ(items[0].account, "best score");
    EXPECT_EQ(dataOf(items[0]), "swing:42");
    EXPECT_EQ(items[0].accessible, host::SecAttrAccessible::AfterFirstUnlockThisDeviceOnly);

    const Atom read = getItem("best score");
    ASSERT_TRUE(isObjectAtom(read));
    // Comparing atoms compares identity here, not content; the content is checked on the next
    // line.
    EXPECT_NE(read, bytes) << "a read makes a new array";
    EXPECT_EQ(contentOf(read), "swing:42");
    EXPECT_EQ(arrayOf(read).position(), 0u);
}

// The update gives new data only: the accessibility is the first add's, or a planted
// item's own.
TEST_F(EncryptedLocalStoreTest, SettingTwiceKeepsOneItemWithTheSecondBytesAndTheFirstAccessibility) {
    // The first set finds no item and adds one, the second finds it and updates it.
    setItem("token", bytesOf("first"));
    setItem("token", bytesOf("second"));
    // Built by hand with the store's own label, so that the store takes it for its own. Its
    // accessibility differs from the one an add gives, so an update that wrote the attribute would
    // show.
    SecKeychainItem planted;
    planted.label = host::SecAttrLabel{host::SecAttrLabel::Form::Data, "Quarn.APS"};
    planted.account = "planted";
    planted.data = {'o', 'l', 'd'};
    planted.accessible = host::SecAttrAccessible::WhenUnlocked;
    SecKeychainStandIn::plant(planted);
    setItem("planted", bytesOf("new"));

    const std::vector<SecKeychainItem> items = SecKeychainStandIn::items();
    // Two items after three sets and one plant: neither the second set of "token" nor the set over
    // the planted item added another. They are listed in the order they went in.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(dataOf(items[0]), "second");
    EXPECT_EQ(items[0].accessible, host::SecAttrAccessible::AfterFirstUnlockThisDeviceOnly);
    EXPECT_EQ(dataOf(items[1]), "new");
    EXPECT_EQ(items[1].accessible, host::SecAttrAccessible::WhenUnlocked);
    EXPECT_EQ(contentOf(getItem("token")), "second");
}

// With the position at 3 of 6, a set that began at the position would store "def" in place of
// "abcdef".
TEST_F(EncryptedLocalStoreTest, AnArrayIsStoredWholeWhateverItsPosition) {
    const Atom bytes = bytesOf("abcdef");
    set(bytes, "position", intToAtom(3));
    setItem("whole", bytes);
    EXPECT_EQ(dataOf(SecKeychainStandIn::items().at(0)), "abcdef");
    EXPECT_EQ(arrayOf(bytes).position(), 3u) << "the array given is left as it was";
}

// The native leaves the array it is given alone; the script half then answers null, as
// it does for an item of no bytes.
TEST_F(EncryptedLocalStoreTest, AnAbsentItemLeavesTheArrayUntouchedAndReadsAsNull) {
    // The array has content and a position away from the start, so clearing, rewinding or filling
    // it would be seen.
    const Atom bytes = bytesOf("xyz");
    set(bytes, "position", intToAtom(2));
    // The native is called directly because getItem makes its own array, which would hide what
    // happens to the one given. It answers 0: an absent item is a success, not an error.
    EXPECT_EQ(
        Statics::call_private_getItemNative(store(), core->internStringLatin1("never"), atomObject(bytes)),
        0u);
    EXPECT_EQ(contentOf(bytes), "xyz");
    EXPECT_EQ(arrayOf(bytes).position(), 2u);
    EXPECT_EQ(getItem("never"), kNullObjectAtom);

    // An item of no bytes does go into the keychain, yet reads as null, so a script cannot tell it
    // from an absent one.
    setItem("empty", construct(definition("ByteArray", "vantor.utils")));
    ASSERT_EQ(SecKeychainStandIn::items().size(), 1u);
    EXPECT_TRUE(SecKeychainStandIn::items()[0].data.empty());
    EXPECT_EQ(getItem("empty"), kNullObjectAtom);
}

// A read replaces what the array held and puts its position at the start.
TEST_F(EncryptedLocalStoreTest, AReadReplacesTheContentOfTheArrayItIsGiven) {
    setItem("short", bytesOf("ab"));
    // Longer than the stored item, 11 bytes against 2, so a read that wrote over the start without
    // cutting the length would leave "abnger text".
    const Atom bytes = bytesOf("longer text");
    EXPECT_EQ(
        Statics::call_private_getItemNative(store(), core->internStringLatin1("short"), atomObject(bytes)),
        0u);
    EXPECT_EQ(contentOf(bytes), "ab");
    EXPECT_EQ(arrayOf(bytes).position(), 0u);
}

// Names are kept whole, so one that differs only after a NUL is another item.
TEST_F(EncryptedLocalStoreTest, NamesThatDifferAfterANulAreDifferentItems) {
    // The length is passed with the units, so the NUL in the middle counts as one of the three.
    const char16_t units[] = {u'a', 0, u'b'};
    const Atom withNul = keep(core->newStringUTF16(units, 3)->toAtom());
    // Calls the script method itself, because the setItem helper takes a C string and would cut
    // this name to "a", the very name the next line uses.
    call(storeClass(), "setItem", {withNul, bytesOf("one"), kFalseAtom});
    setItem("a", bytesOf("two"));
    ASSERT_EQ(SecKeychainStandIn::items().size(), 2u);
    // The explicit length keeps the NUL and what follows it; without it the expected account would
    // be just "a".
    EXPECT_EQ(SecKeychainStandIn::items()[0].account, std::string("a\0b", 3));
    EXPECT_EQ(contentOf(call(storeClass(), "getItem", {withNul})), "one");
    EXPECT_EQ(contentOf(getItem("a")), "two");
}

TEST_F(EncryptedLocalStoreTest, RemovingDeletesTheItemAndAnAbsentOneIsFine) {
    setItem("gone", bytesOf("x"));
    setItem("kept", bytesOf("y"));
    call(storeClass(), "removeItem", {text("gone")});
    // The item is already gone here, and "never" was not there at all; neither call may raise an
    // error.
    call(storeClass(), "removeItem", {text("gone")});
    call(storeClass(), "removeItem", {text("never")});
    const std::vector<SecKeychainItem> items = SecKeychainStandIn::items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].account, "kept");
    EXPECT_EQ(getItem("gone"), kNullObjectAtom);
}

// Other items of the application, without the store's label or with another, stay; so
// does an item of the same name outside the store.
TEST_F(EncryptedLocalStoreTest, ResetRemovesOnlyTheStoresItems) {
    SecKeychainItem unlabelled;
    unlabelled.account = "login";
    unlabelled.data = {'p', 'w'};
    // Starts as a copy of the unlabelled item, then takes its own account and a label that differs
    // from the store's in both form and bytes.
    SecKeychainItem otherLabel = unlabelled;
    otherLabel.account = "sync";
    otherLabel.label = host::SecAttrLabel{host::SecAttrLabel::Form::Text, "Other.APS"};
    SecKeychainStandIn::plant(unlabelled);
    SecKeychainStandIn::plant(otherLabel);
    setItem("first", bytesOf("1"));
    setItem("second", bytesOf("2"));
    EXPECT_EQ(getItem("login"), kNullObjectAtom) << "an item outside the store is not the store's";

    call(storeClass(), "reset");
    const std::vector<SecKeychainItem> items = SecKeychainStandIn::items();
    // Four items were in the keychain before the reset; the two that are left are the planted
    // ones, in the order they were planted.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].account, "login");
    EXPECT_EQ(items[1].account, "sync");
    call(storeClass(), "reset");
    EXPECT_EQ(SecKeychainStandIn::items().size(), 2u) << "resetting an empty store is fine";
}

// Any failing keychain call is the database access error, and leaves the keychain as the
// call left it. A reset the keychain refuses is reported, not taken for success.
TEST_F(EncryptedLocalStoreTest, AFailingKeychainCallIsTheDatabaseAccessError) {
    using Call = SecKeychainStandIn::Call;
    // One way to reach a keychain call: the call made to fail and the script use that gets to it.
    struct Case {
        const char* what;
        Call failing;
        std::function<void()> use;
    };
    // A set makes up to two keychain calls. "new" is absent, so its set goes from lookup to add;
    // "held" exists, so its set goes from lookup to update. The name picks the path that meets the
    // failing call.
    const Case cases[] = {
        {"set, lookup", Call::CopyMatching, [&] { setItem("new", bytesOf("n")); }},
        {"set, add", Call::Add, [&] { setItem("new", bytesOf("n")); }},
        {"set, update", Call::Update, [&] { setItem("held", bytesOf("n")); }},
        {"get", Call::CopyMatching, [&] { getItem("held"); }},
        {"remove", Call::Delete, [&] { call(storeClass(), "removeItem", {text("held")}); }},
        {"reset", Call::Delete, [&] { call(storeClass(), "reset"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SecKeychainStandIn::reset();
        // Stored before the failure is armed; the other way round, this set would itself fail in
        // the cases that break the lookup or the add.
        setItem("held", bytesOf("h"));
        // The keychain's own number does not reach the script: the error has id 0 and the same
        // message whichever call failed.
        SecKeychainStandIn::failCall(c.failing, -25308);
        const Raised error = raised(c.use);
        EXPECT_EQ(error.classId, Toplevel::kIOErrorClass);
        EXPECT_EQ(error.errorId, 0);
        EXPECT_EQ(error.message, kDatabaseAccessMessage);
        const std::vector<SecKeychainItem> items = SecKeychainStandIn::items();
        // One check serves all the cases: a failed add left no "new", a failed update kept the old
        // bytes, and a failed removal or reset kept the item.
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(dataOf(items[0]), "h");
    }
}

// ----- the script half's checks and errors

// The name is checked first, then the data, all before a native runs: an unsupported
// store would answer its own error.
TEST_F(EncryptedLocalStoreTest, NamesAndDataAreCheckedBeforeAnyNative) {
    // At this version the store is unsupported: a set would answer with an IOError, while a read
    // or removal would quietly do nothing. An ArgumentError can therefore come just from the
    // checks made before the native.
    player->apiVersion = 14;
    const char* nullName = "Error #2007: Parameter name must be non-null.";
    const char* emptyName = "Error #2085: Parameter name must be non-empty string.";
    struct Case {
        const char* what;
        std::function<void()> use;
        int errorId;
        const char* message;
    };
    const Atom bytes = bytesOf("b");
    const Case cases[] = {
        {"set, null name",
         [&] {
             call(storeClass(), "setItem", {kNullObjectAtom, bytes});
         },
         ErrorId::NullPointer, nullName},
        {"set, empty name and null data",
         [&] {
             // Both arguments are bad, and the error is the one for the name, which shows the
             // order of the checks.
             call(storeClass(), "setItem", {text(""), kNullObjectAtom});
         },
         ErrorId::EmptyStringParameter, emptyName},
        {"set, null data",
         [&] {
             call(storeClass(), "setItem", {text("a"), kNullObjectAtom});
         },
         ErrorId::NullPointer, "Error #2007: Parameter data must be non-null."},
        {"get, null name", [&] { call(storeClass(), "getItem", {kNullObjectAtom}); }, ErrorId::NullPointer,
         nullName},
        {"get, empty name", [&] { getItem(""); }, ErrorId::EmptyStringParameter, emptyName},
        {"remove, null name", [&] { call(storeClass(), "removeItem", {kNullObjectAtom}); },
         ErrorId::NullPointer, nullName},
        {"remove, empty name", [&] { call(storeClass(), "removeItem", {text("")}); },
         ErrorId::EmptyStringParameter, emptyName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Raised error = raised(c.use);
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
        EXPECT_EQ(error.errorId, c.errorId);
        EXPECT_EQ(error.message, c.message);
    }
    // None of the refused sets left an item behind.
    EXPECT_TRUE(SecKeychainStandIn::items().empty());
}

TEST_F(EncryptedLocalStoreTest, AnyNameThatIsNotEmptyPasses) {
    // Far longer than a usual name, to show that the store puts no short limit on it.
    const std::string longName(5000, 'n');
    // A lone space, a name that looks like a path and one outside ASCII are plain names to the
    // store: they are neither trimmed, resolved nor refused.
    for (const std::string& name :
         {std::string(" "), std::string("../../etc"), std::string("\xC3\xA9t\xC3\xA9"), longName}) {
        setItem(name.c_str(), bytesOf("v"));
        EXPECT_EQ(contentOf(getItem(name.c_str())), "v") << name.size();
    }
}

// Hands each number to the script half directly, so the mapping is tested without a store that has
// to fail in that way.
TEST_F(EncryptedLocalStoreTest, EveryStatusBecomesItsErrorWithIdZero) {
    struct Case {
        uint32_t status;
        int classId;
        const char* message;
    };
    // The numbers 1 to 9 have their own errors. 10, just past them, and the largest 32-bit value
    // stand for unknown statuses, which get the general error.
    const Case cases[] = {
        {1, Toplevel::kIOErrorClass, kDatabaseAccessMessage},
        {2, Toplevel::kIOErrorClass, "EncryptedLocalStore internal error"},
        {3, Toplevel::kMemoryErrorClass, "EncryptedLocalStore is out of memory"},
        {4, Toplevel::kIllegalOperationErrorClass, ""},
        {5, Toplevel::kErrorClass, "EncryptedLocalStore may not use publisher IDs passed in from Mornel"},
        {6, Toplevel::kIllegalOperationErrorClass, kDigestComputationMessage},
        {7, Toplevel::kIllegalOperationErrorClass,
         "The EncryptedLocalStore item belongs to an app with a different digest."},
        {8, Toplevel::kIOErrorClass, "EncryptedLocalStore is not supported on the current platform"},
        {9, Toplevel::kIOErrorClass, "EncryptedLocalStore version mismatch"},
        {10, Toplevel::kErrorClass, "general internal error"},
        {0xFFFFFFFF, Toplevel::kErrorClass, "general internal error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const Raised error = raised([&] { Statics::call_private_processErrorCode(store(), c.status); });
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.errorId, 0);
        EXPECT_EQ(error.message, c.message);
    }
    // Status 0 has to return quietly. It is called outside raised because no error is expected of
    // it.
    Statics::call_private_processErrorCode(store(), 0);
}

// The class initialiser stores the script's constants as integers, the numbers the natives answer.
TEST_F(EncryptedLocalStoreTest, TheStatusConstantsAreTheNativesNumbers) {
    using Status = EncryptedLocalStoreStatus;
    EncryptedLocalStoreClass* self = store();
    const std::pair<Atom, Status> constants[] = {
        {Statics::get_private_ENCRYPTEDLOCALSTORE_DATABASE_ACCESS_ERROR(self), Status::DatabaseAccessError},
        {Statics::get_private_ENCRYPTEDLOCALSTORE_INTERNAL_ERROR(self), Status::InternalError},
        {Statics::get_private_ENCRYPTEDLOCALSTORE_OUTOFMEMORY_ERROR(self), Status::OutOfMemoryError},
        {Statics::get_private_ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_SIGINVALID(self),
         Status::PublisherIdSignatureInvalid},
        {Statics::get_private_ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_PASSEDIN_PUBID(self),
         Status::PassedInPublisherIdError},
        {Statics::get_private_ENCRYPTEDLOCALSTORE_APPHASH_COMPUTATION_ERROR(self),
         Status::DigestComputationError},
        {Statics::get_private_ENCRYPTEDLOCALSTORE_APPHASH_CHECK_ERROR(self), Status::DigestCheckError},
        {Statics::get_private_ENCRYPTEDLOCALSTORE_NOT_SUPPORTED_ERROR(self), Status::NotSupportedError},
        {Statics::get_private_ENCRYPTEDLOCALSTORE_VERSION_MISMATCH(self), Status::VersionMismatch},
    };
    for (const auto& [value, status] : constants) {
        // Compares whole atoms, so a constant held as a floating-point number would not match even
        // if its value were equal.
        EXPECT_EQ(value, intToAtom(int32_t(status))) << uint32_t(status);
    }
}

// A status a store answers reaches the script as it is, whichever operation answered it.
TEST_F(EncryptedLocalStoreTest, AStoresStatusReachesTheScriptFromEveryOperation) {
    auto scripted = std::make_unique<ScriptedStore>();
    scripted->status = 9;
    // Ownership passes to the class, so the status has to be chosen before the move.
    store()->installBackEnd(std::move(scripted));
    for (const auto& use : std::vector<std::function<void()>>{
             [&] { setItem("a", bytesOf("b")); }, [&] { call(storeClass(), "removeItem", {text("a")}); },
             [&] { call(storeClass(), "reset"); }}) {
        const Raised error = raised(use);
        EXPECT_EQ(error.classId, Toplevel::kIOErrorClass);
        EXPECT_EQ(error.message, "EncryptedLocalStore version mismatch");
    }
    // The read loses the store's number: the same status 9 comes out as the database access error,
    // while the set, the removal and the reset above report the version mismatch.
    EXPECT_EQ(raised([&] { getItem("a"); }).message, kDatabaseAccessMessage) << "a read fails or succeeds";
}

TEST_F(EncryptedLocalStoreTest, AStoreThatCouldNotBeMadeIsOutOfMemory) {
    // A null back end stands for one whose creation failed. The class keeps it as it is: none of
    // the four calls below makes a new store in its place.
    store()->installBackEnd(nullptr);
    for (const auto& use : std::vector<std::function<void()>>{
             [&] { setItem("a", bytesOf("b")); }, [&] { getItem("a"); },
             [&] { call(storeClass(), "removeItem", {text("a")}); }, [&] { call(storeClass(), "reset"); }}) {
        const Raised error = raised(use);
        EXPECT_EQ(error.classId, Toplevel::kMemoryErrorClass);
        EXPECT_EQ(error.message, "EncryptedLocalStore is out of memory");
    }
}

TEST_F(EncryptedLocalStoreTest, ScriptsCannotMakeOne) {
    const Raised error = raised([&] { construct(storeClass()); });
    EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(error.errorId, ErrorId::CannotInstantiate);
    EXPECT_EQ(error.message, "Error #2012: EncryptedLocalStore class cannot be instantiated.");
}

// ----- support, privilege and identity

TEST_F(EncryptedLocalStoreTest, TheStoreIsSupportedAboveApiVersion14) {
    // 14 and 15 are the two sides of the limit. The property is read again on each turn, so it
    // follows the present version and is not remembered from the first read.
    for (const auto& [apiVersion, supported] : {std::pair{14, false}, {15, true}, {20, true}, {68, true}}) {
        player->apiVersion = apiVersion;
        EXPECT_EQ(get(storeClass(), "isSupported"), supported ? kTrueAtom : kFalseAtom) << apiVersion;
    }
}

// Unsupported, a set is refused and the other operations do nothing.
TEST_F(EncryptedLocalStoreTest, AnUnsupportedStoreRefusesSetsAndIgnoresTheRest) {
    // Stored while the store is still supported, so that there is an item the later calls could
    // read or delete.
    setItem("held", bytesOf("h"));
    player->apiVersion = 14;
    const Raised error = raised([&] { setItem("new", bytesOf("n")); });
    EXPECT_EQ(error.classId, Toplevel::kIOErrorClass);
    EXPECT_EQ(error.message, "EncryptedLocalStore is not supported on the current platform");
    // Null although the item is still in the keychain, as the last lines show.
    EXPECT_EQ(getItem("held"), kNullObjectAtom);
    call(storeClass(), "removeItem", {text("held")});
    call(storeClass(), "reset");
    // One item, still "held": the refused set added nothing, and the removal and the reset deleted
    // nothing.
    ASSERT_EQ(SecKeychainStandIn::items().size(), 1u);
    EXPECT_EQ(SecKeychainStandIn::items()[0].account, "held");
}

TEST_F(EncryptedLocalStoreTest, ContentWithoutTheAppStorePrivilegeIsRefused) {
    // A context in the remote sandbox, whose content the store turns away.
    coreplayer::SecurityContext* remote = player->securityContexts.getContextInSandbox(
        "http://example.com/remote.swf", 30, true, coreplayer::SecurityContext::kRemote);
    for (const auto& use : std::vector<std::function<void()>>{
             [&] { setItem("a", bytesOf("b")); }, [&] { getItem("a"); },
             [&] { call(storeClass(), "removeItem", {text("a")}); }, [&] { call(storeClass(), "reset"); }}) {
        // The error is caught outside asContentOf, so it has to pass out of the content's call to
        // be seen here.
        const Raised error = raised([&] {
            asContentOf(*this, player.get(), 30, remote, [&] {
                use();
                return 0;
            });
        });
        EXPECT_EQ(error.classId, kSecurityErrorClass);
        // The message is the bare name of the privilege, without an error number or a sentence
        // around it.
        EXPECT_EQ(error.message, "fileAppstore");
    }
    EXPECT_TRUE(SecKeychainStandIn::items().empty());
}

// The store's publisher id is refused only beside a publisher id the launcher passed in;
// a reset is never refused.
TEST_F(EncryptedLocalStoreTest, AStorePublisherIdIsRefusedBesideAPassedInOne) {
    // The three inputs from identity and the launcher's flag, with the outcome expected for a set,
    // a read and a removal.
    struct Case {
        const char* storePublisherId;
        const char* filePublisherId;
        bool passedIn;
        uint32_t flags;
        bool refused;
    };
    // The first row is the refused one. Each later row changes one thing in it, in turn the flags,
    // the store's id, the file's id and whether it was passed in, and each of these changes alone
    // lifts the refusal.
    for (const Case& c : {Case{"S1", "P1", true, 0, true},
                          {"S1", "P1", true, 1, false},
                          {"", "P1", true, 0, false},
                          {"S1", "", true, 0, false},
                          {"S1", "P1", false, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.storePublisherId << "/" << c.filePublisherId << " " << c.passedIn
                                        << " " << c.flags);
        identity.storePublisherId = c.storePublisherId;
        identity.filePublisherId = c.filePublisherId;
        identity.identityFlags = c.flags;
        // Set on every turn, false included, because the singleton keeps the value of the row
        // before.
        nativeApplication()->setPublisherIdPassedIn(c.passedIn);
        // attempt rather than raised, as the call may succeed or fail depending on the row. It
        // wants an atom back, hence the undefined returned after a set that went through.
        const Outcome set = attempt([&] {
            setItem("a", bytesOf("b"));
            return kUndefinedAtom;
        });
        EXPECT_EQ(set.threw, c.refused);
        if (c.refused) {
            EXPECT_EQ(set.error.classId, Toplevel::kErrorClass);
            EXPECT_EQ(set.error.message,
                      "EncryptedLocalStore may not use publisher IDs passed in from Mornel");
            EXPECT_EQ(attempt([&] { return getItem("a"); }).threw, true);
            EXPECT_EQ(attempt([&] { return call(storeClass(), "removeItem", {text("a")}); }).threw, true);
        }
        // Runs for refused and accepted rows alike, and also empties the store before the next
        // row.
        EXPECT_FALSE(attempt([&] { return call(storeClass(), "reset"); }).threw);
    }
}

// With no digest nothing is stored; with one the store is told it.
TEST_F(EncryptedLocalStoreTest, BindingToADigestNeedsOne) {
    // The digest is asked for before the store, so the failure leaves no item behind.
    const Raised error = raised([&] { setItem("bound", bytesOf("b"), true); });
    EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(error.message, kDigestComputationMessage);
    EXPECT_TRUE(SecKeychainStandIn::items().empty());

    identity.digest = "d1";
    setItem("bound", bytesOf("b"), true);
    EXPECT_EQ(contentOf(getItem("bound")), "b");
    // The keychain test above cannot tell whether the digest was passed on, so a store that
    // records it takes over. The raw pointer stays usable because the class now owns the store and
    // no other is installed after it.
    auto scripted = std::make_unique<ScriptedStore>();
    ScriptedStore* seen = scripted.get();
    store()->installBackEnd(std::move(scripted));
    setItem("bound", bytesOf("b"), true);
    EXPECT_EQ(seen->boundDigest, std::optional<std::string>("d1"));
    setItem("free", bytesOf("b"));
    // The value was "d1" a moment ago, so this shows that an unbound set really passes no digest.
    EXPECT_EQ(seen->boundDigest, std::nullopt);
}

// An item bound to a digest reads only where the application has that digest.
TEST_F(EncryptedLocalStoreTest, ABoundItemReadsOnlyUnderItsDigest) {
    // The store reports success with the bytes and their digest, so the refusals below come from
    // the comparison made after the store has answered.
    auto scripted = std::make_unique<ScriptedStore>();
    scripted->read.bytes = std::vector<uint8_t>{'o', 'k'};
    scripted->read.digest = "digest-A";
    store()->installBackEnd(std::move(scripted));
    struct Case {
        std::optional<std::string> current;
        const char* message;
    };
    // With no current digest the error is about computing it, not about a mismatch. "digest-AB"
    // begins with the item's "digest-A", so a comparison of the leading characters alone would
    // wrongly accept it. A null message marks the row that reads.
    for (const Case& c :
         {Case{std::nullopt, kDigestComputationMessage},
          {"digest-B", "The EncryptedLocalStore item belongs to an app with a different digest."},
          {"digest-AB", "The EncryptedLocalStore item belongs to an app with a different digest."},
          {"digest-A", nullptr}}) {
        SCOPED_TRACE(c.current.value_or("none"));
        identity.digest = c.current;
        const Outcome read = attempt([&] { return getItem("bound"); });
        if (!c.message) {
            ASSERT_FALSE(read.threw);
            EXPECT_EQ(contentOf(read.value), "ok");
            continue;
        }
        EXPECT_TRUE(read.threw);
        EXPECT_EQ(read.error.classId, Toplevel::kIllegalOperationErrorClass);
        EXPECT_EQ(read.error.message, c.message);
    }
}

// ----- the store directory

class EncryptedLocalStoreDirectoryTest : public EncryptedLocalStoreTest {
protected:
    // Points the base directories at a temporary tree. Only Application Support is created there,
    // so the Local Store path in the tests below has to be made by the store, missing parents
    // included.
    void SetUp() override {
        EncryptedLocalStoreTest::SetUp();
        // mkdtemp writes the unique name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/els-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root + "/Library/Application Support");
        storage::ApplicationFileRoots::install({root + "/bundle", root + "/Library/Local Store"});
        host::setHomeDirectoryForRun(root);
        identity.storePublisherId = "PUB";
    }
    // The home directory and the file roots are settings outside this fixture, so they are put
    // back before the tree they point into is deleted.
    void TearDown() override {
        host::setHomeDirectoryForRun("");
        storage::ApplicationFileRoots::install({});
        std::filesystem::remove_all(root);
        EncryptedLocalStoreTest::TearDown();
    }
    std::string root;
};

TEST_F(EncryptedLocalStoreDirectoryTest, BeforeApiVersion21TheDirectoryIsUnderApplicationStorage) {
    player->apiVersion = 20;
    // The path is empty until a first operation works it out; here a reset of an empty store is
    // enough.
    EXPECT_EQ(store()->storeDirectory(), "");
    call(storeClass(), "reset");
    const std::string made = root + "/Library/Local Store/ELS/com.example.golf.PUB";
    EXPECT_TRUE(std::filesystem::is_directory(made));
    // The directory is made, but the PrivateEncryptedData entry that storeDirectory names inside
    // it is not.
    EXPECT_TRUE(std::filesystem::is_empty(made));
    EXPECT_EQ(store()->storeDirectory(), made + "/PrivateEncryptedData");
}

TEST_F(EncryptedLocalStoreDirectoryTest, FromApiVersion21TheDirectoryIsUnderApplicationSupportAndKept) {
    player->apiVersion = 21;
    setItem("a", bytesOf("b"));
    // The parts change places between the layouts: here the application's directory holds ELS,
    // while under application storage ELS holds the application's directory.
    const std::string made = root + "/Library/Application Support/com.example.golf.PUB/ELS";
    EXPECT_TRUE(std::filesystem::is_directory(made));
    EXPECT_EQ(store()->storeDirectory(), made + "/PrivateEncryptedData");
    // Both inputs of the path change. Worked out again, it would be under Local
    // Store/ELS/com.example.golf, so the unchanged answer shows that the first result is kept.
    identity.storePublisherId = "";
    player->apiVersion = 20;
    getItem("a");
    EXPECT_EQ(store()->storeDirectory(), made + "/PrivateEncryptedData") << "computed once";
}

TEST_F(EncryptedLocalStoreDirectoryTest, WithoutAPublisherIdTheNameIsTheApplicationId) {
    identity.storePublisherId = "";
    player->apiVersion = 20;
    setItem("a", bytesOf("b"));
    // The name has no trailing dot: the separator is added together with the publisher id.
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Library/Local Store/ELS/com.example.golf"));
}

// Without the base directory nothing is made, and the items are kept all the same.
TEST_F(EncryptedLocalStoreDirectoryTest, WithoutABaseDirectoryNothingIsMade) {
    // Takes away the application storage that SetUp installed. The version has to be below 21 to
    // notice, since later ones use Application Support, which still exists.
    storage::ApplicationFileRoots::install({});
    player->apiVersion = 20;
    setItem("a", bytesOf("b"));
    EXPECT_EQ(store()->storeDirectory(), "");
    EXPECT_EQ(contentOf(getItem("a")), "b");
}

}  // namespace
}  // namespace Quenvar
