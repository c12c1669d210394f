/*
 * Checks how app: and app-storage: URLs become native paths or file URLs, and which of them are
 * refused and for what reason. The fixture builds a real container with symbolic links on disk,
 * and its tests ask a resolver made from the two root paths. Accepted URLs are compared with an
 * exact path, refused ones with their reason, and a mismatch prints the URL. The last two tests
 * need no container: one gives an empty root, the other checks which URLs count as application
 * URLs.
 */
#include "net/ApplicationUrlRoots.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "tools/bundle/ApplicationContainer.h"

namespace {

using net::ApplicationUrlRefusal;
using net::ApplicationUrlRoots;

// A container whose bundle holds content/main.swf, a link to a folder inside the
// bundle, a link to the container's Documents folder (outside the bundle) and a link
// that leads nowhere, and whose storage folder holds saves/slot.dat.
class ApplicationUrlRootsTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundlewriter::ContainerDescription description;
        description.bundleFiles = {{"content/main.swf", {'F', 'W', 'S', 10}}};
        description.containerFiles = {{"Library/Application Support/app/Local Store/saves/slot.dat", {1}},
                                      {"Documents/secret.txt", {2}}};
        m_container.emplace(bundlewriter::ApplicationContainer::create(description));
        // The expected paths are compared as text with resolved ones, so the roots must hold no
        // links themselves. If the container sat below a linked temporary folder, an uncanonical
        // prefix would make the comparisons fail.
        bundle = std::filesystem::canonical(m_container->bundle()).string();
        storage = std::filesystem::canonical(m_container->root()).string() +
                  "/Library/Application Support/app/Local Store";
        std::filesystem::create_directory_symlink(bundle + "/content", bundle + "/inside");
        std::filesystem::create_directory_symlink(m_container->documents(), bundle + "/outside");
        // The target text lies inside the bundle but does not exist, so this link differs both
        // from a plain missing file, which resolves, and from a link that leads outside.
        std::filesystem::create_symlink(bundle + "/missing", bundle + "/dangling");
    }

    ApplicationUrlRoots roots() const { return ApplicationUrlRoots(bundle, storage); }

    std::string bundle, storage;

private:
    std::optional<bundlewriter::ApplicationContainer> m_container;
};

TEST_F(ApplicationUrlRootsTest, UrlsResolveInsideTheirRoots) {
    struct Case {
        const char* url;
        std::string path;
    };
    // Scheme case, empty and "." segments, the query and the fragment do not change the result.
    // %6D is "m", so the escaped name gives main.swf, and a linked folder comes back as its
    // target: inside/main.swf becomes content/main.swf. The file need not exist, as not-yet.swf
    // shows.
    for (const auto& [url, path] : {
             Case{"app:/content/main.swf", bundle + "/content/main.swf"},
             {"APP:/content//./main.swf?x=1#f", bundle + "/content/main.swf"},
             {"app:/", bundle},
             {"app:/content/not-yet.swf", bundle + "/content/not-yet.swf"},
             {"app:/inside/main.swf", bundle + "/content/main.swf"},
             {"app:/content/%6Dain.swf", bundle + "/content/main.swf"},
             {"app-storage:/saves/slot.dat", storage + "/saves/slot.dat"},
             {"App-Storage:/new/file.dat", storage + "/new/file.dat"},
             {"app:/caf%C3%A9.png", bundle + "/caf\xC3\xA9.png"},
         }) {
        net::ApplicationPath resolved = roots().nativePathOf(url);
        EXPECT_EQ(resolved.refusal, ApplicationUrlRefusal::kNone) << url;
        EXPECT_EQ(resolved.nativePath, path) << url;
    }
}

