#pragma once
// The runtime questions the VM core and the script natives ask the application host:
// permissions, `app:` and `app-storage:` URLs, the application's identity and storage
// places, and the publisher and hash queries. The host implements it; the core keeps
// it for its whole life (`PlayerAvmCore::hostServices`, null without a host). Every
// operation runs on the main thread with the core's toplevel set up. Texts are UTF-8;
// an absent answer is nullopt, which the natives hand to scripts as null.

#include <cstdint>
#include <optional>
#include <string>

namespace coreplayer {

struct SecurityContext;

class RuntimeServices {
public:
    virtual ~RuntimeServices() = default;

    // Whether code running under `caller` (null for code without a context) may use the
    // named runtime permission. On a refusal the caller raises a SecurityError in its
    // own toplevel with the name as its message.
    virtual bool checkPermission(const std::string& name, const SecurityContext* caller) = 0;
    virtual std::optional<std::string> getApplicationId() = 0;
    virtual std::optional<std::string> getApplicationVersion() = 0;
    virtual std::optional<std::string> getApplicationDirectoryPath() = 0;
    virtual std::optional<std::string> getStorageHash() = 0;
    virtual std::string getRuntimeStorageDirectory() = 0;
    // The `file:` URL an application URL names; nullopt for any other URL or a refused one.
    virtual std::optional<std::string> appUrlToFileUrl(const std::string& url) = 0;
    // `url` resolved against an application URL `base`; nullopt when it cannot be.
    virtual std::optional<std::string> resolveAppRelativeUrl(const std::string& url,
                                                             const std::optional<std::string>& base) = 0;
    virtual bool isPublisherIDDeprecated() = 0;
    virtual std::optional<std::string> getPublisherId() = 0;
    virtual std::string getVerifiedPublisherIdentifier(int32_t kind) = 0;
    virtual std::string getVerifiedAndDeprecatedPublisherIdentifier(int32_t kind) = 0;
    virtual std::string getApplicationHash() = 0;
    virtual void setTrustNativeApplicationDomain(int32_t trust) = 0;
    virtual bool getTrustNativeApplicationDomain() = 0;

    // ----- what the encrypted local store asks; a host without answers has none
    // Set in the identity flags: the store uses its publisher id without checking it.
    static constexpr uint32_t kSkipStorePublisherCheck = 1;
    virtual uint32_t getIdentityFlags() { return 0; }
    // The publisher id the store keeps its items under; may be empty.
    virtual std::string getStorePublisherId() { return {}; }
    // The application's digest; nullopt when it cannot be computed.
    virtual std::optional<std::string> getApplicationDigest() { return std::nullopt; }
};

}  // namespace coreplayer
