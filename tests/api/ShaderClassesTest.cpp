// The shader classes over a player's core: Shader and its ShaderData, ShaderInput and
// ShaderParameter with their checks, ShaderJob's start and its refusals, and the job
// manager running programs made here over ByteArray, Vector.<Number> and BitmapData
// targets on worker threads, waited for, polled and cancelled.

#include <bit>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "api/display/shader/ShaderJobManager.h"
#include "api/display/shader/ShaderJobObject.h"
#include "base/platform/PlatformProcessor.h"
#include "render/soft/shader/ShaderProgram.h"
#include "tests/api/CorePlayerWorld.h"
#include "tests/api/ScriptVectors.h"
#include "tests/render/ShaderProgramBuilder.h"

namespace Quenvar {
namespace {

using namespace render::testing;

class ShaderClassesTest : public CorePlayerWorldTest {
protected:
    void TearDown() override {
        CorePlayerWorldTest::TearDown();
        Zunder::setPlatformProcessorCount(0);
    }
    Atom displayClass(const char* name) { return definition(name, "vantor.display"); }
    Atom byteArray() { return construct(definition("ByteArray", "vantor.utils")); }
    Atom bitmapData(int width, int height) {
        return construct(displayClass("BitmapData"), {number(width), number(height), kTrueAtom, number(0)});
    }
    Atom shaderWithData() { return construct(displayClass("Shader"), {byteArray()}); }
    Atom newJob(Atom target, int width, int height) {
        return construct(displayClass("ShaderJob"),
                         {shaderWithData(), target, number(width), number(height)});
    }
    static ShaderJobObject* jobOf(Atom job) { return static_cast<ShaderJobObject*>(atomObject(job)); }
    double numberAt(Atom object, const char* name) { return core->toNumber(get(object, name)); }
};

// Registers 0 and 1 the output's x and y at the pixel, 2 and 3 the constants 7 and 1,
// written as the first `channels` floats of the pixel.
std::shared_ptr<const render::ShaderProgram> coordinateProgram(int32_t channels) {
    std::vector<render::ShaderRecord> body = {op(render::kShaderCoordinateX, 0),
                                              op(render::kShaderCoordinateY, 1),
                                              constant(2, 7),
                                              constant(3, 1),
                                              op(render::kShaderWriteOutput, 0, 0, 0, 0, 15),
                                              op(render::kShaderEndOfPass)};
    return std::make_shared<render::ShaderProgram>(withHeader(std::move(body), 4),
                                                   std::vector<render::ShaderProgramImage>{}, channels);
}

// Every pixel red 1, green 0, blue 0.2, alpha 1.
std::shared_ptr<const render::ShaderProgram> solidProgram() {
    std::vector<render::ShaderRecord> body = {constant(0, 1),
                                              constant(1, 0),
                                              constant(2, 0.2f),
                                              constant(3, 1),
                                              op(render::kShaderWriteOutput, 0, 0, 0, 0, 15),
                                              op(render::kShaderEndOfPass)};
    return std::make_shared<render::ShaderProgram>(withHeader(std::move(body), 4));
}

TEST_F(ShaderClassesTest, AShaderKeepsTheDataOfItsByteCode) {
    const Atom bare = construct(displayClass("Shader"));
    EXPECT_EQ(get(bare, "data"), kNullObjectAtom);
    EXPECT_EQ(textOf(get(bare, "precisionHint")), "full");

    const Atom shader = shaderWithData();
    const Atom data = get(shader, "data");
    ASSERT_TRUE(core->istype(
        data, static_cast<ClassClosure*>(atomObject(displayClass("ShaderData")))->ivtable()->traits()));
    // No byte code is read here: the data has no input or parameter properties.
    EXPECT_TRUE(forInNames(data).empty());
    // A null byte code is refused and the data stays.
    EXPECT_EQ(raised([&] { set(shader, "byteCode", kNullObjectAtom); }).errorId, 2007);
    EXPECT_EQ(get(shader, "data"), data);
    EXPECT_EQ(raised([&] { construct(displayClass("ShaderData"), {kNullObjectAtom}); }).errorId, 2007);
    // New byte code makes new data.
    set(shader, "byteCode", byteArray());
    EXPECT_NE(get(shader, "data"), data);

    // ShaderData is dynamic, Shader sealed.
    set(data, "weight", number(3));
    EXPECT_EQ(numberAt(data, "weight"), 3);
    EXPECT_EQ(raised([&] { set(shader, "weight", number(3)); }).errorId, 1056);
}

TEST_F(ShaderClassesTest, ThePrecisionHintTakesFullOrFastByValue) {
    const Atom shader = construct(displayClass("Shader"));
    // A string built at run time compares by its characters.
    const Atom built = call(text("fa"), "concat", {text("st")});
    set(shader, "precisionHint", built);
    EXPECT_EQ(textOf(get(shader, "precisionHint")), "fast");
    for (Atom refused : {text("FAST"), text(""), kNullObjectAtom}) {
        EXPECT_EQ(raised([&] { set(shader, "precisionHint", refused); }).errorId, 2004);
        EXPECT_EQ(textOf(get(shader, "precisionHint")), "fast");
    }
    set(shader, "precisionHint", text("full"));
    EXPECT_EQ(textOf(get(shader, "precisionHint")), "full");
}

TEST_F(ShaderClassesTest, AShaderParameterKeepsItsValueAndDescribesNothingByItself) {
    const Atom parameter = construct(displayClass("ShaderParameter"));
    EXPECT_EQ(get(parameter, "type"), kNullStringAtom);
    EXPECT_EQ(numberAt(parameter, "index"), 0);
    EXPECT_EQ(get(parameter, "value"), kNullObjectAtom);
    const Atom values = construct(definition("Array"), {number(1), number(2)});
    set(parameter, "value", values);
    EXPECT_EQ(get(parameter, "value"), values);
    set(parameter, "note", text("dynamic"));
    EXPECT_EQ(textOf(get(parameter, "note")), "dynamic");
}

TEST_F(ShaderClassesTest, AShaderInputTakesOnlyTheThreeImageKinds) {
    const Atom input = construct(displayClass("ShaderInput"));
    EXPECT_EQ(get(input, "input"), kNullObjectAtom);
    EXPECT_EQ(numberAt(input, "channels"), 0);
    EXPECT_EQ(numberAt(input, "index"), 0);
    set(input, "width", number(12));
    set(input, "height", number(-3));
    EXPECT_EQ(numberAt(input, "width"), 12);
    EXPECT_EQ(numberAt(input, "height"), -3);

    const Atom accepted[] = {bitmapData(2, 2), byteArray(), keep(numberVectorAtom(toplevel, {1, 2}))};
    for (Atom image : accepted) {
        set(input, "input", image);
        EXPECT_EQ(get(input, "input"), image);
    }
    const Atom last = accepted[2];
    const Atom refused[] = {kNullObjectAtom, text("image"), construct(definition("Object")),
                            keep(uintVectorAtom(toplevel, {1}))};
    for (Atom value : refused) {
        EXPECT_EQ(raised([&] { set(input, "input", value); }).errorId, 2004);
        EXPECT_EQ(get(input, "input"), last);
    }
}

TEST_F(ShaderClassesTest, AShaderJobStoresWhatItIsGiven) {
    const Atom bare = construct(displayClass("ShaderJob"));
    EXPECT_EQ(get(bare, "shader"), kNullObjectAtom);
    EXPECT_EQ(get(bare, "target"), kNullObjectAtom);
    EXPECT_EQ(numberAt(bare, "width"), 0);
    EXPECT_EQ(numberAt(bare, "height"), 0);
    // Never started: no rows over no rows.
    EXPECT_TRUE(std::isnan(numberAt(bare, "progress")));
    // A target that converts to false is not set.
    for (Atom falsy : {number(0), text("")})
        EXPECT_EQ(get(construct(displayClass("ShaderJob"), {kNullObjectAtom, falsy}), "target"),
                  kNullObjectAtom);
    const Atom target = byteArray();
    const Atom job = newJob(target, 3, 4);
    EXPECT_EQ(get(job, "target"), target);
    EXPECT_EQ(numberAt(job, "width"), 3);
    EXPECT_EQ(numberAt(job, "height"), 4);
    set(job, "target", text("anything"));
    EXPECT_EQ(textOf(get(job, "target")), "anything");
}

// Each refusal in the order of the checks, and none of them starts the job: a job that
// was refused is refused again for the same cause, never as already running.
TEST_F(ShaderClassesTest, StartRefusesInTheOrderOfItsChecks) {
    struct Case {
        const char* what;
        Atom shader;
        Atom target;
        int width;
        int32_t errorId;
        int classId;
    };
    const Case cases[] = {
        {"no shader", kNullObjectAtom, byteArray(), 2, 2007, Toplevel::kTypeErrorClass},
        {"no data", construct(displayClass("Shader")), byteArray(), 2, 2171, Toplevel::kArgumentErrorClass},
        {"no target", shaderWithData(), kNullObjectAtom, 2, 2007, Toplevel::kTypeErrorClass},
        {"a String target", shaderWithData(), text("pixels"), 2, 2004, Toplevel::kArgumentErrorClass},
        {"a ByteArray of width 0", shaderWithData(), byteArray(), 0, 2004, Toplevel::kArgumentErrorClass},
        // Every check passes, and no program is made of the byte code.
        {"no program", shaderWithData(), byteArray(), 2, 2004, Toplevel::kArgumentErrorClass},
        {"no program for a bitmap", shaderWithData(), bitmapData(3, 3), 0, 2004,
         Toplevel::kArgumentErrorClass},
    };
    for (const Case& c : cases) {
        const Atom job =
            construct(displayClass("ShaderJob"), {c.shader, c.target, number(c.width), number(2)});
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Raised refused = raised([&] { call(job, "start"); });
            EXPECT_EQ(refused.errorId, c.errorId) << c.what;
            EXPECT_EQ(refused.classId, c.classId) << c.what;
        }
        EXPECT_EQ(get(job, "target"), c.target) << c.what;
    }
    EXPECT_EQ(player->shaderJobs, nullptr);
}

// Six columns (a pass of four and a pass of two) over five rows split across four
// workers: each float pixel holds its own centre, and the ByteArray takes the rows in its
// byte order, length channels x 4 x width x height, position 0.
TEST_F(ShaderClassesTest, AWaitedJobWritesItsRowsIntoAByteArrayWithoutAnEvent) {
    Zunder::setPlatformProcessorCount(4);
    Listeners listeners(*this);
    for (const char* endian : {"littleEndian", "bigEndian"}) {
        const Atom target = byteArray();
        set(target, "endian", text(endian));
        const Atom job = newJob(target, 6, 5);
        call(job, "addEventListener", {text("complete"), listeners.listener("a")});
        jobOf(job)->startWith(true, [] { return coordinateProgram(4); });
        EXPECT_EQ(get(job, "target"), kNullObjectAtom) << endian;
        EXPECT_EQ(numberAt(job, "progress"), 1) << endian;
        ASSERT_EQ(numberAt(target, "length"), 4 * 4 * 6 * 5) << endian;
        EXPECT_EQ(numberAt(target, "position"), 0) << endian;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const double expected[] = {x + 0.5, y + 0.5, 7, 1};
                for (double value : expected)
                    ASSERT_EQ(core->toNumber(call(target, "readFloat")), value)
                        << endian << " " << x << "," << y;
            }
        EXPECT_EQ(raised([&] { call(job, "start"); }).errorId, 2172) << endian;
    }
    EXPECT_EQ(player->shaderJobs->workerCount(), 4);
    EXPECT_TRUE(Listeners::types().empty());
}

