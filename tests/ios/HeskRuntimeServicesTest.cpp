/*
 * Exercises the host services of an application against a real folder tree, with the application
 * object replaced by a small fake. Each test starts from a bundle directory and a storage folder
 * that SetUp installs as the process-wide application roots, so URL and directory queries read
 * those roots while identity and permission queries read the fake. A test changes the fake or
 * reinstalls the roots and then asks the same services object again, so the answers must follow
 * the current state. TearDown installs empty roots, which keeps one test's folders out of the
 * next.
 */
#include "ios/shell/runtime/HeskRuntimeServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "avm1/actions/ActionList.h"
#include "host/foundation/NSSearchPath.h"
#include "ios/shell/runtime/PlatformPaths.h"
#include "storage/file/ApplicationFileRoots.h"
#include "storage/file/ApplicationUrl.h"
#include "tools/bundle/ApplicationContainer.h"

namespace {

using coreplayer::SecurityContext;
using ios::HeskRuntimeServices;

// The application object of a container whose bundle holds content/main.swf and whose
// storage folder holds saves/slot.dat; the test installs the two as the roots.
class FakeHost final : public HeskRuntimeServices::Host {
public:
    std::optional<std::string> applicationId() override { return id; }
    std::optional<std::string> publisherId() override { return publisher; }
    std::optional<std::string> applicationVersion() override { return "1.0"; }
    // Null until a test points applicationContext at a context of its own; the pointer is
    // borrowed, so that context must live through the calls that read it.
    const SecurityContext* applicationObjectContext() override { return applicationContext; }
    Quenvar::ClassClosure* runtimeClass() override { return nullptr; }

    std::optional<std::string> id = "com.example.game", publisher = "";
    const SecurityContext* applicationContext = nullptr;
};

// Members are initialised in declaration order, and services is built from host, so host has to
// stay declared before it.
class HeskRuntimeServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundlewriter::ContainerDescription description;
        description.bundleFiles = {{"content/main.swf", {'F', 'W', 'S', 10}}};
        description.containerFiles = {
            {"Library/Application Support/com.example.game/Local Store/saves/slot.dat", {1}}};
        m_container.emplace(bundlewriter::ApplicationContainer::create(description));
        // Both paths are canonical because expectations compare text: a temporary folder reached
        // through a link would otherwise have two spellings for one place.
        directory = std::filesystem::canonical(m_container->bundle()).string();
        storageFolder = std::filesystem::canonical(m_container->root()).string() +
                        "/Library/Application Support/com.example.game/Local Store";
        storage::ApplicationFileRoots::install({directory, storageFolder});
    }
    void TearDown() override { storage::ApplicationFileRoots::install({}); }

    const bundlewriter::ApplicationContainer& container() const { return *m_container; }

    FakeHost host;
    HeskRuntimeServices services{host};
    std::string directory, storageFolder;

private:
    std::optional<bundlewriter::ApplicationContainer> m_container;
};

SecurityContext contextOf(int32_t sandbox, int32_t domain = 0) {
    SecurityContext context;
    context.sandboxType = sandbox;
    context.domain = domain;
    return context;
}

