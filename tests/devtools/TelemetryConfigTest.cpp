// Telemetry settings: the bundle's files, their syntax, and the defaults behind them.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "devtools/telemetry/TelemetryConfig.h"

namespace {

using coreplayer::TelemetryConfig;

struct BundleFiles : coreplayer::TelemetryConfigFiles {
    std::map<std::string, std::string> files;
    bool readBundleFile(const char* name, std::string& text) override {
        auto found = files.find(name);
        if (found == files.end()) return false;
        text = found->second;
        return true;
    }
};

struct DefaultsReleased : ::testing::Test {
    ~DefaultsReleased() override { TelemetryConfig::releaseDefaults(); }
};

TEST(TelemetryConfigTest, AddressesAreHostAndAnOptionalPortInRange) {
    struct Case {
        const char* value;
        const char* host;
        uint32_t port;
    };
    // Rejected values leave the earlier "old:1" in place.
    const Case cases[] = {
        {"profiler.local", "profiler.local", 1},
        {"10.0.0.2:9000", "10.0.0.2", 9000},
        {"h:65535", "h", 65535},
        {"h:0", "old", 1},
        {"h:65536", "old", 1},
        {":9000", "old", 1},
        {"::1", "old", 1},
        {"h:1:2", "old", 1},
        {"", "old", 1},
        {"h:x", "old", 1},
        {"h:-5", "old", 1},
    };
    for (const Case& c : cases) {
        TelemetryConfig config;
        config.host = "old";
        config.port = 1;
        config.setKey("TelemetryAddress", c.value);
        EXPECT_EQ(config.host, c.host) << c.value;
        EXPECT_EQ(config.port, c.port) << c.value;
    }
    TelemetryConfig fresh;
    fresh.setKey("TelemetryAddress", "host");
    EXPECT_EQ(fresh.port, TelemetryConfig::kDefaultPort);
}

TEST(TelemetryConfigTest, FileLinesMatchKeysAsPrefixesIgnoringCase) {
    TelemetryConfig config;
    config.parseText(
        "\xEF\xBB\xBF# TelemetryAddress = commented:1\n"
        "   CPUCapture = yes\r\n"
        "displayobjectcapture=Yes\n"
        "SamplerEnabled = standby   \n"
        "telemetryaddress == host:1234\n"
        "GCAllocationTracesThreshold = 10\n"
        "TelemetryPassword = a b\t \n"
        "Unknown = 1");
    EXPECT_TRUE(config.cpuCapture);
    EXPECT_FALSE(config.displayObjectCapture) << "capitalised words are false";
    EXPECT_TRUE(config.samplerAllowed);
    EXPECT_EQ(config.host, "host");
    EXPECT_EQ(config.port, 1234u);
    EXPECT_EQ(config.gcAllocationTracesThreshold, 1024u) << "not a file key";
    EXPECT_EQ(config.password, "a b\t");
}

TEST(TelemetryConfigTest, BooleanWordsAreExact) {
    for (const char* word : {"1", "true", "yes", "on"})
        EXPECT_TRUE(coreplayer::parseConfigBool(word)) << word;
    for (const char* word : {"True", "YES", "2", "", "standby"})
        EXPECT_FALSE(coreplayer::parseConfigBool(word)) << word;
    EXPECT_TRUE(coreplayer::parseStandbyFlag("standby"));
}

TEST_F(DefaultsReleased, TheFirstBundleFileWinsOverTheDefaultsEvenWhenEmpty) {
    TelemetryConfig::defaults().setKey("TelemetryAddress", "fromdefaults:5");
    TelemetryConfig::defaults().setKey("GCAllocationTracesThreshold", "10");
    TelemetryConfig::defaults().setKey("cpucapture", "1");  // exact names only here

    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::string host;
    };
    const Case cases[] = {
        {"no file: the defaults", {}, "fromdefaults"},
        {"a comment-only file: no address", {{".telemetry.cfg", "# TelemetryAddress=x\n"}}, ""},
        {"the hidden file first",
         {{".telemetry.cfg", "TelemetryAddress=hidden"}, {"telemetry.cfg", "TelemetryAddress=plain"}},
         "hidden"},
        {"the plain file next", {{"telemetry.cfg", "TelemetryAddress=plain"}}, "plain"},
    };
    for (const Case& c : cases) {
        BundleFiles bundle;
        bundle.files = c.files;
        TelemetryConfig config;
        config.load(bundle);
        EXPECT_EQ(config.host, c.host) << c.what;
        EXPECT_EQ(config.hasAddress(), !c.host.empty()) << c.what;
        if (c.files.empty()) {
            EXPECT_EQ(config.port, 5u);
            EXPECT_EQ(config.gcAllocationTracesThreshold, 10u);
            EXPECT_FALSE(config.cpuCapture);
        }
    }
}

TEST_F(DefaultsReleased, TelemetryIsOffWithoutSettings) {
    BundleFiles bundle;
    TelemetryConfig config;
    config.load(bundle);
    EXPECT_FALSE(config.hasAddress());
}

}  // namespace