// A job not waited for completes in the frame's poll once every worker has done its band,
// with "complete" carrying the vector; two channels a pixel.
TEST_F(ShaderClassesTest, APolledJobFillsAVectorAndDispatchesComplete) {
    Zunder::setPlatformProcessorCount(3);
    Listeners listeners(*this);
    const Atom target = keep(numberVectorAtom(toplevel, {9, 9, 9}));
    const Atom job = newJob(target, 5, 7);
    call(job, "addEventListener", {text("complete"), listeners.listener("a")});
    jobOf(job)->startWith(false, [] { return coordinateProgram(2); });
    ShaderJobManager* manager = player->shaderJobs;
    ASSERT_NE(manager, nullptr);
    while (manager->hasJobs()) {
        manager->poll();
        std::this_thread::yield();
    }
    EXPECT_EQ(Listeners::types(), std::vector<std::string>{"complete"});
    EXPECT_EQ(numberAt(job, "progress"), 1);
    ASSERT_EQ(numberAt(target, "length"), 5 * 2 * 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(core->toNumber(get(target, std::to_string((y * 5 + x) * 2).c_str())), x + 0.5);
            EXPECT_EQ(core->toNumber(get(target, std::to_string((y * 5 + x) * 2 + 1).c_str())), y + 0.5);
        }
}

