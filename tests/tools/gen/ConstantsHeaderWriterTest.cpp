// The constants headers of a block: one header, or for a block that others build
// on the exports, one header per package and one for the scripts.

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/gen/GenTestSupport.h"
#include "tools/gen/BlockEmitter.h"
#include "tools/gen/ConstantsHeaderWriter.h"

namespace abcgen::decl::test {
namespace {

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Three packages, one of them unnamed, go through resolve, emit and header writing, so a single
// run covers qualified and unqualified names. The checks further down pick files by position, so
// they rely on the order asserted first.
TEST(ConstantsHeaderWriter, SplitHeadersGiveEachPackageItsOwnClassesAndTheExportsTheirIndices) {
    const std::unique_ptr<Block> block = resolveSource(R"(
package game.props { class Prop { var weight:int; function lift():void : compiled; } }
package game.actors { class Actor { function walk():void : compiled; } }
package { class Loose {} function helper():void : compiled; }
)");
    const EmittedBlock emitted = emitBlock(*block);
    const std::vector<ConstantsFile> files = writeConstantsHeaders(*block, emitted);
    std::vector<std::string> names;
    for (const ConstantsFile& f : files) names.push_back(f.name);
    // Package headers follow the source order, between the exports and the scripts. The unnamed
    // package adds no suffix, giving plain TestPackage.h.
    EXPECT_EQ(names,
              (std::vector<std::string>{"TestConstants.h", "TestPackage.game.props.h",
                                        "TestPackage.game.actors.h", "TestPackage.h", "TestScripts.h"}));
    // The name list computed from the block without the emitted result must match the files
    // written, order included.
    EXPECT_EQ(names, constantsFilesOf(*block, true));

    const std::string& exports = files[0].content;
    // The count is 3 for Prop, Actor and Loose; the function helper does not add to it. Dots in a
    // package name become underscores, so game.props and Prop give game_props_Prop.
    for (const char* part :
         {"inline constexpr uint32_t classCount = 3;", "namespace game_props_Prop {",
          "namespace game_actors_Actor {", "namespace Loose {", "inline constexpr uint32_t classIndex"})
        EXPECT_TRUE(has(exports, part)) << part;
    // Member and script details must stay out of the exports header.
    for (const char* part : {"namespace instance", "memberNumbers", "namespace script0"})
        EXPECT_FALSE(has(exports, part)) << part;

    // The others text is matched anywhere in the file, so even a passing mention fails; "game_"
    // rules out both named packages at once.
    const struct {
        size_t file;
        const char* own;
        const char* others;
    } packages[] = {{1, "namespace game_props_Prop {", "Actor"},
                    {2, "namespace game_actors_Actor {", "Prop"},
                    {3, "namespace Loose {", "game_"}};
    for (const auto& p : packages) {
        const std::string& content = files[p.file].content;
        SCOPED_TRACE(files[p.file].name);
        EXPECT_TRUE(has(content, "#include \"TestConstants.h\""));
        EXPECT_TRUE(has(content, p.own));
        EXPECT_TRUE(has(content, "namespace instance {"));
        EXPECT_FALSE(has(content, p.others));
        EXPECT_FALSE(has(content, "classIndex")) << "indices are exported once";
    }
    EXPECT_TRUE(has(files[1].content, "constexpr uint32_t weight ="));
    // Index 4 is TestScripts.h, the last file.
    for (const char* part : {"namespace script0 {", "memberNumbers[]", "namespace multinames {"})
        EXPECT_TRUE(has(files[4].content, part)) << part;
}

}  // namespace
}  // namespace abcgen::decl::test
