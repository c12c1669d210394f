// Screen over a player whose screen service answers what the test sets: the main screen,
// the list of screens and the screens a rectangle meets as fresh Screen snapshots, the
// rectangle's rounding, the lists the platform does not give, the privilege the statics
// ask for, and a Screen that script cannot construct.

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/display/window/ScreenObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/ScreenService.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using coreplayer::ScreenRecord;
using Records = std::optional<std::vector<ScreenRecord>>;

// What the platform answers, and the rectangles it was asked about.
struct ScreenAnswers {
    std::optional<ScreenRecord> main;
    // An unset optional and an empty vector are different answers: script gets null for the first
    // and an Array of length 0 for the second.
    Records all;
    Records inRect;
    // Grows by one for each rectangle query, so a test that counts queries clears it first.
    std::vector<Zunder::SRECT> asked;
};

// Holds the answers by reference, so a test can change them between two reads and a service made
// earlier gives the new ones. The answers must outlive it.
class AnsweringService : public coreplayer::ScreenService {
public:
    explicit AnsweringService(ScreenAnswers& answers) : m_answers(answers) {}
    Records screens() override { return m_answers.all; }
    std::optional<ScreenRecord> mainScreen() override { return m_answers.main; }
    Records screensInRect(const Zunder::SRECT& rect) override {
        m_answers.asked.push_back(rect);
        return m_answers.inRect;
    }

private:
    ScreenAnswers& m_answers;
};

class ScreenPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    std::unique_ptr<coreplayer::ScreenService> createScreenService() override {
        return std::make_unique<AnsweringService>(answers);
    }
    ScreenAnswers answers;
};

// The edges come in the order xmin, xmax, ymin, ymax, not as x, y, width, height.
ScreenRecord record(Zunder::SRECT bounds, Zunder::SRECT visible, int32_t depth) {
    ScreenRecord made;
    made.bounds = bounds;
    made.visibleBounds = visible;
    made.colorDepth = depth;
    return made;
}

const ScreenRecord kPhone = record({0, 750, 0, 1334}, {0, 750, 0, 1294}, 32);
// A negative origin and four different edges make a mixed-up edge visible: x is -200, y is 50, the
// width is 300 - (-200) = 500 and the height 150 - 50 = 100.
const ScreenRecord kSide = record({-200, 300, 50, 150}, {-190, 290, 60, 140}, 24);

class ScreenTest : public PlayerStageWorld<ScreenPlayer> {
protected:
    Atom screenClass() { return definition("Screen", "vantor.display"); }
    ScreenAnswers& answers() { return player->answers; }
    // Passes the doubles on unrounded, so any rounding a test sees comes from the call that
    // receives the Rectangle.
    Atom rectangle(double x, double y, double width, double height) {
        return keep(construct(definition("Rectangle", "vantor.geom"),
                              {number(x), number(y), number(width), number(height)}));
    }
    // x, y, width, height and the depth as the script reads them.
    std::string describe(Atom screen) {
        std::string out;
        for (const char* field : {"bounds", "visibleBounds"}) {
            const Atom rect = get(screen, field);
            // An empty Screen has null rectangles; each gives the word "null" in place of its four
            // numbers, so the whole reads "null null 0".
            if (rect == kNullObjectAtom) {
                out += "null ";
                continue;
            }
            // The cast to an integer makes 750 print as "750", where to_string of a double would
            // give "750.000000". The height ends a rectangle, so a space follows it instead of a
            // comma.
            for (const char* part : {"x", "y", "width", "height"})
                out += std::to_string(int64_t(core->toNumber(get(rect, part)))) +
                       (std::string(part) == "height" ? " " : ",");
        }
        return out + std::to_string(int64_t(core->toNumber(get(screen, "colorDepth"))));
    }
    std::vector<std::string> describeList(Atom list) {
        std::vector<std::string> out;
        // The cast is unchecked: the list must be an Array, so a list that may be null has to be
        // ruled out before this is called.
        auto* array = static_cast<ArrayObject*>(atomObject(list));
        for (uint32_t i = 0; i < array->getLength(); ++i) out.push_back(describe(array->getUintProperty(i)));
        return out;
    }
};

