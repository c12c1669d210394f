/*
 * Maps application URLs to native paths and checks the results against real folders and links on
 * disk. The fixture builds a container before each of its tests and hands the bundle and storage
 * folders to the resolver as roots. One lookup works from the URL text and keeps link names as
 * written, while the other also follows links and refuses a target outside the root. Refusals are
 * compared by their exact reason, so the cases also pin down which check answers first. The last
 * test needs no folders and looks at the URL text alone.
 */
#include "storage/file/ApplicationUrl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "tools/bundle/ApplicationContainer.h"

namespace {

using storage::ApplicationFileRoots;
using storage::ApplicationUrl;
using storage::ApplicationUrlRefusal;

// A container whose bundle holds content/main.swf, a link to a folder inside the
// bundle, a link to the container's Documents folder (outside the bundle), a link that
// leads nowhere inside the bundle and one that leads nowhere outside it, and whose
// storage folder holds saves/slot.dat.
class ApplicationUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundlewriter::ContainerDescription description;
        description.bundleFiles = {{"content/main.swf", {'F', 'W', 'S', 10}}};
        description.containerFiles = {{"Library/Application Support/app/Local Store/saves/slot.dat", {1}},
                                      {"Documents/secret.txt", {2}}};
        // The container has to exist before the next lines, because canonical throws for a path
        // that is not there.
        m_container.emplace(bundlewriter::ApplicationContainer::create(description));
        // Expected paths are built from this string and compared with resolved ones, so links in
        // the container's own location must already be resolved here.
        bundle = std::filesystem::canonical(m_container->bundle()).string();
        // The suffix must match the folder of slot.dat above; otherwise the storage cases would
        // run against a root that does not exist.
        storageFolder = std::filesystem::canonical(m_container->root()).string() +
                        "/Library/Application Support/app/Local Store";
        std::filesystem::create_directory_symlink(bundle + "/content", bundle + "/inside");
        // The target exists, so a refusal of this link comes from where it leads and not from a
        // missing file.
        std::filesystem::create_directory_symlink(m_container->documents(), bundle + "/outside");
        // Creating a link does not require its target. A link to a missing name is refused even
        // when that name lies in the bundle, while a plain missing name such as
        // content/not-yet.swf resolves.
        std::filesystem::create_symlink(bundle + "/missing", bundle + "/dangling");
        std::filesystem::create_symlink(m_container->documents() + "/new.txt", bundle + "/dangling-out");
    }

    // The order matters: the bundle serves app: and the storage folder serves app-storage:.
    ApplicationFileRoots::Folders roots() const { return {bundle, storageFolder}; }

    std::string bundle, storageFolder;

private:
    std::optional<bundlewriter::ApplicationContainer> m_container;
};

TEST_F(ApplicationUrlTest, UrlsResolveInsideTheirRoots) {
    struct Case {
        const char* url;
        // Link names stay as written here: app:/inside/main.swf keeps "inside", while the real
        // path has "content" in its place.
        std::string lexical;
        std::string real;
    };
    // Naming Case in the first entry is enough for the list's type to be deduced. In
    // app:/a/%2E%2E/content the escapes become "..", which cancels "a" although no such folder
    // exists, leaving content under the bundle.
    for (const auto& [url, lexical, real] : {
             Case{"app:/content/main.swf", bundle + "/content/main.swf", bundle + "/content/main.swf"},
             {"APP:/content//./main.swf?x=1#f", bundle + "/content/main.swf", bundle + "/content/main.swf"},
             {"app:/", bundle, bundle},
             {"app:///content", bundle + "/content", bundle + "/content"},
             {"app:/content/not-yet.swf", bundle + "/content/not-yet.swf", bundle + "/content/not-yet.swf"},
             {"app:/inside/main.swf", bundle + "/inside/main.swf", bundle + "/content/main.swf"},
             {"app:/content/%6Dain.swf", bundle + "/content/main.swf", bundle + "/content/main.swf"},
             {"app:/content/../content/main.swf", bundle + "/content/main.swf", bundle + "/content/main.swf"},
             {"app:/a/%2E%2E/content", bundle + "/content", bundle + "/content"},
             {"app-storage:/saves/slot.dat", storageFolder + "/saves/slot.dat",
              storageFolder + "/saves/slot.dat"},
             {"App-Storage:/new/file.dat", storageFolder + "/new/file.dat", storageFolder + "/new/file.dat"},
             {"app:/caf%C3%A9.png", bundle + "/caf\xC3\xA9.png", bundle + "/caf\xC3\xA9.png"},
         }) {
        const storage::ApplicationUrlPath written = ApplicationUrl::lexicalPathOf(url, roots());
        EXPECT_EQ(written.refusal, ApplicationUrlRefusal::None) << url;
        EXPECT_EQ(written.nativePath, lexical) << url;
        // The target need not exist: a missing file, or even a missing folder above it as in
        // /new/file.dat, still gives a path below the root.
        const storage::ApplicationUrlPath resolved = ApplicationUrl::realPathOf(url, roots());
        EXPECT_EQ(resolved.refusal, ApplicationUrlRefusal::None) << url;
        EXPECT_EQ(resolved.nativePath, real) << url;
    }
}