// A bitmap target sets the job's size from its surface, whatever width and height say,
// and gets 32-bit pixels.
TEST_F(ShaderClassesTest, AJobPaintsABitmapOfItsOwnSize) {
    Zunder::setPlatformProcessorCount(2);
    const Atom target = bitmapData(5, 3);
    const Atom job = newJob(target, 0, 0);
    jobOf(job)->startWith(true, [] { return solidProgram(); });
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(core->toNumber(call(target, "getPixel32", {number(x), number(y)})), double(0xFFFF0033u))
                << x << "," << y;
}

// A cancelled job leaves the queue in the poll without touching its target or
// dispatching; its progress then reads 1.
TEST_F(ShaderClassesTest, ACancelledJobCompletesWithoutAResult) {
    Zunder::setPlatformProcessorCount(2);
    Listeners listeners(*this);
    const Atom target = byteArray();
    const Atom job = newJob(target, 64, 64);
    call(job, "addEventListener", {text("complete"), listeners.listener("a")});
    jobOf(job)->startWith(false, [] { return coordinateProgram(4); });
    call(job, "cancel");
    ShaderJobManager* manager = player->shaderJobs;
    while (manager->hasJobs()) {
        manager->poll();
        std::this_thread::yield();
    }
    EXPECT_TRUE(Listeners::types().empty());
    EXPECT_EQ(numberAt(target, "length"), 0);
    EXPECT_EQ(numberAt(job, "progress"), 1);
}