TEST_F(ScreenTest, TheMainScreenIsANewSnapshotInPixelsEachTime) {
    answers().main = kPhone;
    // Kept because it is compared with the second Screen and described again after the platform's
    // answer has changed.
    const Atom first = keep(get(screenClass(), "mainScreen"));
    EXPECT_EQ(describe(first), "0,0,750,1334 0,0,750,1294 32");
    EXPECT_EQ(get(first, "bounds"), get(first, "bounds")) << "every read is the same Rectangle";

    answers().main = kSide;
    const Atom second = keep(get(screenClass(), "mainScreen"));
    EXPECT_NE(first, second);
    EXPECT_EQ(describe(second), "-200,50,500,100 -190,60,480,80 24");
    EXPECT_EQ(describe(first), "0,0,750,1334 0,0,750,1294 32") << "a Screen never changes";

    // With no record the getter still returns a Screen object, not null; its rectangles are null
    // and its depth is 0.
    answers().main.reset();
    EXPECT_EQ(describe(keep(get(screenClass(), "mainScreen"))), "null null 0")
        << "no main screen: an empty Screen";
}

TEST_F(ScreenTest, TheScreensListKeepsThePlatformsOrderAndItsAbsence) {
    struct Case {
        const char* what;
        Records all;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"two screens",
         std::vector<ScreenRecord>{kPhone, kSide},
         {"0,0,750,1334 0,0,750,1294 32", "-200,50,500,100 -190,60,480,80 24"}},
        {"an empty list", std::vector<ScreenRecord>{}, {}},
    };
    for (const Case& c : cases) {
        answers().all = c.all;
        const Atom list = keep(get(screenClass(), "screens"));
        // Stops here on null, since describeList needs a real Array even for the empty case.
        ASSERT_NE(list, kNullObjectAtom) << c.what;
        EXPECT_EQ(describeList(list), c.expected) << c.what;
    }
    answers().all.reset();
    EXPECT_EQ(get(screenClass(), "screens"), kNullObjectAtom) << "no list";
}

// Each value is rounded on its own, halves to even, so the far edges are not the rounded
// sums: x 0.5 and width 0.5 give xmin 0 and xmax 0, where the sum 1 would give 1.
TEST_F(ScreenTest, TheRectangleIsRoundedValueByValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double x, y, width, height;
        // The edges the platform should be asked about, in the order xmin, xmax, ymin, ymax.
        Zunder::SRECT edges;
    };
    // In the halves case y 1.5 becomes 2 and height 2.5 becomes 2, so ymax is 4. The negative size
    // gives xmax 100 - 30 = 70, left below xmin rather than swapped. In the NaN case y 5 with
    // height 0 gives ymax 5. In the huge case each value is limited to 1073741823 either way
    // before the addition, so xmax is 1073741823 + 1073741823 = 2147483646, which still fits a
    // signed 32-bit integer.
    const Case cases[] = {
        {"whole values", 10, 20, 30, 40, {10, 40, 20, 60}},
        {"halves to even", 0.5, 1.5, 0.5, 2.5, {0, 0, 2, 4}},
        {"values below a half", 0.4, -0.4, 0.4, 0.4, {0, 0, 0, 0}},
        {"a negative size is kept", 100, 100, -30, -20, {100, 70, 100, 80}},
        {"NaN counts as 0", nan, 5, nan, nan, {0, 0, 5, 5}},
        {"huge values stay inside an integer",
         1e300,
         -1e300,
         1e300,
         0,
         {1073741823, 2147483646, -1073741823, -1073741823}},
    };
    // The answer is the same for every case, as only the rectangle that reaches the service
    // varies.
    answers().inRect = std::vector<ScreenRecord>{kPhone};
    for (const Case& c : cases) {
        // Drops the previous case's query, so that the count of 1 below proves one query per call
        // and entry 0 belongs to this case.
        answers().asked.clear();
        const Atom list =
            keep(call(screenClass(), "getScreensForRectangle", {rectangle(c.x, c.y, c.width, c.height)}));
        // Must stop the test on failure, because the next line takes a reference to the first
        // entry.
        ASSERT_EQ(answers().asked.size(), 1u) << c.what;
        const Zunder::SRECT& asked = answers().asked[0];
        EXPECT_EQ(asked.xmin, c.edges.xmin) << c.what;
        EXPECT_EQ(asked.xmax, c.edges.xmax) << c.what;
        EXPECT_EQ(asked.ymin, c.edges.ymin) << c.what;
        EXPECT_EQ(asked.ymax, c.edges.ymax) << c.what;
        EXPECT_EQ(describeList(list), std::vector<std::string>{"0,0,750,1334 0,0,750,1294 32"}) << c.what;
    }
}