// Overlong forms of "." (C0 AE, E0 80 AE) and "/" (C0 AF), a surrogate, a value past
// U+10FFFF, a NUL and broken sequences are refused, whether written raw or escaped.
TEST_F(ApplicationUrlTest, UrlsThatLeaveTheirRootOrAreNotWellFormedAreRefused) {
    struct Case {
        const char* url;
        ApplicationUrlRefusal refusal;
    };
    for (auto [url, refusal] : {
             Case{"app:/../Documents/secret.txt", ApplicationUrlRefusal::ClimbsAboveRoot},
             {"app:/content/../../Documents", ApplicationUrlRefusal::ClimbsAboveRoot},
             {"app:/%2E%2E/Documents/secret.txt", ApplicationUrlRefusal::ClimbsAboveRoot},
             {"app:/%2e./Documents", ApplicationUrlRefusal::ClimbsAboveRoot},
             {"app:/a/%2E%2E/%2e%2e/x", ApplicationUrlRefusal::ClimbsAboveRoot},
             {"app-storage:/..", ApplicationUrlRefusal::ClimbsAboveRoot},
             {"app:/%2E%2E%2FDocuments", ApplicationUrlRefusal::SeparatorInComponent},
             {"app:/d%2Fe", ApplicationUrlRefusal::SeparatorInComponent},
             {"app:/content%00/main.swf", ApplicationUrlRefusal::SeparatorInComponent},
             {"app:/%C0%AE%C0%AE/Documents", ApplicationUrlRefusal::MalformedUtf8},
             {"app:/%E0%80%AE%E0%80%AE/x", ApplicationUrlRefusal::MalformedUtf8},
             {"app:/a%C0%AFb", ApplicationUrlRefusal::MalformedUtf8},
             {"app:/\xC0\xAE\xC0\xAE/Documents", ApplicationUrlRefusal::MalformedUtf8},
             {"app:/%ED%A0%80", ApplicationUrlRefusal::MalformedUtf8},
             {"app:/%F4%90%80%80", ApplicationUrlRefusal::MalformedUtf8},
             {"app:/%C3", ApplicationUrlRefusal::MalformedUtf8},
             {"app:/%80", ApplicationUrlRefusal::MalformedUtf8},
             {"app:/\xFF", ApplicationUrlRefusal::MalformedUtf8},
             {"app:/%ZZ", ApplicationUrlRefusal::MalformedEscape},
             {"app:/a%2", ApplicationUrlRefusal::MalformedEscape},
             {"app:/outside/secret.txt", ApplicationUrlRefusal::OutsideRoot},
             {"app:/outside", ApplicationUrlRefusal::OutsideRoot},
             {"app:/dangling", ApplicationUrlRefusal::OutsideRoot},
             {"app:/dangling-out", ApplicationUrlRefusal::OutsideRoot},
             {"app:x", ApplicationUrlRefusal::NotAnApplicationUrl},
             {"app:", ApplicationUrlRefusal::NotAnApplicationUrl},
             {"app://host/x", ApplicationUrlRefusal::NotAnApplicationUrl},
             {"app://localhost/x", ApplicationUrlRefusal::NotAnApplicationUrl},
             {"file:///etc/passwd", ApplicationUrlRefusal::NotAnApplicationUrl},
         })
        EXPECT_EQ(ApplicationUrl::realPathOf(url, roots()).refusal, refusal) << url;
}

TEST_F(ApplicationUrlTest, ARootThatDoesNotExistOrIsNotGivenNamesNoFile) {
    // An empty folder string means that the root was not given, which has its own reason.
    EXPECT_EQ(ApplicationUrl::realPathOf("app-storage:/a", {bundle, ""}).refusal,
              ApplicationUrlRefusal::NoRoot);
    // A root that is named but missing is refused, unlike a missing file below an existing root.
    EXPECT_EQ(
        ApplicationUrl::realPathOf("app-storage:/a", {bundle, storageFolder + "/no-such-folder"}).refusal,
        ApplicationUrlRefusal::OutsideRoot);
}

TEST_F(ApplicationUrlTest, StorageUrlGivesTheFileUrlOfItsFile) {
    // Both sides pass through the same conversion, so the container's location need not be spelled
    // out; they agree because the storage folder is already canonical.
    EXPECT_EQ(ApplicationUrl::fileUrlOf(
                  ApplicationUrl::realPathOf("app-storage:/saves/slot.dat", roots()).nativePath),
              ApplicationUrl::fileUrlOf(storageFolder + "/saves/slot.dat"));
    // The percent sign itself becomes %25, so a file name containing one is not read back as an
    // escape. Slashes and the dot stay as they are, and the path does not have to exist.
    EXPECT_EQ(ApplicationUrl::fileUrlOf("/a b/c%d!(x).txt"), "file:///a%20b/c%25d%21%28x%29.txt");
}

TEST(ApplicationUrl, ApplicationUrlsAreTheTwoSchemesWithAPath) {
    struct Case {
        const char* url;
        bool isApplicationUrl;
    };
    // The scheme is matched whole and without regard to case, so app-storagex fails despite its
    // prefix, and a slash must follow the colon.
    for (auto [url, isApplicationUrl] : {Case{"app:/a", true},
                                         {"APP:/a", true},
                                         {"app-storage:/", true},
                                         {"app:a", false},
                                         {"http://a/", false},
                                         {"app-storagex:/", false}})
        EXPECT_EQ(ApplicationUrl::isApplicationUrl(url), isApplicationUrl) << url;
}

}  // namespace