// Each row is one question, asked by a caller of the given sandbox. Names match exactly, so
// "window" is granted to the application sandbox and "Window" is not, while the runtime sandbox
// gets even the unknown name "anything".
TEST_F(HeskRuntimeServicesTest, PermissionsFollowTheCallersSandbox) {
    struct Case {
        int32_t sandbox;
        const char* name;
        bool trusted;
        bool allowed;
    };
    // The first row names Case because bare braces give the compiler no element type; the later
    // rows convert to the type it fixes.
    for (auto [sandbox, name, trusted, allowed] : {
             Case{SecurityContext::kApplication, "window", false, true},
             {SecurityContext::kApplication, "fileTemp", false, true},
             {SecurityContext::kApplication, "clipboard", false, false},
             {SecurityContext::kApplication, "Window", false, false},
             {SecurityContext::kRuntime, "clipboard", false, true},
             {SecurityContext::kRuntime, "anything", false, true},
             {SecurityContext::kRemote, "window", false, false},
             {SecurityContext::kLocalTrusted, "file", false, false},
             {SecurityContext::kRemote, "clipboard", true, false},
         }) {
        // Set for every row, as the services object is shared by the whole loop. In the last row
        // trust is on, yet the remote caller is refused: it brings a context while the application
        // object has none.
        services.setTrustNativeApplicationDomain(trusted);
        SecurityContext caller = contextOf(sandbox);
        EXPECT_EQ(services.checkPermission(name, &caller), allowed)
            << sandbox << " " << name << " " << trusted;
    }
}

// With the native application domain trusted, a caller outside the two trusted sandboxes
// may use a permission only from the application object's own domain, or with no
// domain when that object has none either.
TEST_F(HeskRuntimeServicesTest, TrustedApplicationDomainAllowsOnlyItsOwnDomain) {
    services.setTrustNativeApplicationDomain(1);
    EXPECT_TRUE(services.getTrustNativeApplicationDomain());
    SecurityContext applicationContext = contextOf(SecurityContext::kRemote, 3);
    SecurityContext sameDomain = contextOf(SecurityContext::kRemote, 3);
    SecurityContext otherDomain = contextOf(SecurityContext::kRemote, 4);
    // The application object has no context yet, so a caller with one is refused and the null
    // caller below is accepted. Once the context is set, the two answers swap.
    EXPECT_FALSE(services.checkPermission("clipboard", &sameDomain));
    EXPECT_TRUE(services.checkPermission("clipboard", nullptr));
    host.applicationContext = &applicationContext;
    EXPECT_TRUE(services.checkPermission("clipboard", &sameDomain));
    EXPECT_FALSE(services.checkPermission("clipboard", &otherDomain));
    EXPECT_FALSE(services.checkPermission("clipboard", nullptr));
    // The same caller in the same domain 3 was accepted a moment ago, so the refusal below comes
    // from the flag alone.
    services.setTrustNativeApplicationDomain(0);
    EXPECT_FALSE(services.checkPermission("clipboard", &sameDomain));
}

// The last segment of the base is dropped before joining: on app:/content/main.swf, "../top.png"
// starts in /content/, goes up once and gives app:/top.png. A second "../" would climb above the
// root and gives no value, also when the dots are written as %2E. A URL that already has a scheme,
// or a base that is absent or not an application URL, gives no value either.
TEST_F(HeskRuntimeServicesTest, RelativeUrlsResolveAgainstApplicationBases) {
    struct Case {
        const char* url;
        std::optional<std::string> base;
        std::optional<std::string> resolved;
    };
    for (const auto& [url, base, resolved] : {
             Case{"img/a.png?x=1", "app:/content/main.swf", "app:/content/img/a.png?x=1"},
             {"/top.png", "app:/content/main.swf", "app:/top.png"},
             {"a.png", "APP:/content/main.swf", "app:/content/a.png"},
             {"./a.png", "app:/content/main.swf", "app:/content/a.png"},
             {"../top.png", "app:/content/main.swf", "app:/top.png"},
             {"b.dat", "app-storage:/saves/slot.dat", "app-storage:/saves/b.dat"},
             {"", "app:/content/main.swf", "app:/content/"},
             {"a.png", "http://host.example/main.swf", std::nullopt},
             {"http://host.example/a.png", "app:/content/main.swf", std::nullopt},
             {"app:/other.png", "app:/content/main.swf", std::nullopt},
             {"a.png", std::nullopt, std::nullopt},
             {"../../outside.png", "app:/content/main.swf", std::nullopt},
             {"%2E%2E/%2E%2E/outside.png", "app:/content/main.swf", std::nullopt},
             {"%C0%AE%C0%AE/x.png", "app:/content/main.swf", std::nullopt},
         })
        EXPECT_EQ(services.resolveAppRelativeUrl(url, base), resolved)
            << url << " on " << base.value_or("null");
}

