// Filter lists and the filter Arrays of legacy scripts: an Array of legacy filter objects
// gives clones of their filters in element order, passing over every other element; a
// list gives a new Array of new objects holding clones; each object owns its filter.
#include <gtest/gtest.h>

#include "avm1/natives/LegacyFilterArrays.h"
#include "render/soft/filters/FilterList.h"
#include "tests/avm1/LegacyRuntimeFixture.h"

namespace avm1 {
namespace {

class LegacyFilterArrayTest : public LegacyRuntimeTest {
protected:
    ScriptObject* arrayOf(std::initializer_list<ScriptAtom> elements) {
        ScriptObject* array = player->createArray(uint32_t(elements.size()));
        int32_t index = 0;
        for (ScriptAtom element : elements) {
            array->setMember(name(std::to_string(index).c_str()), element, 0);
            ++index;
        }
        array->setMember(player->interned().length, ScriptAtom::fromInt(gc, index), kWriteIgnoresReadOnly);
        return array;
    }
    static render::BlurFilter* blur(double amount) {
        auto* filter = new render::BlurFilter();
        filter->blurX = filter->blurY = amount;
        return filter;
    }
};

TEST_F(LegacyFilterArrayTest, AnArrayGivesClonesOfItsFiltersInOrderAndSkipsOtherElements) {
    render::FilterList source;
    source.append(blur(3));
    source.append(new render::GlowFilter());
    source.append(blur(7));
    ScriptObject* made = source.toScriptArray(*player);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, kArrayObjectKind);
    EXPECT_EQ(player->atomToInt(player->findMemberValue(made, player->interned().length)), 3);
    ScriptAtom elements[3];
    for (int i = 0; i < 3; ++i) elements[i] = player->findMemberValue(made, name(std::to_string(i).c_str()));
    const int expectedKinds[] = {29, 30, 29};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ScriptObject* object = objectOf(elements[i]);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->kind, expectedKinds[i]);
        render::BitmapFilter* held = legacyFilterOf(elements[i]);
        ASSERT_NE(held, nullptr);
        EXPECT_NE(held, source.head) << "a clone, not the list's own filter";
    }

    // A plain object, a number and a plain object with a filter's kind byte are passed
    // over; the filters come back in element order.
    ScriptObject* impostor = player->createObject(0);
    impostor->kind = 29;
    ScriptObject* mixed =
        arrayOf({elements[2], object(player->createObject(0)), number(4), object(impostor), elements[0]});
    render::FilterList read;
    read.append(blur(1));
    read.fromScriptArray(*player, object(mixed));
    ASSERT_EQ(read.count, 2);
    EXPECT_NE(read.head, legacyFilterOf(elements[2])) << "the list owns clones";
    EXPECT_TRUE(read.head->equals(*source.tail));
    EXPECT_TRUE(read.tail->equals(*source.head));

    render::FilterList whole;
    whole.fromScriptArray(*player, object(made));
    EXPECT_TRUE(render::FilterList::equals(whole, source));

    // A value that is no object gives an empty list.
    whole.fromScriptArray(*player, number(2));
    EXPECT_EQ(whole.count, 0);
    EXPECT_EQ(whole.head, nullptr);
}

}  // namespace
}  // namespace avm1
