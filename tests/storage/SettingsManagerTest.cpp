// The player's settings: each key answers its default until written, a written value
// survives later reads, and the debugger defaults exist only with the debugger flag.

#include <gtest/gtest.h>

#include "storage/settings/SettingsManager.h"

namespace storage {
namespace {

// Nothing is written here, so each expectation pins a built-in default, and changing one in the
// manager breaks this test on purpose.
TEST(SettingsManagerTest, AFreshPlayerReadsEveryDefault) {
    SettingsManager settings;
    EXPECT_EQ(settings.getIntSetting("gain"), 50);
    EXPECT_FALSE(settings.getBoolSetting("echosuppression"));
    EXPECT_EQ(settings.getStringSetting("defaultmicrophone"), "");
    EXPECT_EQ(settings.getStringSetting("defaultcamera"), "");
    EXPECT_EQ(settings.getIntSetting("defaultklimit"), 100);
    EXPECT_EQ(settings.getIntSetting("secureCrossDomainCacheSize"), -1);
    EXPECT_TRUE(settings.getBoolSetting("allowThirdPartyLSOAccess"));
    EXPECT_TRUE(settings.getBoolSetting("trustedPaths"));
    EXPECT_FALSE(settings.getBoolSetting("disableOpenGLES2"));
    EXPECT_EQ(settings.getIntSetting("debuggerPort"), 0);
    // Reads as the text "undefined" and not as an empty string, so a caller can tell the two
    // apart.
    EXPECT_EQ(settings.getStringSetting("localSecPath"), "undefined");
    EXPECT_EQ(SettingsManager::storageLimitFor("example.com"), SettingsManager::kUnlimitedStorage);
}

TEST(SettingsManagerTest, AWrittenValueSurvivesLaterReads) {
    SettingsManager settings;
    settings.setIntSetting("gain", 75);
    EXPECT_EQ(settings.getIntSetting("gain"), 75);
    // The second read shows that reading neither uses up the written value nor puts the default
    // back.
    EXPECT_EQ(settings.getIntSetting("gain"), 75);
    // One stored value answers every type: the number 75 reads as "75", the text "1" below as
    // true, and a written true as "true".
    EXPECT_EQ(settings.getStringSetting("gain"), "75");
    settings.setIntSetting("debuggerPort", 7935);
    EXPECT_EQ(settings.getIntSetting("debuggerPort"), 7935);
    settings.setSetting("defaultcamera", std::string("1"));
    EXPECT_TRUE(settings.getBoolSetting("defaultcamera"));
    settings.setBoolSetting("echosuppression", true);
    EXPECT_EQ(settings.getStringSetting("echosuppression"), "true");
    // Values belong to one manager, so 75 in the first does not reach a second.
    EXPECT_EQ(SettingsManager().getIntSetting("gain"), 50) << "a new player starts from the defaults";
}

// Without the flag the booleans read false and the machine name "undefined". The flag controls
// only the defaults: a value written to the plain manager is still kept and read back.
TEST(SettingsManagerTest, TheDebuggerDefaultsNeedTheDebuggerFlag) {
    SettingsManager plain, debugging(true);
    EXPECT_FALSE(plain.getBoolSetting("debuggerDontShow"));
    EXPECT_FALSE(plain.getBoolSetting("debuggerLocalhost"));
    EXPECT_EQ(plain.getStringSetting("debuggerMachine"), "undefined");
    EXPECT_TRUE(debugging.getBoolSetting("debuggerDontShow"));
    EXPECT_TRUE(debugging.getBoolSetting("debuggerLocalhost"));
    EXPECT_EQ(debugging.getStringSetting("debuggerMachine"), "");
    plain.setBoolSetting("debuggerDontShow", true);
    EXPECT_TRUE(plain.getBoolSetting("debuggerDontShow"));
}

}  // namespace
}  // namespace storage
