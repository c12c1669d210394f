// The filter event of a connection's messages: its two public byte arrays as given,
// shared by a clone, and its text under the name "NetTransformEvent".

#include <gtest/gtest.h>

#include "tests/api/NetworkWorld.h"

namespace Quenvar {
namespace {

using NetFilterEventTest = NetworkWorld;

TEST_F(NetFilterEventTest, KeepsItsHeaderAndDataAndClonesThemUnderItsPrintedName) {
    const Atom eventClass = definition("NetFilterEvent", "vantor.events");
    const Atom bare = keep(construct(eventClass, {text("filter")}));
    EXPECT_EQ(get(bare, "header"), kNullObjectAtom);
    EXPECT_EQ(get(bare, "data"), kNullObjectAtom);
    EXPECT_EQ(textOf(call(bare, "toString")),
              "[NetTransformEvent type=\"filter\" bubbles=false cancelable=false eventPhase=2 header=null "
              "data=null]");

    const Atom header = keep(construct(definition("ByteArray", "vantor.utils")));
    const Atom data = keep(construct(definition("ByteArray", "vantor.utils")));
    const Atom event = keep(construct(eventClass, {text("filter"), kTrueAtom, kTrueAtom, header, data}));
    EXPECT_EQ(get(event, "header"), header);
    EXPECT_EQ(get(event, "data"), data);
    const Atom copy = keep(call(event, "clone"));
    EXPECT_NE(copy, event);
    EXPECT_EQ(get(copy, "header"), header) << "the clone shares the arrays";
    EXPECT_EQ(get(copy, "data"), data);
    EXPECT_EQ(get(copy, "bubbles"), kTrueAtom);
    EXPECT_EQ(get(copy, "cancelable"), kTrueAtom);
    // The fields are public and writable.
    set(copy, "data", kNullObjectAtom);
    EXPECT_EQ(get(copy, "data"), kNullObjectAtom);
    EXPECT_EQ(get(event, "data"), data) << "the original keeps its own";
}

}  // namespace
}  // namespace Quenvar
