// The privileges a File's reads and writes need by the flags the file-info setter
// stores: only a file the user picked is read without a check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/file/FileAccess.h"

namespace storage {
namespace {

// A null privilege means that no check is needed. It gets a visible name because a std::string
// cannot be built from a null pointer and the tests compare strings.
std::string nameOf(const char* privilege) {
    return privilege ? privilege : "(none)";
}

TEST(FileAccess, TheSetterNeverMarksAFileAsPickedByTheUser) {
    // With nothing given the setter still stores 0x0E. Giving the picked flag adds just bit 0x01,
    // the one that the last check finds missing for an application file.
    EXPECT_EQ(fileInfoFlags(0), 0x0E);
    EXPECT_EQ(fileInfoFlags(kFilePermissionUpload), 0x0F);
    EXPECT_EQ(fileInfoFlags(kFilePermissionAppResource) & kFilePermissionUpload, 0);
}

TEST(FileAccess, ReadsAndWritesNeedThePrivilegesOfWhereTheFileLies) {
    // A null `read` stands for reading without a check. `write` lists its privileges in the order
    // they must be returned.
    struct Case {
        const char* name;
        uint8_t given;
        bool applicationContent;
        const char* read;
        std::vector<std::string> write;
    };
    const Case cases[] = {
        {"a path, application content", 0, true, "fileRead", {"fileWrite"}},
        {"a path, other content", 0, false, "fileRead", {"fileWrite"}},
        {"a file the user picked", kFilePermissionUpload, false, nullptr, {"fileWrite"}},
        {"the application directory, application content",
         kFilePermissionAppResource,
         true,
         nullptr,
         {"fileWriteResource", "fileWrite"}},
        {"the application directory, other content",
         kFilePermissionAppResource,
         false,
         "fileRead",
         {"fileWriteResource", "fileWrite"}},
        {"the storage directory", kFilePermissionLocalStore, false, "fileAppstore", {"fileAppstore"}},
        {"a temporary item", kFilePermissionTemp | kFilePermissionLocalStore, true, "fileTemp", {"fileTemp"}},
    };
    for (const Case& c : cases) {
        // The checks work on stored flags, so each case goes through the setter first. That
        // matters for 0: stored as 0x0E it needs "fileWrite", while a raw 0, tested last, needs
        // nothing.
        const uint8_t flags = fileInfoFlags(c.given);
        EXPECT_EQ(nameOf(readCheckPrivilege(flags, c.applicationContent)), nameOf(c.read)) << c.name;
        std::vector<std::string> write;
        for (const char* privilege : writeCheckPrivileges(flags)) write.push_back(privilege);
        EXPECT_EQ(write, c.write) << c.name;
    }
    EXPECT_TRUE(writeCheckPrivileges(0).empty());
}

}  // namespace
}  // namespace storage