TEST_F(ScreenTest, ScreensForARectangleAnswerTheListOrItsAbsence) {
    answers().inRect = std::vector<ScreenRecord>{};
    EXPECT_TRUE(
        describeList(keep(call(screenClass(), "getScreensForRectangle", {rectangle(0, 0, 1, 1)}))).empty());
    answers().inRect.reset();
    EXPECT_EQ(call(screenClass(), "getScreensForRectangle", {rectangle(0, 0, 1, 1)}), kNullObjectAtom);

    // The two calls above each left a rectangle here; without the clear the check for no query
    // would fail.
    answers().asked.clear();
    const Raised error = raised([&] { call(screenClass(), "getScreensForRectangle", {kNullObjectAtom}); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << error.message;
    EXPECT_EQ(error.errorId, ErrorId::NullPointer);
    EXPECT_TRUE(answers().asked.empty()) << "the platform is not asked";
}

// Application and runtime content hold the "screen" privilege; other sandboxes are refused
// with a SecurityError naming it, before the platform is asked.
TEST_F(ScreenTest, EveryStaticNeedsTheScreenPrivilege) {
    answers().main = kPhone;
    answers().all = std::vector<ScreenRecord>{kPhone};
    answers().inRect = std::vector<ScreenRecord>{kPhone};
    // Built before a sandbox's frame is entered, so that inside the loop only the statics
    // themselves run under that sandbox.
    const Atom rect = rectangle(0, 0, 10, 10);
    for (auto [sandbox, held] : kSandboxPrivilegeCases) {
        // Makes code of this sandbox the caller until the end of the loop body, so the three
        // statics are judged by its privileges.
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, sandbox));
        answers().asked.clear();
        const std::vector<std::pair<const char*, std::function<void()>>> statics = {
            {"mainScreen", [&] { get(screenClass(), "mainScreen"); }},
            {"screens", [&] { get(screenClass(), "screens"); }},
            {"getScreensForRectangle", [&] { call(screenClass(), "getScreensForRectangle", {rect}); }},
        };
        for (const auto& [name, body] : statics) {
            // The statics return nothing here, while the callable given to attempt returns an
            // Atom, hence the undefined value.
            const Outcome outcome = attempt([&] {
                body();
                return kUndefinedAtom;
            });
            EXPECT_EQ(outcome.threw, !held) << name << " " << sandbox;
            // A sandbox that holds the privilege raised no error, so there is none to look at.
            if (held) continue;
            const Raised& error = outcome.error;
            EXPECT_EQ(error.classId, coreplayer::PlayerToplevel::kSecurityErrorClass)
                << name << " " << sandbox;
            EXPECT_EQ(error.message, "screen") << name << " " << sandbox;
        }
        // Only getScreensForRectangle records a query, so the count is 1 and not 3 when all three
        // statics succeed. A count of 0 shows that the refusal came before the service was
        // reached.
        EXPECT_EQ(answers().asked.size(), held ? 1u : 0u) << sandbox;
    }
}

TEST_F(ScreenTest, ScriptCannotConstructAScreen) {
    // Looking the class up succeeds, as the statics need it; it is the construction that raises
    // the error.
    const Raised error = raised([&] { construct(screenClass()); });
    EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass) << error.message;
    EXPECT_EQ(error.errorId, ErrorId::CannotInstantiate);
}

}  // namespace
}  // namespace Quenvar
