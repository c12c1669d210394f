#include <gtest/gtest.h>

#include "host/foundation/NSLog.h"
#include "host/foundation/NSNotificationCenter.h"
#include "host/foundation/NSProcessInfo.h"
#include "host/foundation/NSUserDefaults.h"

using host::NSProcessInfo;
using host::NSUserDefaults;
using host::PropertyListValue;

namespace {

TEST(NSUserDefaults, TheStandardDefaultsAreTheDictionaryATestInstalls) {
    host::PropertyListDictionary values;
    values.set("name", "Putter");
    values.set("sound", true);
    values.set("level", int64_t{3});
    NSUserDefaults::setStandardUserDefaults(std::make_shared<NSUserDefaults>(values));
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->stringForKey("name"), "Putter");
    // Typed reads do not convert: "level" holds an integer, so asking for its string gives the
    // same answer as a missing key.
    EXPECT_EQ(defaults->stringForKey("level"), std::nullopt);
    EXPECT_TRUE(defaults->boolForKey("sound"));
    EXPECT_EQ(defaults->integerForKey("level"), 3);
    EXPECT_EQ(defaults->objectForKey("absent"), std::nullopt);
    defaults->setObject_forKey("Driver", "name");
    // The write went through one handle and is read through a newly fetched one, which shows that
    // both reach the same installed object.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("name"), "Driver");
    // Installing null drops this test's values, yet the accessor must still return an object that
    // can be asked for keys.
    NSUserDefaults::setStandardUserDefaults(nullptr);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("name"), std::nullopt);
}

TEST(NSProcessInfo, StartsAsTheRunningProcessAndPlaysAnyOther) {
    NSProcessInfo info;
    ASSERT_FALSE(info.arguments().empty());
    // The expected name is that of the test executable, so renaming the binary means changing this
    // line.
    EXPECT_EQ(info.processName(), "host_tests");
    EXPECT_EQ(info.environment().count("PATH"), getenv("PATH") ? 1u : 0u);

    // Setters replace the whole value: the environment afterwards holds HOME alone, with nothing
    // of the real one merged in.
    info.setArguments({"/app/Putter", "--open", "a.swf"});
    info.setEnvironment({{"HOME", "/home/test"}});
    info.setProcessName("Putter");
    info.setOperatingSystemVersion({12, 4, 1});
    EXPECT_EQ(info.arguments(), (std::vector<std::string>{"/app/Putter", "--open", "a.swf"}));
    EXPECT_EQ(info.environment(), (std::map<std::string, std::string>{{"HOME", "/home/test"}}));
    EXPECT_EQ(info.processName(), "Putter");
    EXPECT_EQ(info.operatingSystemVersion().majorVersion, 12);
    EXPECT_EQ(info.operatingSystemVersion().minorVersion, 4);
    EXPECT_EQ(info.operatingSystemVersion().patchVersion, 1);
}

TEST(NSLog, MessagesAreCapturedInOrderAndTakenOnce) {
    // Messages logged by earlier tests would otherwise come first in the list compared below.
    host::takeCapturedLog();
    host::NSLog("Application received a memory warning from the system.");
    host::NSLog("%s %d", "frame", 12);
    EXPECT_EQ(
        host::takeCapturedLog(),
        (std::vector<std::string>{"Application received a memory warning from the system.", "frame 12"}));
    EXPECT_TRUE(host::takeCapturedLog().empty());
}

TEST(NSNotificationCenter, APostTellsTheObserversOfItsNameAndObjectInOrder) {
    auto& center = host::NSNotificationCenter::defaultCenter();
    // Only the addresses matter; they stand for two different senders.
    const char first = 0, second = 0;
    std::vector<std::string> told;
    std::vector<host::NSNotificationCenter::ObserverToken> tokens = {
        center.addObserverForName_object_usingBlock("Rotate", &first,
                                                    [&](auto&) { told.push_back("first only"); }),
        center.addObserverForName_object_usingBlock("Rotate", nullptr,
                                                    [&](auto&) { told.push_back("any object"); }),
        center.addObserverForName_object_usingBlock("Other", nullptr,
                                                    [&](auto&) { told.push_back("other name"); }),
    };
    // The token is declared before the block because the block captures it by reference and reads
    // it when it runs, after the assignment below.
    host::NSNotificationCenter::ObserverToken removing = 0;
    removing = center.addObserverForName_object_usingBlock("Rotate", nullptr, [&](auto& notification) {
        told.push_back("removes itself");
        EXPECT_EQ(notification.object, &first);
        center.removeObserver(removing);
    });
    center.postNotificationName_object("Rotate", &first);
    center.postNotificationName_object("Rotate", &second);
    // The first post reaches three observers in the order they were added. The second has another
    // sender and comes after the self-removal, so only "any object" hears it.
    EXPECT_EQ(told, (std::vector<std::string>{"first only", "any object", "removes itself", "any object"}));
    // The center outlives this test and the blocks refer to its locals, so they must not stay
    // registered.
    for (auto token : tokens) center.removeObserver(token);
}

}  // namespace
