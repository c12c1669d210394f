// The collector's stress schedule (greedy marking, a slice at every allocation) does
// work per allocation that the heap's size does not raise: building four times as much
// costs about four times the marking work, as script code building large objects and
// arrays does it.

#include <string>

#include "tests/scriptlib/JSONTestSupport.h"

namespace Quenvar {
namespace {

class StressScheduleTest : public JSONWorldTest {
protected:
    using Build = void (StressScheduleTest::*)(int size);

    // The marking work (pointers and scanned words looked at) of a build under the
    // stress schedule.
    uint64_t markingWorkOf(Build build, int size) {
        gc->setGreedy(true);
        const uint64_t before = gc->pointersVisited();
        (this->*build)(size);
        return gc->pointersVisited() - before;
    }

public:
    // The builds, named in the cases. Every build names its properties afresh, so that
    // each interns as many names as it makes properties. Values are boxed doubles, so
    // that every store goes through a barrier.
    void parseObject(int size) {
        const std::string prefix = "\"b" + std::to_string(++m_builds) + "k";
        std::string text = "{";
        for (int i = 0; i < size; ++i)
            text += (i ? "," : "") + prefix + std::to_string(i) + "\":" + std::to_string(i);
        parse(text + "}");
    }
    void setProperties(int size) {
        const std::string prefix = "b" + std::to_string(++m_builds) + "p";
        const Atom object = newObject();
        for (int i = 0; i < size; ++i)
            set(object, (prefix + std::to_string(i)).c_str(), core->doubleToAtom(i + 0.5));
    }
    void fillArray(int size) {
        ScriptObject* array = atomObject(newArray());
        for (int i = 0; i < size; ++i) array->setUintProperty(uint32_t(i), core->doubleToAtom(i + 0.5));
    }

private:
    int m_builds = 0;
};

TEST_F(StressScheduleTest, BuildingFourTimesAsMuchCostsAboutFourTimesTheMarkingWork) {
    constexpr int kSize = 4000;
    const struct Case {
        const char* what;
        Build build;
    } cases[] = {
        {"JSON.parse of an object", &StressScheduleTest::parseObject},
        {"an object given its dynamic properties one by one", &StressScheduleTest::setProperties},
        {"an array filled by stores", &StressScheduleTest::fillArray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t small = markingWorkOf(c.build, kSize);
        const uint64_t large = markingWorkOf(c.build, 4 * kSize);
        EXPECT_LE(large, 6 * small) << "size " << kSize << ": " << small << ", four times: " << large;
    }
}

}  // namespace
}  // namespace Quenvar