TEST_F(ApplicationUrlRootsTest, EscapesFromTheRootAreRefused) {
    struct Case {
        const char* url;
        ApplicationUrlRefusal refusal;
    };
    // The reason depends on the decoded segment. %2E%2E alone decodes to ".." and is a parent
    // segment, whereas %2E%2E%2FDocuments is one segment that contains a slash once decoded, so it
    // is refused for its separator. A NUL byte is refused for the same reason.
    for (auto [url, refusal] : {
             Case{"app:/../Documents/secret.txt", ApplicationUrlRefusal::kParentSegment},
             {"app:/content/../../Documents", ApplicationUrlRefusal::kParentSegment},
             {"app:/%2E%2E/Documents/secret.txt", ApplicationUrlRefusal::kParentSegment},
             {"app:/%2e./Documents", ApplicationUrlRefusal::kParentSegment},
             {"app-storage:/..", ApplicationUrlRefusal::kParentSegment},
             {"app:/%2E%2E%2FDocuments", ApplicationUrlRefusal::kSeparatorInSegment},
             {"app:/content%00/main.swf", ApplicationUrlRefusal::kSeparatorInSegment},
             {"app:/outside/secret.txt", ApplicationUrlRefusal::kOutsideRoot},
             {"app:/outside", ApplicationUrlRefusal::kOutsideRoot},
             {"app:/dangling", ApplicationUrlRefusal::kOutsideRoot},
             {"app:/%ZZ", ApplicationUrlRefusal::kMalformedEscape},
             {"app:/a%2", ApplicationUrlRefusal::kMalformedEscape},
             {"file:///etc/passwd", ApplicationUrlRefusal::kNotAnApplicationUrl},
         })
        EXPECT_EQ(roots().nativePathOf(url).refusal, refusal) << url;
}

// Overlong forms of "." (C0 AE, E0 80 AE) and "/" (C0 AF), a surrogate, a value past
// U+10FFFF and broken sequences are refused, whether written raw or escaped.
TEST_F(ApplicationUrlRootsTest, MalformedOrOverlongUtf8IsRefused) {
    // ED A0 80 would decode to D800, a surrogate, and F4 90 80 80 to 110000. C3 lacks its
    // continuation byte, 80 is a continuation without a lead, and FF occurs nowhere in UTF-8.
    for (const char* url : {"app:/%C0%AE%C0%AE/Documents", "app:/%E0%80%AE%E0%80%AE/x", "app:/a%C0%AFb",
                            "app:/\xC0\xAE\xC0\xAE/Documents", "app:/%ED%A0%80", "app:/%F4%90%80%80",
                            "app:/%C3", "app:/%80", "app:/\xFF"})
        EXPECT_EQ(roots().nativePathOf(url).refusal, ApplicationUrlRefusal::kMalformedUtf8) << url;
}

TEST_F(ApplicationUrlRootsTest, StorageUrlGivesTheFileUrlOfItsFile) {
    EXPECT_EQ(roots().fileUrlOf("app-storage:/saves/slot.dat"),
              net::fileUrlForPath(storage + "/saves/slot.dat"));
    // The slashes stay, while the space becomes %20 and the percent sign %25, so that "%d" in a
    // name cannot be read as an escape.
    EXPECT_EQ(net::fileUrlForPath("/a b/c%d.txt"), "file:///a%20b/c%25d.txt");
    EXPECT_EQ(roots().fileUrlOf("app:/../x"), std::nullopt);
}

TEST(ApplicationUrlRoots, WithoutARootNothingResolves) {
    // Only the storage root is empty here; the URL is refused rather than resolved to "/a" at the
    // top of the file system.
    EXPECT_EQ(ApplicationUrlRoots("/bundle", "").nativePathOf("app-storage:/a").refusal,
              ApplicationUrlRefusal::kNoRoot);
}

TEST(ApplicationUrlRoots, ApplicationUrlsAreTheTwoSchemesWithAPath) {
    struct Case {
        const char* url;
        bool isApplicationUrl;
    };
    // The slash after the colon is required, and the scheme must match as a whole: app-storagex
    // begins with a known scheme but is not one.
    for (auto [url, isApplicationUrl] : {Case{"app:/a", true},
                                         {"APP:/a", true},
                                         {"app-storage:/", true},
                                         {"app:a", false},
                                         {"http://a/", false},
                                         {"app-storagex:/", false}})
        EXPECT_EQ(ApplicationUrlRoots::isApplicationUrl(url), isApplicationUrl) << url;
}

}  // namespace
