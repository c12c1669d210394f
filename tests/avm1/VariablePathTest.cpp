// The canonical text of variable paths, from clips and by absolute, level, dot, slash
// and parent paths under the running code's rules, and the table of bound text fields
// keyed by it.
#include <gtest/gtest.h>

#include <string>

#include "avm1/core/EditTextTable.h"
#include "player/core/CorePlayer.h"
#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {

namespace {

using coreplayer::SObject;

class VariablePathTest : public ClipTreeTest {};

}  // namespace

TEST_F(VariablePathTest, EveryPathOfAVariableGivesOneText) {
    load(nestedClips(7));
    // Each path is read from the root clip (r), outer (o) or inner (i).
    struct Case {
        int version;
        char from;
        std::string path;
        std::string canonical;
    } cases[] = {
        {7, 'i', "v", "_level0/outer/inner:v"},
        {7, 'r', "/outer/inner:v", "_level0/outer/inner:v"},
        {7, 'r', "outer.inner.v", "_level0/outer/inner:v"},
        {7, 'o', "inner:v", "_level0/outer/inner:v"},
        {7, 'r', "v", "_level0:v"},
        {6, 'i', "_level1.x", "_level1:x"},  // no such level: normalized
        {7, 'i', "../e:v", "_level0/outer/e:v"},
        {7, 'i', "../../Other/e:v", "_level0/Other/e:v"},
        {7, 'i', "_parent._parent.w", "_level0:w"},  // the root found, named as normalized
        {7, 'i', "_root:w", "_level0:w"},
        {7, 'i', "_root.missing.v", "_level0/missing:v"},
        {7, 'i', "_global.v", "_global:v"},
        {5, 'i', "_global.v", "_level0/outer/inner/_global:v"},  // no _global before SWF 6
        {4, 'i', "a.b", "_level0/outer/inner:a.b"},              // legacy code: no dot syntax
        {4, 'i', "_parent/v", "_level0/outer/inner/_parent:v"},
        {7, 'i', "/missing:v", "_level0/missing:v"},
        {7, 'i', "::v", "_level0/outer/inner:v"},
        {7, 'r', std::string(130, 'x'), "_level0/" + std::string(127, 'x') + ":xxx"},
    };
    for (const Case& c : cases) {
        runCode(c.version);
        SObject* from = c.from == 'r' ? root() : c.from == 'o' ? outer() : inner();
        EXPECT_EQ(player->canonicalVariablePath(from->timeline, c.path.c_str()), c.canonical)
            << "SWF " << c.version << " " << c.path;
    }
    EXPECT_EQ(player->normalizeVariablePath(nullptr, "a/b"), "_level0/a:b");
    EXPECT_EQ(player->normalizeVariablePath(root(), ""), "_level0");
}

TEST_F(VariablePathTest, BoundFieldsChainByPath) {
    int fieldA = 0, fieldB = 0, fieldC = 0;
    auto* a = reinterpret_cast<textclassic::RichEdit*>(&fieldA);
    auto* b = reinterpret_cast<textclassic::RichEdit*>(&fieldB);
    auto* c = reinterpret_cast<textclassic::RichEdit*>(&fieldC);
    EditTextTable table;
    const std::string path = "_level0/a:v";
    table.add(path, a);
    table.add(path, b);
    table.add(path, c);
    EXPECT_EQ(table.first(path), c);
    EXPECT_EQ(table.next(c), b);
    EXPECT_EQ(table.next(b), a);
    table.remove(path, b);  // from the middle
    EXPECT_EQ(table.next(c), a);
    table.remove(path, c);  // the head: its successor leads
    EXPECT_EQ(table.first(path), a);
    table.remove("_level0/other:v", a);  // another path: nothing
    EXPECT_EQ(table.first(path), a);
    table.remove(path, a);  // the last: the path goes
    EXPECT_EQ(table.first(path), nullptr);
    EXPECT_TRUE(table.empty());
}

}  // namespace avm1
