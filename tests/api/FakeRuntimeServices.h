/*
 * Answers the player's questions to its runtime host from public fields that a test fills in, and
 * with constants for the rest. Permission checks are constant too and are granted for any context.
 * The fields are read at the moment of each call, so a test may change them between two
 * operations.
 */
#pragma once
// The runtime host's services as a test sets them up: the identity the encrypted local
// store asks for and the file URLs application URLs map to; every other question gets
// an empty answer.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "player/script/RuntimeServices.h"

namespace Quenvar {

// Holds no link to a player; the fields at the end are its whole state.
class FakeRuntimeServices final : public coreplayer::RuntimeServices {
public:
    // Both arguments are ignored, so a test that needs a refusal cannot get it from here.
    bool checkPermission(const std::string&, const coreplayer::SecurityContext*) override { return true; }
    std::optional<std::string> getApplicationId() override { return applicationId; }
    std::optional<std::string> getApplicationVersion() override { return std::nullopt; }
    std::optional<std::string> getApplicationDirectoryPath() override { return std::nullopt; }
    std::optional<std::string> getStorageHash() override { return std::nullopt; }
    std::string getRuntimeStorageDirectory() override { return {}; }
    // The URL must match a key exactly; one that was not entered gives no value rather than empty
    // text.
    std::optional<std::string> appUrlToFileUrl(const std::string& url) override {
        const auto found = fileUrls.find(url);
        return found == fileUrls.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::optional<std::string> resolveAppRelativeUrl(const std::string&,
                                                     const std::optional<std::string>&) override {
        return std::nullopt;
    }
    bool isPublisherIDDeprecated() override { return false; }
    // Left at its default, this is a present but empty string, unlike `getApplicationDigest`,
    // whose default is no value at all.
    std::optional<std::string> getPublisherId() override { return filePublisherId; }
    std::string getVerifiedPublisherIdentifier(int32_t) override { return {}; }
    std::string getVerifiedAndDeprecatedPublisherIdentifier(int32_t) override { return {}; }
    std::string getApplicationHash() override { return {}; }
    void setTrustNativeApplicationDomain(int32_t) override {}
    bool getTrustNativeApplicationDomain() override { return false; }
    uint32_t getIdentityFlags() override { return identityFlags; }
    std::string getStorePublisherId() override { return storePublisherId; }
    std::optional<std::string> getApplicationDigest() override { return digest; }

    std::string applicationId = "com.example.golf";
    std::string filePublisherId;
    std::string storePublisherId;
    uint32_t identityFlags = 0;
    std::optional<std::string> digest;
    // The file URL each application URL names.
    std::map<std::string, std::string> fileUrls;
};

}  // namespace Quenvar
