/*
 * Checks the rules for application and publisher ids and the answers of the storage hash calls.
 * Two tests run tables of ids through the validators; the third passes ids to the hash calls and
 * expects the status for a bad id or the one for an unavailable hash. The tests share one constant
 * and no other state.
 */
#include "ios/shell/runtime/ApplicationIdentity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kFortyHexDigits = "0123456789abcdefABCDEF0123456789abcdef01";

TEST(ApplicationIdentity, ApplicationIdsAreUpTo212LettersDigitsDotsAndDashes) {
    struct Case {
        std::string id;
        bool valid;
    };
    // The rows of 212 and 213 letters stand on either side of the length limit; the last row fails
    // because its final two bytes lie outside ASCII.
    for (const auto& [id, valid] : {
             Case{std::string(212, 'a'), true},
             {std::string(213, 'a'), false},
             {"com.example.Game-2", true},
             {"", false},
             {"com.example game", false},
             {"com_example", false},
             {"caf\xC3\xA9", false},
         })
        EXPECT_EQ(ios::isValidApplicationId(id.c_str()), valid) << id.size() << " bytes: " << id;
    EXPECT_FALSE(ios::isValidApplicationId(nullptr));
}

TEST(ApplicationIdentity, PublisherIdsAreEmptyOrFortyHexDigitsAndDotOne) {
    struct Case {
        std::string id;
        bool valid;
    };
    // Adding g to 39 digits keeps the length at 40, so that row fails on the character alone; the
    // next two fail on counts of 39 and 41.
    for (const auto& [id, valid] : {
             Case{kFortyHexDigits + ".1", true},
             {kFortyHexDigits + ".2", false},
             {kFortyHexDigits.substr(0, 39) + "g.1", false},
             {kFortyHexDigits.substr(0, 39) + ".1", false},
             {kFortyHexDigits + "0.1", false},
             {"", true},
         })
        EXPECT_EQ(ios::isValidPublisherId(id.c_str()), valid) << id;
    // A null publisher id passes like the empty one, while a null application id fails.
    EXPECT_TRUE(ios::isValidPublisherId(nullptr));
}

TEST(ApplicationIdentity, StorageHashIsUnavailableOnThisPlatform) {
    uint8_t buffer[32];
    std::string publisher = kFortyHexDigits + ".1";
    struct Case {
        const char* applicationId;
        const char* publisherId;
        int32_t size, compute;
    };
    // A malformed id gets its own status, so the ids are judged before the platform's answer is
    // given.
    for (auto [applicationId, publisherId, size, compute] : {
             Case{"com.example", "", ios::kStorageHashUnavailable, ios::kStorageHashUnavailable},
             {"com.example", publisher.c_str(), ios::kStorageHashUnavailable, ios::kStorageHashUnavailable},
             {"bad id", "", ios::kInvalidApplicationId, ios::kInvalidApplicationId},
             {"com.example", "abc", ios::kInvalidPublisherId, ios::kInvalidPublisherId},
         }) {
        EXPECT_EQ(ios::storageHashSize(applicationId, publisherId), size)
            << applicationId << "/" << publisherId;
        EXPECT_EQ(ios::computeStorageHash(applicationId, publisherId, buffer, sizeof buffer), compute);
    }
    EXPECT_EQ(ios::computeStorageHash("com.example", "", buffer, 0), ios::kStorageHashBufferEmpty);
    EXPECT_EQ(ios::storageHashText("com.example", ""), std::nullopt);
    EXPECT_EQ(ios::storageHashText(nullptr, ""), std::nullopt);
    EXPECT_EQ(ios::storageHashString(nullptr, "com.example", ""), nullptr);
}

}  // namespace
