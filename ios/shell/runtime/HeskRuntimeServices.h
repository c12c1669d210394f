#pragma once
// The application host's answers to the runtime questions of the VM core
// (player/script/RuntimeServices.h). The runtime host makes one during its start, hands it to
// the core and keeps it as long as the core.
//
// Permissions follow the caller's sandbox: the runtime sandbox may use every permission;
// the application sandbox exactly `kApplicationPermissions`; any other caller only
// while the native application domain is trusted, and then only when its domain is the
// application object's (or both have none).
//
// `app:` and `app-storage:` URLs name files inside the roots the shell installed
// (storage/file/ApplicationFileRoots.h) by the rules every caller keeps
// (storage/file/ApplicationUrl.h); a URL those rules refuse answers nullopt like any
// other that does not resolve.
//
// What the answers need of the runtime host and the application object it reads
// through `Host`, at each call: the identifiers are set after the services are made.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "player/script/RuntimeServices.h"
#include "storage/file/ApplicationUrl.h"
#include "vm/core/Atom.h"

namespace Quenvar {
class ClassClosure;
}

namespace ios {

class HeskRuntimeServices final : public coreplayer::RuntimeServices {
public:
    class Host {
    public:
        virtual ~Host() = default;
        // The application object's identity, as the application start stored it.
        virtual std::optional<std::string> applicationId() = 0;
        virtual std::optional<std::string> publisherId() = 0;
        virtual std::optional<std::string> applicationVersion() = 0;
        // The application object's security context; null when it has none.
        virtual const coreplayer::SecurityContext* applicationObjectContext() = 0;
        // The class whose static methods answer the publisher and hash queries; null
        // while the runtime host has none.
        virtual Quenvar::ClassClosure* runtimeClass() = 0;
    };

    static constexpr std::array<std::string_view, 10> kApplicationPermissions = {
        "file",     "fileRead", "fileWrite", "fileAppstore", "filePathAccess",
        "fileTemp", "httpAll",  "html",      "window",       "screen"};
    // The runtime's storage directory is the user's Application Support directory with
    // these two components appended.
    static constexpr const char* kRuntimeStorageVendor = "Quarn";
    static constexpr const char* kRuntimeStorageProduct = "Hesk";
    static constexpr int kMaxCanonicalPasses = 29;

    explicit HeskRuntimeServices(Host& host) : m_host(host) {}

    bool checkPermission(const std::string& name, const coreplayer::SecurityContext* caller) override;
    std::optional<std::string> getApplicationId() override { return m_host.applicationId(); }
    std::optional<std::string> getApplicationVersion() override { return m_host.applicationVersion(); }
    std::optional<std::string> getApplicationDirectoryPath() override;
    std::optional<std::string> getStorageHash() override;
    std::string getRuntimeStorageDirectory() override;
    std::optional<std::string> appUrlToFileUrl(const std::string& url) override;
    std::optional<std::string> resolveAppRelativeUrl(const std::string& url,
                                                     const std::optional<std::string>& base) override;
    bool isPublisherIDDeprecated() override;
    std::optional<std::string> getPublisherId() override { return m_host.publisherId(); }
    std::string getVerifiedPublisherIdentifier(int32_t kind) override;
    std::string getVerifiedAndDeprecatedPublisherIdentifier(int32_t kind) override;
    std::string getApplicationHash() override;
    void setTrustNativeApplicationDomain(int32_t trust) override {
        m_trustNativeApplicationDomain = trust != 0;
    }
    bool getTrustNativeApplicationDomain() override { return m_trustNativeApplicationDomain; }

private:
    // The lexical path's real location under the installed roots.
    static storage::ApplicationUrlPath realPathOf(const std::string& url);
    bool mayUseThroughTrustedDomain(const coreplayer::SecurityContext* caller);
    // Calls the runtime class's static method `name` with the optional integer argument;
    // nullopt when there is no such method or the call throws.
    std::optional<Quenvar::Atom> callRuntimeQuery(const char* name, std::optional<int32_t> argument);
    std::string stringQuery(const char* name, std::optional<int32_t> argument);

    Host& m_host;
    bool m_trustNativeApplicationDomain = false;
};

}  // namespace ios