// The spaces in "Application Support" and "Local Store" must come out as %20, since the result is
// a URL and not a path. A file: URL as input, or an app: path that climbs above its root, gives no
// value.
TEST_F(HeskRuntimeServicesTest, StorageUrlMapsToTheFileUrlOfItsFile) {
    EXPECT_EQ(services.appUrlToFileUrl("app-storage:/saves/slot.dat"),
              "file://" + std::filesystem::canonical(container().root()).string() +
                  "/Library/Application%20Support/com.example.game/Local%20Store/saves/slot.dat");
    EXPECT_EQ(services.appUrlToFileUrl("app:/content/main.swf"),
              storage::ApplicationUrl::fileUrlOf(directory + "/content/main.swf"));
    EXPECT_EQ(services.appUrlToFileUrl("file:///etc/passwd"), std::nullopt);
    EXPECT_EQ(services.appUrlToFileUrl("app:/../../etc/passwd"), std::nullopt);
}

TEST_F(HeskRuntimeServicesTest, ApplicationDirectoryIsAbsentUntilTheStartSetsIt) {
    EXPECT_EQ(services.getApplicationDirectoryPath(), directory);
    // Reinstalls the storage folder without an application directory. The query and the app:
    // mapping must then both report absence, although the services object was built while the
    // directory was set.
    storage::ApplicationFileRoots::install({"", storageFolder});
    EXPECT_EQ(services.getApplicationDirectoryPath(), std::nullopt);
    EXPECT_EQ(services.appUrlToFileUrl("app:/content/main.swf"), std::nullopt);
}

TEST_F(HeskRuntimeServicesTest, IdentityComesFromTheApplicationObjectAndHasNoStorageHash) {
    EXPECT_EQ(services.getApplicationId(), "com.example.game");
    EXPECT_EQ(services.getPublisherId(), "");
    EXPECT_EQ(services.getApplicationVersion(), "1.0");
    EXPECT_EQ(services.getStorageHash(), std::nullopt);
    // Makes the publisher absent rather than merely empty, so the hash is asked for in both
    // states.
    host.publisher.reset();
    EXPECT_EQ(services.getStorageHash(), std::nullopt);
}

// The fake returns a null runtimeClass, so these queries have no class to ask and must fall back
// to false or an empty string without dereferencing it.
TEST_F(HeskRuntimeServicesTest, QueriesWithoutARuntimeClassAnswerFalseAndEmpty) {
    EXPECT_FALSE(services.isPublisherIDDeprecated());
    EXPECT_EQ(services.getVerifiedPublisherIdentifier(1), "");
    EXPECT_EQ(services.getVerifiedAndDeprecatedPublisherIdentifier(2), "");
    EXPECT_EQ(services.getApplicationHash(), "");
}

TEST_F(HeskRuntimeServicesTest, RuntimeStorageDirectoryIsUnderApplicationSupportWithLinksFollowed) {
    host::setHomeDirectoryForRun(container().root());
    std::string support = ios::applicationSupportDirectory();
    // The target folder has to exist before the query, because the expected value below uses
    // canonical, which throws for a missing path. The link is then made inside the support folder,
    // so that must be created before it too.
    std::filesystem::create_directories(container().root() + "/real/Hesk");
    std::filesystem::create_directories(support);
    std::filesystem::create_directory_symlink(container().root() + "/real", support + "/Quarn");
    // The path goes through the Quarn link, so the answer is the folder under real/ and not the
    // spelling under Application Support.
    EXPECT_EQ(services.getRuntimeStorageDirectory(),
              std::filesystem::canonical(container().root() + "/real/Hesk").string());
    host::setHomeDirectoryForRun("");
}

}  // namespace