// With the player's thread list full no worker thread starts; the work of each slot is
// then done by the thread that started the job, so the job still completes.
TEST_F(ShaderClassesTest, AJobCompletesWhenNoWorkerThreadCanStart) {
    Zunder::setPlatformProcessorCount(2);
    std::vector<std::unique_ptr<Zunder::TSafeThread>> occupants;
    while (player->threads.count() < Zunder::ThreadList::kMaxThreads) {
        occupants.push_back(std::make_unique<Zunder::TSafeThread>());
        player->threads.add(occupants.back().get());
    }
    const Atom target = byteArray();
    const Atom job = newJob(target, 3, 2);
    jobOf(job)->startWith(true, [] { return coordinateProgram(1); });
    ASSERT_EQ(numberAt(target, "length"), 4 * 3 * 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(core->toNumber(call(target, "readFloat")), x + 0.5);
    for (auto& occupant : occupants) player->threads.remove(occupant.get());
}

// Jobs still running when the player closes are cancelled and their workers stopped.
TEST_F(ShaderClassesTest, ClosingThePlayerStopsItsWorkers) {
    Zunder::setPlatformProcessorCount(4);
    const Atom job = newJob(byteArray(), 512, 512);
    jobOf(job)->startWith(false, [] { return coordinateProgram(4); });
    EXPECT_EQ(player->threads.count(), 4u);
    player->close();
    EXPECT_EQ(player->shaderJobs, nullptr);
    EXPECT_EQ(player->threads.count(), 0u);
}

// A ShaderFilter keeps a Shader that has data and refuses one without; using it asks
// the program factory, which makes none here: 2004 at applyFilter.
TEST_F(ShaderClassesTest, AShaderFilterTakesAShaderWithDataButGetsNoProgram) {
    const Atom filter = construct(definition("ShaderFilter", "vantor.filters"));
    EXPECT_EQ(raised([&] { set(filter, "shader", construct(displayClass("Shader"))); }).errorId, 2171);
    EXPECT_EQ(get(filter, "shader"), kNullObjectAtom);
    const Atom shader = shaderWithData();
    set(filter, "shader", shader);
    EXPECT_EQ(get(filter, "shader"), shader);
    const Atom bitmap = bitmapData(2, 2);
    const Atom area =
        construct(definition("Rectangle", "vantor.geom"), {number(0), number(0), number(2), number(2)});
    const Atom origin = construct(definition("Point", "vantor.geom"));
    EXPECT_EQ(raised([&] { call(bitmap, "applyFilter", {bitmap, area, origin, filter}); }).errorId, 2004);
}

}  // namespace
}  // namespace Quenvar
