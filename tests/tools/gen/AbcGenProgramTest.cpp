// The abcgen program as the build runs it: exit status, the fault message on
// the error stream, and the two files it writes.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class AbcGenProgram : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("abcgen_test_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string write(const std::string& name, const std::string& content) {
        fs::path path = m_dir / name;
        std::ofstream(path) << content;
        return path.string();
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs abcgen with the arguments; returns its exit status and keeps what
    // it wrote to the error stream.
    int run(const std::string& arguments) {
        std::string command =
            std::string(ABCGEN_PATH) + " " + arguments + " 2> " + (m_dir / "stderr").string();
        int status = std::system(command.c_str());
        m_stderr = read(m_dir / "stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_dir;
    std::string m_stderr;
};

TEST_F(AbcGenProgram, WritesTheBlockAndItsHeader) {
    std::string decl = write("Tiny.decl", "package { dynamic class Object {} dynamic class Class {} }\n");
    ASSERT_EQ(run("--block Tiny --kind builtin --out " + m_dir.string() + " " + decl), 0) << m_stderr;
    EXPECT_TRUE(m_stderr.empty());
    std::string header = read(m_dir / "TinyConstants.h");
    EXPECT_NE(header.find("namespace abcblock::Tiny {"), std::string::npos);
    EXPECT_NE(header.find("inline constexpr uint32_t classCount = 2;"), std::string::npos);
    std::string source = read(m_dir / "TinyAbc.cpp");
    EXPECT_NE(source.find("#include \"TinyConstants.h\""), std::string::npos);
    EXPECT_NE(source.find("0x10, 0x00, 0x2E, 0x00,"), std::string::npos);  // version 46.16
}

TEST_F(AbcGenProgram, ReportsADeclarationFaultWithItsPlaceAndFails) {
    std::string decl = write("Bad.decl", "package {\n    class A extends Missing {}\n}\n");
    std::string imports = write("Base.decl", "package { dynamic class Object {} dynamic class Class {} }\n");
    EXPECT_EQ(run("--block Bad --kind other --out " + m_dir.string() + " --import " + imports + " " + decl),
              1);
    EXPECT_EQ(m_stderr, decl + ":2:21: type Missing could not be found\n");
    EXPECT_FALSE(fs::exists(m_dir / "BadConstants.h"));
}

TEST_F(AbcGenProgram, ImportsNameTheirBlocksWhichGiveTheRecordItsDependencies) {
    std::string core = write("Core.decl", "package { dynamic class Object {} dynamic class Class {} }\n");
    std::string lib = write("Lib.decl", "package lib { class Base {} }\n");
    std::string game = write("Game.decl", "script : compiled;\npackage { class Game extends lib.Base {} }\n");
    ASSERT_EQ(run("--block Game --kind other --out " + m_dir.string() + " --import builtin:Core:" + core +
                  " --import other:Lib:" + lib + " " + game),
              0)
        << m_stderr;
    std::string record = read(m_dir / "GameRecord.cpp");
    EXPECT_NE(record.find("dependencies[] = {&abcblock::Lib::record, nullptr};"), std::string::npos) << record;
    std::string header = read(m_dir / "GameConstants.h");
    EXPECT_NE(header.find("namespace Core {"), std::string::npos);
    EXPECT_NE(header.find("namespace lib_Base { inline constexpr uint32_t classIndex = 0; }"), std::string::npos);

    // The same base from a file imported without its block is refused.
    EXPECT_EQ(run("--block Game --kind other --out " + m_dir.string() + " --import builtin:Core:" + core +
                  " --import " + lib + " " + game),
              1);
    EXPECT_EQ(m_stderr, game + ":2:30: class Game cannot extend lib::Base: its declarations name no block, so "
                               "the record cannot depend on it\n");
}

TEST_F(AbcGenProgram, AnApiBlockDefaultMarksItsUnmarkedPackages) {
    std::string core = write("Core.decl", "package { dynamic class Object {} dynamic class Class {} }\n");
    std::string api = write("Api.decl", "script : compiled;\npackage a { class A {} }\n");
    const std::string common = "--block Api --kind api --out " + m_dir.string() + " --import builtin:Core:" + core;
    EXPECT_EQ(run(common + " " + api), 1);
    EXPECT_NE(m_stderr.find(api + ":2:13: A is public in an API block but has no API version"), std::string::npos)
        << m_stderr;
    ASSERT_EQ(run(common + " --api 661 " + api), 0) << m_stderr;
    EXPECT_NE(read(m_dir / "ApiConstants.h").find("a_A_api661"), std::string::npos);
    EXPECT_EQ(run(common + " --api 659 " + api), 2);
    EXPECT_EQ(run(common + " --depends Core " + api), 2) << "imports state the dependencies";
}

TEST_F(AbcGenProgram, RefusesABadCommandLine) {
    std::string decl = write("A.decl", "package {}\n");
    EXPECT_EQ(run("--block 9lives --kind other --out " + m_dir.string() + " " + decl), 2);
    EXPECT_EQ(run("--block Ok --kind strange --out " + m_dir.string() + " " + decl), 2);
    EXPECT_EQ(run("--block Ok --kind other " + decl), 2);
    EXPECT_EQ(run("--block Ok --kind other --out " + m_dir.string() + " " + (m_dir / "none.decl").string()),
              1);
    EXPECT_NE(m_stderr.find("none.decl: cannot read the file"), std::string::npos);
}

}  // namespace
