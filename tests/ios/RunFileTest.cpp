// A run's file is whole under its name or not there: a write that fails leaves neither a
// part of the new file nor its temporary, and a file already under the name keeps its
// bytes; the line that says so names the file and the reason.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "ios/run/RunFile.h"

namespace ios {
namespace {

namespace fs = std::filesystem;

fs::path runFileFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("run-file-test-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string runFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putText(std::FILE* file, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file);
}

TEST(RunFile, AWrittenFileTakesItsNameAndLeavesNoTemporary) {
    const fs::path folder = runFileFolder("written");
    const fs::path path = folder / "frame-0001.png";
    EXPECT_EQ(writeRunFile(path.string(), [](std::FILE* file) { putText(file, "the new bytes"); }), "");
    EXPECT_EQ(runFileBytes(path), "the new bytes");
    EXPECT_FALSE(fs::exists(runFileTemporaryPath(path.string())));
}

TEST(RunFile, AFailedWriteLeavesTheOldFileAndNoPartOfTheNewOne) {
    const fs::path folder = runFileFolder("failed");
    const fs::path path = folder / "sound.wav";
    std::ofstream(path, std::ios::binary) << "the old bytes";
    const std::string failure = writeRunFile(path.string(), [](std::FILE* file) {
        putText(file, "half of the new");
        throw std::runtime_error("the encoder gave up");
    });
    EXPECT_EQ(failure, "cannot write " + path.string() + ": the encoder gave up");
    EXPECT_EQ(runFileBytes(path), "the old bytes");
    EXPECT_FALSE(fs::exists(runFileTemporaryPath(path.string())));
}

// A failure of the file itself is told by the system's reason, whatever the writer says.
TEST(RunFile, AFileThatCannotBeMadeIsNamedWithTheSystemsReason) {
    const fs::path path = runFileFolder("missing") / "no-such-folder" / "trace.txt";
    const std::string failure = writeRunFile(path.string(), [](std::FILE* file) { putText(file, "lines"); });
    EXPECT_EQ(failure, "cannot write " + path.string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace ios
