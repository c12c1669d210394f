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
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets a scratch directory of its own, writes its declarations there, runs abcgen
// through the shell and reads back what it wrote. Nothing carries over, because SetUp empties the
// directory and TearDown removes it.
class AbcGenProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name make the directory unique, so test processes
        // running side by side do not overwrite each other's files.
        m_dir = fs::temp_directory_path() / ("abcgen_test_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers are used again, so a run that died before TearDown may have left files
        // here, and an old output could satisfy a test that looks for it.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The stream is a temporary that closes at the end of its statement, so the content is written
    // before abcgen opens the file. The returned path goes into the command line and also begins
    // the expected fault messages.
    std::string write(const std::string& name, const std::string& content) {
        fs::path path = m_dir / name;
        std::ofstream(path) << content;
        return path.string();
    }

    // A file that cannot be opened gives an empty string, not an error. A check that some text is
    // absent therefore needs another one that the file exists.
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs abcgen with the arguments; returns its exit status and keeps what
    // it wrote to the error stream.
    int run(const std::string& arguments) {
        // The shell splits the arguments at spaces, so the paths passed here must hold none. The
        // error stream goes to a file in the scratch directory, so no test file may be called
        // stderr.
        std::string command =
            std::string(ABCGEN_PATH) + " " + arguments + " 2> " + (m_dir / "stderr").string();
        int status = std::system(command.c_str());
        // The redirection truncates the file, so this holds the messages of the latest run alone.
        m_stderr = read(m_dir / "stderr");
        // std::system gives a wait status, not an exit code. An end without an exit code becomes
        // -1, which no test expects, so it cannot pass for status 1 or 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_dir;
    std::string m_stderr;
};

TEST_F(AbcGenProgram, WritesTheBlockAndItsHeader) {
    // A builtin block declares Object and Class itself, so this run needs no import. These two are
    // the classCount of 2 below.
    std::string decl = write("Tiny.decl", "package { dynamic class Object {} dynamic class Class {} }\n");
    ASSERT_EQ(run("--block Tiny --kind builtin --out " + m_dir.string() + " " + decl), 0) << m_stderr;
    EXPECT_TRUE(m_stderr.empty());
    std::string header = read(m_dir / "TinyConstants.h");
    EXPECT_NE(header.find("namespace abcblock::Tiny {"), std::string::npos);
    EXPECT_NE(header.find("inline constexpr uint32_t classCount = 2;"), std::string::npos);
    std::string source = read(m_dir / "TinyAbc.cpp");
    EXPECT_NE(source.find("#include \"TinyConstants.h\""), std::string::npos);
    // These are two little-endian 16-bit numbers, the minor version first: 0x0010 is 16 and 0x002E
    // is 46.
    EXPECT_NE(source.find("0x10, 0x00, 0x2E, 0x00,"), std::string::npos);  // version 46.16
}

TEST_F(AbcGenProgram, ReportsADeclarationFaultWithItsPlaceAndFails) {
    std::string decl = write("Bad.decl", "package {\n    class A extends Missing {}\n}\n");
    std::string imports = write("Base.decl", "package { dynamic class Object {} dynamic class Class {} }\n");
    EXPECT_EQ(run("--block Bad --kind other --out " + m_dir.string() + " --import " + imports + " " + decl),
              1);
    // The whole stream is compared, so a second message would fail the test too. Column 21 is the
    // start of Missing, after four spaces and "class A extends ".
    EXPECT_EQ(m_stderr, decl + ":2:21: type Missing could not be found\n");
    EXPECT_FALSE(fs::exists(m_dir / "BadConstants.h"));
}

TEST_F(AbcGenProgram, ImportsNameTheirBlocksWhichGiveTheRecordItsDependencies) {
    std::string core = write("Core.decl", "package { dynamic class Object {} dynamic class Class {} }\n");
    std::string lib = write("Lib.decl", "package lib { class Base {} }\n");
    std::string game = write("Game.decl", "script : compiled;\npackage { class Game extends lib.Base {} }\n");
    // A named import is written kind:block:path. The block part is what lets the record point at
    // abcblock::Lib::record.
    ASSERT_EQ(run("--block Game --kind other --out " + m_dir.string() + " --import builtin:Core:" + core +
                  " --import other:Lib:" + lib + " " + game),
              0)
        << m_stderr;
    std::string record = read(m_dir / "GameRecord.cpp");
    // The list ends with a null pointer. Core is not in it because a builtin block is no
    // dependency, although the header below still has a namespace for it.
    EXPECT_NE(record.find("dependencies[] = {&abcblock::Lib::record, nullptr};"), std::string::npos)
        << record;
    std::string header = read(m_dir / "GameConstants.h");
    EXPECT_NE(header.find("namespace Core {"), std::string::npos);
    EXPECT_NE(header.find("namespace lib_Base { inline constexpr uint32_t classIndex = 0; }"),
              std::string::npos);

    // The same base from a file imported without its block is refused.
    EXPECT_EQ(run("--block Game --kind other --out " + m_dir.string() + " --import builtin:Core:" + core +
                  " --import " + lib + " " + game),
              1);
    EXPECT_EQ(m_stderr, game +
                            ":2:30: class Game cannot extend lib::Base: its declarations name no block, so "
                            "the record cannot depend on it\n");
}

TEST_F(AbcGenProgram, AnApiBlockDefaultMarksItsUnmarkedPackages) {
    std::string core = write("Core.decl", "package { dynamic class Object {} dynamic class Class {} }\n");
    std::string api = write("Api.decl", "script : compiled;\npackage a { class A {} }\n");
    const std::string common =
        "--block Api --kind api --out " + m_dir.string() + " --import builtin:Core:" + core;
    // Status 1 is a fault in the declarations, here a public class without a version. Status 2,
    // further down, is a refused command line.
    EXPECT_EQ(run(common + " " + api), 1);
    EXPECT_NE(m_stderr.find(api + ":2:13: A is public in an API block but has no API version"),
              std::string::npos)
        << m_stderr;
    ASSERT_EQ(run(common + " --api 661 " + api), 0) << m_stderr;
    // An API block's pool names are in its scripts header.
    EXPECT_NE(read(m_dir / "ApiScripts.h").find("a_A_api661"), std::string::npos);
    // The same declarations pass with 661, so this status is about the value of the option and not
    // about them.
    EXPECT_EQ(run(common + " --api 659 " + api), 2);
    EXPECT_EQ(run(common + " --depends Core " + api), 2) << "imports state the dependencies";
}

TEST_F(AbcGenProgram, RefusesABadCommandLine) {
    std::string decl = write("A.decl", "package {}\n");
    // A block's name becomes a C++ namespace. These fail for a leading digit, a double underscore,
    // an underscore before a capital (both reserved in C++), a dot and a keyword.
    for (const char* name : {"9lives", "a__b", "_Cap", "a.b", "delete"})
        EXPECT_EQ(run(std::string("--block ") + name + " --kind other --out " + m_dir.string() + " " + decl),
                  2)
            << name;
    EXPECT_EQ(run("--blocks Game --out " + m_dir.string() + " " + decl), 2) << "--blocks needs --units";
    EXPECT_EQ(run("--blocks Game --units 2 --kind api --out " + m_dir.string() + " " + decl), 2);
    EXPECT_EQ(run("--block Ok --kind strange --out " + m_dir.string() + " " + decl), 2);
    EXPECT_EQ(run("--block Ok --kind other " + decl), 2);
    // The command line is well formed, so an unreadable input counts as status 1, like a fault in
    // the declarations.
    EXPECT_EQ(run("--block Ok --kind other --out " + m_dir.string() + " " + (m_dir / "none.decl").string()),
              1);
    EXPECT_NE(m_stderr.find("none.decl: cannot read the file"), std::string::npos);
}

// It declares no int or String, so a declaration beside it that names one of them is a fault.
const char* const kPrelude = "package { dynamic class Object {} dynamic class Class {} }\n";

// One run makes every block of a library, named after its class, the translation
// units that compile them and the table that registers their records.
TEST_F(AbcGenProgram, ManyBlocksComeFromOneRun) {
    std::string prelude = write("Prelude.decl", kPrelude);
    std::string files;
    // The file names differ from the class names to show that the class names the block. A class
    // in a package gets the package's name and an underscore in front, and the class record gives
    // the block record_.
    for (const auto& [file, source] : std::vector<std::pair<std::string, std::string>>{
             {"Res.decl", "package { class res_base {} }\n"},
             {"Cloud.decl", "package Glimmerhop_fla { class cloud_52 {} }\n"},
             {"Record.decl", "package { class record { function code():void : compiled; } }\n"}})
        files += " " + write(file, source);
    ASSERT_EQ(run("--blocks Game --units 2 --out " + m_dir.string() + " --import " + prelude + files), 0)
        << m_stderr;
    for (const char* block : {"res_base", "Glimmerhop_fla_cloud_52", "record_"})
        for (const char* file : {"Abc.cpp", "Constants.h", "Code.h", "Record.cpp"})
            EXPECT_TRUE(fs::exists(m_dir / (std::string(block) + file))) << block << file;
    EXPECT_NE(read(m_dir / "record_Code.h").find("namespace abcblock::record_ {"), std::string::npos);
    // Which unit takes which block is left open, so the two are searched as one text.
    const std::string units = read(m_dir / "GameUnit0.cpp") + read(m_dir / "GameUnit1.cpp");
    for (const char* block : {"res_base", "Glimmerhop_fla_cloud_52", "record_"}) {
        EXPECT_NE(units.find(std::string("#include \"") + block + "Abc.cpp\""), std::string::npos) << block;
        EXPECT_NE(units.find(std::string("#include \"") + block + "Record.cpp\""), std::string::npos)
            << block;
    }
    const std::string registry = read(m_dir / "GameRecords.cpp");
    for (const char* block : {"res_base", "Glimmerhop_fla_cloud_52", "record_"})
        EXPECT_NE(registry.find(std::string("&::abcblock::") + block + "::record,"), std::string::npos)
            << block;
    EXPECT_NE(read(m_dir / "GameRecords.h").find("namespace abcblocks::Game {"), std::string::npos);
    EXPECT_EQ(read(m_dir / "res_baseRecord.cpp").find("Registration"), std::string::npos)
        << "no record registers itself";
}

// The blocks of one run see each other, a later run imports them as a library, and
// each record depends only on the blocks whose classes it uses: its base, a declared
// type, a class its C++ names. The native headers reach every record.
TEST_F(AbcGenProgram, BlocksOfARunSeeEachOtherAndDependOnlyOnWhatTheyUse) {
    std::string core = write("Core.decl", kPrelude);
    // The paths are kept because they serve twice: as the inputs of the first run and as the
    // imports of the second.
    std::vector<std::string> game;
    for (const auto& [file, source] : std::vector<std::pair<std::string, std::string>>{
             {"res_base.decl", "package { class res_base {} }\n"},
             {"levelpic01.decl", "package { dynamic class levelpic01 extends res_base {} }\n"},
             {"SFX.decl", "package { class SFX { static function play():void : compiled; } }\n"},
             {"selector.decl",
              "package { class levelselect_base {\n"
              "    function over():void : compiled uses { class SFX; }\n} }\n"},
             {"beep.decl", "package { dynamic class beep {} }\n"}})
        game.push_back(write(file, source));
    fs::create_directories(m_dir / "game");
    std::string command = "--blocks Game --units 1 --out " + (m_dir / "game").string() +
                          " --native-header api/Natives.h --import builtin:Core:" + core;
    for (const std::string& file : game) command += " " + file;
    ASSERT_EQ(run(command), 0) << m_stderr;

    // Gives the text between the braces of the dependencies array; 18 is the length of the
    // searched text, opening brace included. A record without the array gives (none), which
    // differs from the nullptr of an empty list.
    auto dependenciesOf = [&](const fs::path& record) {
        const std::string text = read(record);
        const size_t at = text.find("dependencies[] = {");
        return at == std::string::npos ? std::string("(none)")
                                       : text.substr(at + 18, text.find('}', at) - at - 18);
    };
    // levelpic01 needs res_base as its base, and levelselect_base needs SFX because its uses
    // clause names it. Nothing uses beep, which shows that sharing a run does not make a block a
    // dependency.
    const struct {
        const char* block;
        const char* dependencies;
    } cases[] = {
        {"res_base", "nullptr"}, {"levelpic01", "&abcblock::res_base::record, nullptr"},
        {"SFX", "nullptr"},      {"levelselect_base", "&abcblock::SFX::record, nullptr"},
        {"beep", "nullptr"},
    };
    for (const auto& c : cases) {
        const fs::path record = m_dir / "game" / (std::string(c.block) + "Record.cpp");
        EXPECT_EQ(dependenciesOf(record), c.dependencies) << c.block;
        EXPECT_NE(read(record).find("#include \"api/Natives.h\""), std::string::npos) << c.block;
    }
    // Only the blocks used are named in the header, with the class index they have.
    const std::string header = read(m_dir / "game" / "levelselect_baseConstants.h");
    EXPECT_NE(header.find("namespace SFX {"), std::string::npos) << header;
    EXPECT_EQ(header.find("namespace beep {"), std::string::npos) << header;

    // Another run imports the whole library; its blocks are named after their classes.
    std::string main = write("Main.decl",
                             "package { class Main {\n    private var bg:levelpic01;\n"
                             "    function Main() : compiled uses { class SFX; }\n} }\n");
    fs::create_directories(m_dir / "main");
    command = "--blocks Top --units 1 --out " + (m_dir / "main").string() + " --import builtin:Core:" + core;
    for (const std::string& file : game) command += " --import library:Game:" + file;
    ASSERT_EQ(run(command + " " + main), 0) << m_stderr;
    // levelpic01 comes from the type of bg and SFX from the uses clause. res_base, the base of
    // levelpic01, is not listed, since Main does not use it directly.
    EXPECT_EQ(dependenciesOf(m_dir / "main" / "MainRecord.cpp"),
              "&abcblock::levelpic01::record, &abcblock::SFX::record, nullptr");

    // A class its C++ names must be one.
    std::string bad = write("Bad.decl",
                            "package { class Bad {\n"
                            "    function f():void : compiled uses { class int; class Missing; }\n} }\n");
    EXPECT_EQ(
        run("--blocks Bad --units 1 --out " + m_dir.string() + " --import builtin:Core:" + core + " " + bad),
        1);
    // Core declares neither int nor Missing, so the check fixes the file and the line and leaves
    // open which of the two is reported.
    EXPECT_NE(m_stderr.find(bad + ":2:"), std::string::npos) << m_stderr;
}

TEST_F(AbcGenProgram, ManyBlocksRefuseFilesThatNameNoBlockOrTheSameBlock) {
    std::string prelude = write("Prelude.decl", kPrelude);
    // Joining package and class with an underscore gives a_b_c both for c in a_b and for b_c in a,
    // so names that differ in the declarations can meet as block names.
    std::string first = write("First.decl", "package a_b { class c {} }\n");
    std::string second = write("Second.decl", "package a {\n    class b_c {}\n}\n");
    std::string two = write("Two.decl", "package { class A {} class B {} }\n");
    std::string none = write("None.decl", "package { function f():void : compiled; }\n");
    const std::string command =
        "--blocks Game --units 1 --out " + m_dir.string() + " --import " + prelude + " ";
    EXPECT_EQ(run(command + first + " " + second), 1);
    EXPECT_EQ(m_stderr,
              second + ":2:5: this class and the one at " + first + ":1:15 both name the block a_b_c\n");
    EXPECT_EQ(run(command + two), 1);
    EXPECT_NE(
        m_stderr.find(
            two +
            ":1:22: a file of --blocks defines one class, which names its block; A comes before this one"),
        std::string::npos)
        << m_stderr;
    // Without a class there is no place to point at, so this message has the path but no line or
    // column.
    EXPECT_EQ(run(command + none), 1);
    EXPECT_NE(m_stderr.find(none + ": a file of --blocks defines one class"), std::string::npos) << m_stderr;
}

}  // namespace
