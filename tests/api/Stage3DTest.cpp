// Stage3D and Context3D from scripts over a recording backend core, which the player's
// component factory makes as a platform would: the stage's one Stage3D requests a
// context, the view's poll creates it and "context3DCreate" is heard; buffers and a
// Vessik program are uploaded, constants set, a triangle drawn and presented; every
// misuse raises the first applicable error with its id and text; disposal orphans the
// resources, and a context lost after a present is replaced by a new one.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "api/display3D/Context3DObject.h"
#include "api/display3D/Stage3DObject.h"
#include "devtools/PlayerTelemetryAgent.h"
#include "devtools/telemetry/Telemetry.h"
#include "devtools/telemetry/TelemetryConfig.h"
#include "player/script/ComponentFactory.h"
#include "player/view/View.h"
#include "stage3d/core/Context3DCore.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/api/Stage3DWorld.h"
#include "tests/devtools/RecordingTelemetryTransport.h"
#include "tests/player/TestViewClient.h"
#include "tests/scriptlib/MiniAmf3Reader.h"
#include "tests/stage3d/Context3DTestSupport.h"
#include "tests/stage3d/VessikAssembler.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using stage3dtest::RecordingContext3D;
using Stage3DTest = Stage3DWorld;

// requestContext3D only records the wish: until poll() runs, no event is heard and context3D reads
// null. One poll then makes the context, stores it and dispatches the event, so a script must wait
// for the event before it uses context3D.
TEST_F(Stage3DTest, TheStageHasOneStage3DWhoseRequestIsAnsweredAtThePoll) {
    const Atom list = get(stage, "stage3Ds");
    EXPECT_EQ(core->toInt32(get(list, "length")), 1);
    // The second read must give the same atom, not an equal new list, because the comparison is by
    // identity.
    EXPECT_EQ(get(stage, "stage3Ds"), list);
    const Atom target = stage3D();
    listenForContext(target);
    call(target, "requestContext3D", {text("auto"), text("standard")});
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(get(target, "context3D"), kNullObjectAtom);
    poll();
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_NE(heard()[0].find("context3DCreate"), std::string::npos) << heard()[0];
    const Atom context = get(target, "context3D");
    ASSERT_TRUE(isObjectAtom(context));
    EXPECT_EQ(textOf(get(context, "profile")), "standard");
    EXPECT_EQ(textOf(get(context, "driverInfo")), "Recording (Standard)");
    // The profile text of the script reaches the platform as the number of stage3d::Profile, so
    // this checks the mapping as well as the call.
    EXPECT_EQ(platform->lastProfile, int32_t(stage3d::Profile::Standard));
}

// An undecided platform leaves the request as it was and nothing is dispatched, so the next poll
// asks again. A refusal ends the request with one event whose text carries error 3702; the script
// call itself raises nothing in either case.
TEST_F(Stage3DTest, AnUndecidedPlatformKeepsTheRequestAndARefusalIsAnErrorEvent) {
    const Atom target = stage3D();
    listenForContext(target);
    platform->undecidedOnce = true;
    // Without arguments the request falls back on the defaults for mode and profile, and it still
    // waits for the poll like a request that names them.
    call(target, "requestContext3D", {});
    poll();
    EXPECT_TRUE(stage3DObject()->requestPending());
    EXPECT_TRUE(heard().empty());
    platform->refuse = true;
    poll();
    EXPECT_FALSE(stage3DObject()->requestPending());
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_NE(heard()[0].find("3702"), std::string::npos) << heard()[0];
}

// The list says what the script can work with and deviceProfile what the device can serve; the
// result is the highest profile that satisfies both. In the last row the list holds
// baselineConstrained and baseline, and the context gets baseline. If no listed profile can be
// served, context3D stays null.
TEST_F(Stage3DTest, MatchingProfilesSettlesOnTheHighestTheDeviceServes) {
    struct Case {
        uint32_t device;
        std::vector<const char*> accepted;
        const char* profile;  // null: no context
    };
    const std::vector<Case> cases = {
        {4, {"enhanced", "standard", "baseline"}, "standard"},
        {6, {"enhanced", "standard"}, "standard"},  // enhanced is dropped at API version 61
        {1, {"standard"}, nullptr},
        {2, {"baselineConstrained", "baseline"}, "baseline"},
    };
    for (const Case& c : cases) {
        // The API version decides whether "enhanced" counts at all. The second row shows it: the
        // device number is the highest in the table, yet the context settles on standard.
        player->apiVersion = 61;
        platform->deviceProfile = c.device;
        const Atom target = stage3D();
        listenForContext(target);
        call(target, "requestContext3DMatchingProfiles", {profileNames(c.accepted)});
        poll();
        const Atom context = get(target, "context3D");
        if (!c.profile) {
            EXPECT_EQ(context, kNullObjectAtom) << c.device;
            // A row without a context has nothing to dispose. Its poll has already settled the
            // request, so the next row may ask with another list and does not meet the error for a
            // pending request.
            continue;
        }
        ASSERT_TRUE(isObjectAtom(context)) << c.device;
        EXPECT_EQ(textOf(get(context, "profile")), c.profile);
        // The same Stage3D serves the next row, so this context has to go first. The false
        // argument asks for no replacement; a pending one would make the next row's different
        // request fail.
        call(context, "dispose", {kFalseAtom});
    }
}

// Several rows break more than one rule or sit right at a limit, so they fix the order of the
// checks too. The first row has neither a listener nor a valid mode, and the missing listener is
// what gets reported.
TEST_F(Stage3DTest, RequestMisuseRaisesTheFirstApplicableError) {
    struct Case {
        const char* what;
        // Runs when its row is reached, so the atoms for the arguments are made then and not while
        // the table is built.
        std::function<void(Atom)> request;
        // False takes the context3DCreate listener away for this row alone.
        bool listening;
        int classId;
        int errorId;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no listener, bad mode", [&](Atom t) { call(t, "requestContext3D", {text("bad")}); }, false,
         Toplevel::kArgumentErrorClass, 3688,
         "Error #3688: You must add an event listener for the context3DCreate event before requesting a new "
         "Context3D."},
        {"null mode", [&](Atom t) { call(t, "requestContext3D", {kNullObjectAtom}); }, true,
         Toplevel::kTypeErrorClass, 2007, "Error #2007: Parameter renderMode must be non-null."},
        {"unknown mode", [&](Atom t) { call(t, "requestContext3D", {text("metal")}); }, true,
         Toplevel::kArgumentErrorClass, 2008,
         "Error #2008: Parameter renderMode must be one of the accepted values."},
        {"unknown profile",
         [&](Atom t) {
             // The mode is valid here, so the check gets as far as the profile and the message
             // names that parameter.
             call(t, "requestContext3D", {text("auto"), text("best")});
         },
         true, Toplevel::kArgumentErrorClass, 2008,
         "Error #2008: Parameter profile must be one of the accepted values."},
        {"enhanced at 61",
         [&](Atom t) {
             // At this API version a single request for "enhanced" is refused just like an unknown
             // name. The list form differs: there the entry is dropped and the other profiles are
             // still tried.
             call(t, "requestContext3D", {text("auto"), text("enhanced")});
         },
         true, Toplevel::kArgumentErrorClass, 2008,
         "Error #2008: Parameter profile must be one of the accepted values."},
        {"null profiles", [&](Atom t) { call(t, "requestContext3DMatchingProfiles", {kNullObjectAtom}); },
         true, Toplevel::kArgumentErrorClass, 1508,
         "Error #1508: The value specified for argument profiles is invalid."},
        {"empty profiles", [&](Atom t) { call(t, "requestContext3DMatchingProfiles", {profileNames({})}); },
         true, Toplevel::kArgumentErrorClass, 2008,
         "Error #2008: Parameter profiles must be one of the accepted values."},
        {"x too large", [&](Atom t) { set(t, "x", number(8192)); }, true, Toplevel::kArgumentErrorClass, 2006,
         "Error #2006: The supplied index is out of bounds."},
        {"y NaN", [&](Atom t) { set(t, "y", number(NAN)); }, true, Toplevel::kArgumentErrorClass, 2006,
         "Error #2006: The supplied index is out of bounds."},
    };
    player->apiVersion = 61;
    const Atom target = stage3D();
    listenForContext(target);
    for (const Case& c : cases) {
        // The listener has to be removed by the same function object it was added with, which is
        // looked up under "describer". It is put back after the row, since the later rows must get
        // past the listener check to reach their own.
        if (!c.listening)
            call(target, "removeEventListener", {text("context3DCreate"), listeners->listener("describer")});
        const Raised error = raised([&] { c.request(target); });
        EXPECT_EQ(error.classId, c.classId) << c.what;
        EXPECT_EQ(error.errorId, c.errorId) << c.what;
        EXPECT_EQ(error.message, c.message) << c.what;
        if (!c.listening) listenForContext(target);
    }
    // A refused call must not leave a request behind, or a later poll would create a context that
    // nobody asked for.
    EXPECT_FALSE(stage3DObject()->requestPending());
}

// No poll runs in this test, so the first request stays pending throughout. Repeating it with the
// same mode and profile is accepted quietly, while a different profile raises 3685.
TEST_F(Stage3DTest, APendingRequestTakesOnlyItsOwnRepeat) {
    const Atom target = stage3D();
    listenForContext(target);
    call(target, "requestContext3D", {text("auto"), text("baseline")});
    call(target, "requestContext3D", {text("auto"), text("baseline")});
    EXPECT_EQ(raised([&] {
                  call(target, "requestContext3D", {text("auto"), text("standard")});
              }).errorId,
              3685);
    // The list form is not taken as a repeat even though its one entry is the pending profile.
    EXPECT_EQ(raised([&] {
                  call(target, "requestContext3DMatchingProfiles", {profileNames({"baseline"})});
              }).errorId,
              3685);
    set(target, "x", number(10));
    set(target, "x", number(10));
    EXPECT_EQ(core->toNumber(get(target, "x")), 10);
}

// Follows one frame from the script's calls to the backend: resources, state, clear, draw,
// present. The second half then separates three kinds of draw failure: a backend that fails, a
// range that makes no sense, and a failure with error checking turned off.
TEST_F(Stage3DTest, BuffersAndAProgramDrawATrianglePresentedOnTheBackBuffer) {
    const Atom context = readyContext();
    EXPECT_EQ(core->toInt32(get(context, "backBufferWidth")), 64);
    // Three vertices of four 32-bit values each, so the upload below needs 3 * 4 = 12 numbers: one
    // x, y, z, w position for each vertex.
    const Atom vertices = call(context, "createVertexBuffer", {intToAtom(3), intToAtom(4)});
    call(vertices, "uploadFromVector",
         {numbers({0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1}), intToAtom(0), intToAtom(3)});
    const Atom triangle = call(context, "createIndexBuffer", {intToAtom(3)});
    call(triangle, "uploadFromVector", {indices({0, 1, 2}), intToAtom(0), intToAtom(3)});
    const Atom program = call(context, "createProgram");
    call(program, "upload",
         {programBytes(stage3d::vessiktest::minimalVertex()),
          programBytes(stage3d::vessiktest::minimalFragment())});
    set(context, "enableErrorChecking", kTrueAtom);
    call(context, "setProgram", {program});
    // The format float4 at offset 0 takes up the whole vertex of four values. A longer vertex
    // would need a larger size when the buffer is created.
    call(context, "setVertexBufferAt", {intToAtom(0), vertices, intToAtom(0), text("float4")});
    call(context, "setProgramConstantsFromVector", {text("fragment"), intToAtom(0), numbers({1, 0, 0, 1})});
    call(context, "clear", {number(0), number(0), number(0), number(1)});
    // No first index or count is given, so the whole buffer is drawn: 3 indices make the 1
    // triangle that the backend's state shows below.
    call(context, "drawTriangles", {triangle});
    // The platform keeps a pointer to the backend it made last, which lets the test look behind
    // the script object at the state that really arrived.
    RecordingContext3D* backend = platform->made;
    EXPECT_TRUE(backend->validateDraw(backend->state(), nullptr));
    call(context, "present");
    EXPECT_EQ(backend->presents, 1);
    EXPECT_EQ(backend->renderState().fragmentConstants[0][0], 1.0f);
    EXPECT_EQ(backend->renderState().numTriangles, 1u);
    EXPECT_EQ(core->toInt32(get(context, "backBufferHeight")), 32);
    // A draw the backend fails although every rule holds.
    call(context, "clear");
    // The failure is switched on after a good frame with the same state, so no rule is broken and
    // the general error 3710 is all that can be reported.
    backend->drawSucceeds = false;
    const Raised failed = raised([&] { call(context, "drawTriangles", {triangle}); });
    EXPECT_EQ(failed.errorId, 3710);
    EXPECT_EQ(failed.message, "Error #3710: Requested Stage3D Operation failed to complete.");
    // Index ranges from scripts are summed in 64 bits before the buffer is asked.
    struct Range {
        // 0x7FFFFFFF triangles need 6,442,450,941 indices, more than 32 bits can hold. The second
        // range is small but starts at the end: 3 + 1 * 3 = 6 indices wanted from a buffer of 3.
        int32_t firstIndex, numTriangles;
        int errorId;
        const char* message;
    };
    for (const Range& r :
         {Range{0, 0x7FFFFFFF, 3602,
                "Error #3602: Sanity check on parameters failed, 2147483647 triangles and 0 index offset."},
          Range{3, 1, 3603,
                "Error #3603: Not enough indices in this buffer. 1 triangles at offset 3, but there are only "
                "3 indices "
                "in buffer."}}) {
        // The backend still fails its draws here, yet the error names the bad range and not 3710:
        // a broken rule takes precedence over the general failure.
        const Raised error = raised([&] {
            call(context, "drawTriangles", {triangle, intToAtom(r.firstIndex), intToAtom(r.numTriangles)});
        });
        EXPECT_EQ(error.errorId, r.errorId) << r.firstIndex;
        EXPECT_EQ(error.message, r.message) << r.firstIndex;
    }
    set(context, "enableErrorChecking", kFalseAtom);
    // The backend still fails, but with error checking off the script hears nothing of it.
    call(context, "drawTriangles", {triangle});
}

TEST_F(Stage3DTest, ContextMisuseRaisesTheFirstApplicableErrorWithItsIdAndText) {
    const Atom context = readyContext();
    const Atom program = call(context, "createProgram");
    const Atom triangle = call(context, "createIndexBuffer", {intToAtom(3)});
    set(context, "enableErrorChecking", kTrueAtom);
    // The backend fails its draws, so the draw row without a program must still name the broken
    // rule, 3600, and not the general 3710.
    platform->made->drawSucceeds = false;
    // The frame is cleared up front, so that the draw rows fail for their own reason and not for
    // missing clears.
    call(context, "clear");
    struct Case {
        const char* what;
        // The method's name comes first as a text atom and the arguments follow, so one list holds
        // the whole call.
        std::vector<Atom> call;
        int classId;
        int errorId;
        const char* message;
    };
    auto c = [&](const char* method, std::vector<Atom> args) {
        args.insert(args.begin(), text(method));
        return args;
    };
    // Limits are probed one step outside: 983040 indices, 65536 vertices and 65 values a vertex
    // are each one too many. Zero and negative index counts give different errors. The instance
    // count is checked before the profile, so -2 raises 2027 where 1 raises 3787. Three registers
    // need 12 numbers and get 10. Eight numbers from register 249 fill two registers, 249 and 250,
    // which runs past the end.
    const std::vector<Case> cases = {
        {"index buffer too big", c("createIndexBuffer", {intToAtom(983040)}), Toplevel::kArgumentErrorClass,
         3670, "Error #3670: Buffer too big."},
        {"negative indices", c("createIndexBuffer", {intToAtom(-1)}), Toplevel::kErrorClass, 2004,
         "Error #2004: One of the parameters is invalid."},
        {"zero indices", c("createIndexBuffer", {intToAtom(0)}), Toplevel::kArgumentErrorClass, 3671,
         "Error #3671: Buffer has zero size."},
        {"bad usage", c("createIndexBuffer", {intToAtom(3), text("often")}), Toplevel::kArgumentErrorClass,
         2008, "Error #2008: Parameter bufferUsage must be one of the accepted values."},
        {"65536 vertices", c("createVertexBuffer", {intToAtom(65536), intToAtom(4)}),
         Toplevel::kArgumentErrorClass, 3670, "Error #3670: Buffer too big."},
        {"65 dwords", c("createVertexBuffer", {intToAtom(3), intToAtom(65)}), Toplevel::kArgumentErrorClass,
         3670, "Error #3670: Buffer too big."},
        {"instances below standardExtended",
         c("createVertexBufferForInstances", {intToAtom(3), intToAtom(4), intToAtom(1)}),
         Toplevel::kErrorClass, 3787,
         "Error #3787: This call requires a Context3D that is created with the standard extended profile or "
         "above."},
        {"instanced draw below standardExtended", c("drawTrianglesInstanced", {triangle, intToAtom(1)}),
         Toplevel::kErrorClass, 3787,
         "Error #3787: This call requires a Context3D that is created with the standard extended profile or "
         "above."},
        {"negative instances", c("drawTrianglesInstanced", {triangle, intToAtom(-2)}),
         Toplevel::kRangeErrorClass, 2027,
         "Error #2027: Parameter numInstances must be a non-negative number; got -2."},
        {"null index buffer", c("drawTriangles", {kNullObjectAtom}), Toplevel::kTypeErrorClass, 2007,
         "Error #2007: Parameter indexBuffer must be non-null."},
        {"draw without a program", c("drawTriangles", {triangle}), Toplevel::kErrorClass, 3600,
         "Error #3600: No valid program set."},
        {"too few constants",
         c("setProgramConstantsFromVector",
           {text("vertex"), intToAtom(0), numbers(std::vector<double>(10, 0)), intToAtom(3)}),
         Toplevel::kRangeErrorClass, 3669, "Error #3669: Bad input size."},
        {"negative first register",
         c("setProgramConstantsFromVector", {text("vertex"), intToAtom(-1), numbers({1, 2, 3, 4})}),
         Toplevel::kRangeErrorClass, 2006, "Error #2006: The supplied index is out of bounds."},
        {"back buffer too narrow", c("configureBackBuffer", {intToAtom(16), intToAtom(32), intToAtom(0)}),
         Toplevel::kErrorClass, 3780,
         "Error #3780: Requested width of backbuffer is not in allowed range 32 to 2048."},
        {"bad program type",
         c("setProgramConstantsFromVector", {text("pixel"), intToAtom(0), numbers({1, 2, 3, 4})}),
         Toplevel::kArgumentErrorClass, 2008,
         "Error #2008: Parameter programType must be one of the accepted values."},
        {"constants past the registers",
         c("setProgramConstantsFromVector",
           {text("vertex"), intToAtom(249), numbers(std::vector<double>(8, 0))}),
         Toplevel::kRangeErrorClass, 2006, "Error #2006: The supplied index is out of bounds."},
        {"negative byte-array registers",
         c("setProgramConstantsFromByteArray",
           {text("vertex"), intToAtom(0), intToAtom(-1), bytes({1, 2, 3, 4}), intToAtom(0)}),
         Toplevel::kRangeErrorClass, 3669, "Error #3669: Bad input size."},
        {"unknown blend factor", c("setBlendFactors", {text("one"), text("two")}),
         Toplevel::kArgumentErrorClass, 2008,
         "Error #2008: Parameter destinationFactor must be one of the accepted values."},
        {"stream 16", c("setVertexBufferAt", {intToAtom(16), kNullObjectAtom}), Toplevel::kRangeErrorClass,
         2006, "Error #2006: The supplied index is out of bounds."},
        {"sampler 16", c("setTextureAt", {intToAtom(16), kNullObjectAtom}), Toplevel::kRangeErrorClass, 2006,
         "Error #2006: The supplied index is out of bounds."},
        {"colour output 4",
         c("setRenderToTexture", {kNullObjectAtom, kFalseAtom, intToAtom(0), intToAtom(0), intToAtom(4)}),
         Toplevel::kArgumentErrorClass, 3770, "Error #3770: ColorOutputIndex must be in the range [0..3]."},
    };
    for (const Case& row : cases) {
        const Raised error = raised([&] {
            // Splits the row again: element 0 is the method and the rest are its arguments.
            std::vector<Atom> args(row.call.begin() + 1, row.call.end());
            call(context, textOf(row.call[0]).c_str(), args);
        });
        EXPECT_EQ(error.classId, row.classId) << row.what;
        EXPECT_EQ(error.errorId, row.errorId) << row.what;
        EXPECT_EQ(error.message, row.message) << row.what;
    }
    // Flipping the first byte of a valid program leaves the rest intact, so the upload can fail on
    // the magic alone.
    std::vector<uint8_t> wrongMagic = stage3d::vessiktest::minimalVertex().bytes;
    wrongMagic[0] ^= 0xFF;
    struct Upload {
        const char* what;
        Atom vertex, fragment;
        int errorId;
    };
    // Each row pairs one bad program with a good one, so the error belongs to the bad one. The
    // big-endian row has the very bytes of the valid fragment program; the byte order set on its
    // array is enough to raise 3612.
    for (const Upload& u :
         {Upload{"empty vertex", bytes({}), programBytes(stage3d::vessiktest::minimalFragment()), 3615},
          Upload{"big-endian fragment", programBytes(stage3d::vessiktest::minimalVertex()),
                 bytes(stage3d::vessiktest::minimalFragment().bytes, false), 3612},
          Upload{"wrong magic", bytes(wrongMagic), programBytes(stage3d::vessiktest::minimalFragment()),
                 3616}}) {
        EXPECT_EQ(raised([&] {
                      call(program, "upload", {u.vertex, u.fragment});
                  }).errorId,
                  u.errorId)
            << u.what;
    }
}

// Each upload has to fit twice: the source must hold enough data and the target range must lie
// inside the buffer. The rows break one side or touch its limit exactly, with counts that would
// wrap if they were multiplied in 32 bits.
TEST_F(Stage3DTest, BufferUploadsCheckSizesIn64BitsBeforeTouchingTheCore) {
    const Atom context = readyContext();
    // These sizes set the limits used below: 4 vertices of 2 values are 32 bytes, and the index
    // buffer takes 6 indices of 2 bytes each.
    const Atom vertices = call(context, "createVertexBuffer", {intToAtom(4), intToAtom(2)});
    const Atom triangle = call(context, "createIndexBuffer", {intToAtom(6)});
    struct Case {
        const char* what;
        Atom target;
        const char* method;
        std::vector<Atom> args;
        int errorId;  // 0: accepted
    };
    // Start 4 with 3 indices ends at 7, past 6, while an empty upload at 6 is allowed. A byte
    // offset equal to the array's length is refused even for a count of 0. Three indices need 6
    // bytes and find 5. Two vertices are 2 * 2 * 4 = 16 bytes and end at vertex 4, an exact fit.
    // 2^31 vertices of 8 bytes are 2^34 bytes, which in 32 bits would wrap to 0 and seem to fit.
    const std::vector<Case> cases = {
        {"more indices than the vector",
         triangle,
         "uploadFromVector",
         {indices({1, 2}), intToAtom(0), intToAtom(3)},
         3669},
        {"indices past the end",
         triangle,
         "uploadFromVector",
         {indices({1, 2, 3}), intToAtom(4), intToAtom(3)},
         3669},
        {"negative first index",
         triangle,
         "uploadFromVector",
         {indices({1}), intToAtom(-1), intToAtom(1)},
         3669},
        {"count 0 at the end", triangle, "uploadFromVector", {indices({}), intToAtom(6), intToAtom(0)}, 0},
        {"byte offset at the length",
         triangle,
         "uploadFromByteArray",
         {bytes({1, 0}), intToAtom(2), intToAtom(0), intToAtom(0)},
         3669},
        {"two bytes an index",
         triangle,
         "uploadFromByteArray",
         {bytes({1, 0, 2, 0, 3}), intToAtom(0), intToAtom(0), intToAtom(3)},
         3669},
        {"negative vertex count",
         vertices,
         "uploadFromVector",
         {numbers({1, 2}), intToAtom(0), intToAtom(-1)},
         3669},
        {"huge vertex count",
         vertices,
         "uploadFromVector",
         {numbers({1, 2}), intToAtom(0), intToAtom(0x7FFFFFFF)},
         3669},
        {"exactly the bytes",
         vertices,
         "uploadFromByteArray",
         {bytes(std::vector<uint8_t>(16, 0)), intToAtom(0), intToAtom(2), intToAtom(2)},
         0},
        {"bytes for 2^31 vertices",
         vertices,
         "uploadFromByteArray",
         {bytes(std::vector<uint8_t>(16, 0)), intToAtom(0), intToAtom(0), intToAtom(int32_t(0x80000000u))},
         3669},
        {"null data", vertices, "uploadFromVector", {kNullObjectAtom, intToAtom(0), intToAtom(0)}, 2007},
    };
    for (const Case& c : cases) {
        const Outcome outcome = attempt([&] { return call(c.target, c.method, c.args); });
        // An accepted call counts as error 0, so one comparison covers both kinds of row.
        EXPECT_EQ(outcome.threw ? outcome.error.errorId : 0, c.errorId) << c.what;
    }
    // The largest vertex buffer is accepted.
    call(context, "createVertexBuffer", {intToAtom(65535), intToAtom(64)});
    // 983039 indices reserve 1,966,078 bytes.
    const stage3d::Context3DCore* backend = platform->made;
    // The buffer made at the top already counts towards this total, so the test compares the
    // growth and not the total itself.
    const uint64_t before = backend->memoryUsed(uint32_t(stage3d::ResourceKind::IndexBuffer));
    call(context, "createIndexBuffer", {intToAtom(983039)});
    EXPECT_EQ(backend->memoryUsed(uint32_t(stage3d::ResourceKind::IndexBuffer)) - before, 1966078u);
}

// A resource can go in two ways with different results. One disposed by its own call ignores
// further use; one orphaned by its context's disposal raises 3694 when it is used.
TEST_F(Stage3DTest, DisposalOrphansResourcesAndSilencesCommandsUnlessChecking) {
    const Atom context = readyContext();
    const Atom triangle = call(context, "createIndexBuffer", {intToAtom(3)});
    const Atom spare = call(context, "createIndexBuffer", {intToAtom(3)});
    call(spare, "dispose");
    // Disposing twice is harmless, and the upload after it is silently dropped.
    call(spare, "dispose");
    call(spare, "uploadFromVector", {indices({1, 2, 3}), intToAtom(0), intToAtom(3)});
    call(context, "dispose", {kFalseAtom});
    EXPECT_EQ(get(stage3D(), "context3D"), kNullObjectAtom);
    EXPECT_EQ(textOf(get(context, "driverInfo")), "Disposed");
    // Both reads must return the same atom, so the text for a disposed context is not made anew
    // each time.
    EXPECT_EQ(get(context, "driverInfo"), get(context, "driverInfo"));
    EXPECT_EQ(textOf(get(context, "profile")), "null");
    EXPECT_EQ(core->toInt32(get(context, "backBufferWidth")), 0);
    const Raised orphan = raised([&] {
        call(triangle, "uploadFromVector", {indices({0, 1, 2}), intToAtom(0), intToAtom(3)});
    });
    EXPECT_EQ(orphan.errorId, 3694);
    EXPECT_EQ(orphan.message, "Error #3694: The object was disposed by an earlier call of dispose() on it.");
    // With error checking off, commands that return nothing are dropped without an error once the
    // context is gone. createProgram has an object to return, so it raises 3694 in either mode.
    call(context, "clear");
    call(context, "present");
    call(context, "setCulling", {text("back")});
    EXPECT_EQ(raised([&] { call(context, "createProgram"); }).errorId, 3694);
    set(context, "enableErrorChecking", kTrueAtom);
    EXPECT_EQ(raised([&] { call(context, "clear"); }).errorId, 3694);
    // The profile check comes before the disposal check, so the instanced draw reports 3787 even
    // on a disposed context.
    EXPECT_EQ(raised([&] {
                  call(context, "drawTrianglesInstanced", {triangle, intToAtom(1)});
              }).errorId,
              3787);
    // dispose was called with false, so no replacement has been requested.
    EXPECT_FALSE(stage3DObject()->requestPending());
}

// The loss is handled without the script's help: the present disposes the old context and leaves a
// request pending, and the next poll answers it with a new object. A script has to take the new
// context from the event and make its resources again.
TEST_F(Stage3DTest, AContextLostAfterAPresentIsReplacedAndAnnouncedAgain) {
    const Atom context = readyContext();
    call(context, "clear");
    // Set after the clear, so that the present is the call that finds the context lost.
    platform->made->contextLost = true;
    call(context, "present");
    EXPECT_EQ(textOf(get(context, "driverInfo")), "Disposed");
    EXPECT_TRUE(stage3DObject()->requestPending());
    poll();
    const Atom replacement = get(stage3D(), "context3D");
    ASSERT_TRUE(isObjectAtom(replacement));
    EXPECT_NE(replacement, context);
    // The list of heard events is never reset here: one entry is from readyContext and one from
    // the replacement.
    EXPECT_EQ(heard().size(), 2u);
}

// After each present of a visible context the platform is asked to composite the back
// buffer; a hidden layer is not shown.
TEST_F(Stage3DTest, APresentAsksThePlatformToCompositeTheVisibleLayer) {
    const Atom context = readyContext();
    RecordingContext3D* made = platform->made;
    made->composites = true;
    call(context, "clear");
    call(context, "present");
    // This counts how often the platform was asked, whatever it answered. platformComposited()
    // holds the latest answer, so after the second present the count is 2 although the answer was
    // no.
    EXPECT_EQ(made->presentsToDisplay, 1);
    EXPECT_TRUE(stage3DObject()->platformComposited());
    made->composites = false;
    call(context, "clear");
    call(context, "present");
    EXPECT_EQ(made->presentsToDisplay, 2);
    EXPECT_FALSE(stage3DObject()->platformComposited());
    set(stage3D(), "visible", kFalseAtom);
    call(context, "clear");
    call(context, "present");
    EXPECT_EQ(made->presentsToDisplay, 2) << "a hidden layer is not composited";
}

// With a telemetry session the new context tells the profiler its driver; once the 3D
// category has started with the detailed metrics, a present sends the resource metrics
// that changed, and nothing of them before.
TEST_F(Stage3DTest, APresentReportsToThePlayersTelemetryOnceThe3DCategoryStarted) {
    coreplayer::TelemetryConfig config;
    config.host = "127.0.0.1";
    config.stage3DCaptureAllowed = true;
    auto owned = std::make_unique<telemetrytest::RecordingTransport>();
    // The player takes ownership of the transport in the call below. This plain pointer stays
    // behind to read the bytes and is last used before stopTelemetry().
    telemetrytest::RecordingTransport* transport = owned.get();
    player->startTelemetry(config, std::move(owned));
    size_t seen = 0;
    // Returns the names of the records added since the previous call. The flush comes first, since
    // records still held by the session would be missing from the bytes. The stream is decoded
    // from its start each time, and `seen` skips what earlier calls have returned.
    const auto sent = [&] {
        player->telemetrySession()->flush();
        miniamf3::Reader reader(transport->sent);
        std::vector<std::string> records;
        while (!reader.atEnd()) records.push_back(reader.value());
        std::vector<std::string> names;
        for (size_t i = seen; i < records.size(); ++i)
            if (const size_t at = records[i].find("name=s:\""); at != std::string::npos) {
                // The searched text name=s:" is 8 characters long, so the name starts at `at` + 8
                // and runs to the next quote.
                std::string name = records[i].substr(at + 8, records[i].find('"', at + 8) - at - 8);
                // The collector's own spans come whenever it runs, which a stress run makes often.
                if (name.rfind(".gc.", 0) != 0) names.push_back(std::move(name));
            }
        seen = records.size();
        return names;
    };
    // Called for its effect: it moves `seen` past the records that the session sends on starting,
    // so the next look shows what the context alone added.
    sent();
    const Atom context = readyContext();
    EXPECT_EQ(sent(), std::vector<std::string>{".platform.3d.driverinfo"});
    call(context, "clear");
    call(context, "present");
    EXPECT_TRUE(sent().empty());
    player->telemetryAgent()->startDetailedMetrics(nullptr);
    // Drops whatever starting the metrics sent, so the names checked below come from the steps
    // that follow.
    sent();
    // Kept alive, so that a collection before the present cannot take the buffer and its count
    // away.
    keep(call(context, "createVertexBuffer", {intToAtom(3), intToAtom(2)}));
    call(context, "clear");
    call(context, "present");
    const std::vector<std::string> names = sent();
    EXPECT_NE(std::find(names.begin(), names.end(), ".3d.resource.count.vertexbuffer"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), ".3d.resource.count.program"), names.end())
        << "no program was made: its count stays 0, which is not sent";
    // The session ends while the world still stands, the same order that Stage3DTelemetryWorld
    // keeps in its TearDown.
    player->stopTelemetry();
}

TEST_F(Stage3DTest, ClearClampsDepthAndStencilAndMatrixConstantsTranspose) {
    const Atom context = readyContext();
    // Depth 2.5 becomes 1 and stencil 300 becomes 255. Keeping just the low 8 bits of 300 would
    // give 44 instead.
    call(context, "clear", {number(0), number(0), number(0), number(1), number(2.5), intToAtom(300)});
    // A reference to the backend's live state, so each check below sees the effect of the latest
    // call without fetching it again.
    const stage3d::RenderState3D& state = platform->made->renderState();
    EXPECT_EQ(state.clearDepth, 1.0f);
    EXPECT_EQ(state.clearStencil, 255);
    std::vector<double> values;
    for (int i = 0; i < 16; ++i) values.push_back(i);
    const Atom matrix = keep(construct(definition("Matrix3D", "vantor.geom"), {numbers(values)}));
    // The matrix holds 0 to 15 in order. Transposed, register 2 gets 0, 4, 8, 12 and register 3
    // starts with 1; without the flag, register 2 gets 0, 1, 2, 3.
    call(context, "setProgramConstantsFromMatrix", {text("vertex"), intToAtom(2), matrix, kTrueAtom});
    EXPECT_EQ(state.vertexConstants[2][1], 4.0f);
    EXPECT_EQ(state.vertexConstants[3][0], 1.0f);
    call(context, "setProgramConstantsFromMatrix", {text("vertex"), intToAtom(2), matrix});
    EXPECT_EQ(state.vertexConstants[2][1], 1.0f);
    // Without a count the call takes whole registers only: 10 numbers fill registers 0 and 1, and
    // the last two are dropped. Register 2 therefore keeps the 0 from the matrix where a partial
    // write would show 7.
    call(context, "setProgramConstantsFromVector",
         {text("vertex"), intToAtom(0), numbers(std::vector<double>(10, 7))});
    EXPECT_EQ(state.vertexConstants[1][3], 7.0f);
    EXPECT_EQ(state.vertexConstants[2][0], 0.0f);
}

TEST_F(Stage3DTest, ReadBackChecksItsRectangleAndPointAgainstTheBuffers) {
    const Atom context = readyContext();  // 64 x 32
    const Atom bitmap =
        keep(construct(definition("BitmapData", "vantor.display"), {intToAtom(16), intToAtom(16)}));
    auto rect = [&](double x, double y, double w, double h) {
        return keep(
            construct(definition("Rectangle", "vantor.geom"), {number(x), number(y), number(w), number(h)}));
    };
    auto point = [&](double x, double y) {
        return keep(construct(definition("Point", "vantor.geom"), {number(x), number(y)}));
    };
    struct Case {
        const char* what;
        std::vector<Atom> args;
        int errorId;  // 0: accepted
    };
    // A read-back needs the frame's buffers cleared.
    EXPECT_EQ(raised([&] { call(context, "drawToBitmapData", {bitmap}); }).errorId, 3692);
    // No present follows, so this one clear serves all the rows below.
    call(context, "clear");
    // Edges are inclusive: x = 64 on a buffer 64 wide and a point at 16 on a bitmap 16 wide are
    // allowed and copy nothing, while 65 and 17 raise 3802. A NaN is refused like a value out of
    // range, and a null rectangle lets a row test the point alone.
    const std::vector<Case> cases = {
        {"whole buffer", {bitmap}, 0},
        {"no destination", {kNullObjectAtom}, 2007},
        {"rectangle at the width copies nothing", {bitmap, rect(64, 0, 4, 4)}, 0},
        {"rectangle past the width", {bitmap, rect(65, 0, 4, 4)}, 3802},
        {"NaN height", {bitmap, rect(0, 0, 4, NAN)}, 3802},
        {"negative y", {bitmap, rect(0, -1, 4, 4)}, 3802},
        {"empty rectangle copies nothing", {bitmap, rect(0, 0, 0, 4)}, 0},
        {"point at the destination's width", {bitmap, kNullObjectAtom, point(16, 0)}, 0},
        {"point past the destination's height", {bitmap, kNullObjectAtom, point(0, 17)}, 3802},
    };
    for (const Case& c : cases) {
        const Outcome outcome = attempt([&] { return call(context, "drawToBitmapData", c.args); });
        EXPECT_EQ(outcome.threw ? outcome.error.errorId : 0, c.errorId) << c.what;
    }
    call(context, "dispose");
    // Disposal is reported ahead of any complaint about clears or the rectangle.
    EXPECT_EQ(raised([&] { call(context, "drawToBitmapData", {bitmap}); }).errorId, 3694);
}

TEST_F(Stage3DTest, TheEnumerationsNameTheArgumentsTheNativesAccept) {
    struct Case {
        const char* className;
        const char* constant;
        const char* value;
    };
    // The rows include values that cannot be derived from the constant's name by one rule:
    // BGR_PACKED gains a 565, and CLAMP_U_REPEAT_V keeps its underscores where others turn to
    // camel case.
    for (const Case& c :
         {Case{"Context3DBlendFactor", "ONE_MINUS_DESTINATION_COLOR", "oneMinusDestinationColor"},
          Case{"Context3DProfile", "STANDARD_EXTENDED", "standardExtended"},
          Case{"Context3DTextureFormat", "BGR_PACKED", "bgrPacked565"},
          Case{"Context3DWrapMode", "CLAMP_U_REPEAT_V", "clamp_u_repeat_v"},
          Case{"Context3DVertexBufferFormat", "BYTES_4", "bytes4"},
          Case{"Context3DFillMode", "WIREFRAME", "wireframe"}})
        EXPECT_EQ(textOf(get(definition(c.className, "vantor.display3D"), c.constant)), c.value)
            << c.constant;
    EXPECT_EQ(core->toInt32(get(definition("Context3DClearMask", "vantor.display3D"), "ALL")), 7);
    EXPECT_EQ(get(definition("Context3D", "vantor.display3D"), "supportsVideoTexture"), kTrueAtom);
}

// The same platform behind a stage view of a 100 x 80 content rectangle.
class Stage3DViewTest : public Stage3DTest {
protected:
    // The view has to be in the display list before the stage is made, so that the stage's Stage3D
    // can take the view's slot. The base step runs first because it sets up the platform that this
    // view relies on.
    void beforeStage() override {
        Stage3DTest::beforeStage();
        view = coreplayer::View::create(player.get(), &player->displayList);
        // The client is built with the view it serves and then handed over to it; `client` remains
        // as a plain pointer for the tests. The rectangle lists both x edges first, then both y
        // edges.
        auto owned = std::make_unique<playertest::TestViewClient>(view, Zunder::SRECT{0, 100, 0, 80});
        client = owned.get();
        view->setClient(std::move(owned));
        player->displayList.view = view;
    }
    // The context of a request for the profile, made at the poll.
    Atom requestedContext(const char* profile) {
        // The target needs a context3DCreate listener beforehand, or this call raises 3688. If no
        // context comes of it the result is the null atom, so callers check it before use.
        call(stage3D(), "requestContext3D", {text("auto"), text(profile)});
        poll();
        return get(stage3D(), "context3D");
    }
    coreplayer::View* view = nullptr;
    playertest::TestViewClient* client = nullptr;
};

TEST_F(Stage3DViewTest, TheStagesStage3DSitsInTheViewsSlotWhosePollAnswersItsRequest) {
    const Atom target = stage3D();
    EXPECT_EQ(view->getStage3D(0), stage3DObject());
    EXPECT_EQ(view->getStage3D(1), nullptr) << "the view has one slot";
    listenForContext(target);
    call(target, "requestContext3D", {text("auto"), text("baseline")});
    // Polls through the view itself, to show that the slot alone is enough to get the request
    // answered.
    view->pollStage3D();
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_NE(heard()[0].find("context3DCreate"), std::string::npos) << heard()[0];
    EXPECT_TRUE(isObjectAtom(get(target, "context3D")));
}

TEST_F(Stage3DViewTest, ReplacingTheViewsStage3DDisposesItsContextAndAsksForAnother) {
    const Atom target = stage3D();
    const Atom context = readyContext();
    // Emptying the slot does what no script asked for: the context is disposed and, since
    // readyContext left a listener, a new request is made at once.
    view->setStage3D(0, nullptr);
    EXPECT_TRUE(static_cast<Context3DObject*>(atomObject(context))->disposed());
    EXPECT_TRUE(stage3DObject()->requestPending()) << "its listener hears of a replacement";
    EXPECT_EQ(get(target, "context3D"), kNullObjectAtom);
}

// A constrained layer must stay inside the view's content rectangle when its back
// buffer is configured and when it moves; other profiles may leave it.
TEST_F(Stage3DViewTest, AConstrainedLayerLeavingTheContentRectangleRaises3723) {
    const Atom target = stage3D();
    listenForContext(target);
    const Atom context = requestedContext("baselineConstrained");
    ASSERT_TRUE(isObjectAtom(context));
    // The back buffer is 64 wide in a content rectangle of 100, so x = 36 is the last position
    // that fits: 36 + 64 = 100.
    call(context, "configureBackBuffer", {intToAtom(64), intToAtom(32), intToAtom(0), kTrueAtom});
    set(target, "x", number(36));
    // One further and the right edge is 37 + 64 = 101. The bounds in the message read left, top,
    // right, bottom.
    const Raised moved = raised([&] { set(target, "x", number(37)); });
    EXPECT_EQ(moved.classId, Toplevel::kErrorClass);
    EXPECT_EQ(moved.errorId, 3723);
    // Compares the start of the message only, so the stage's right and bottom edges are left open.
    EXPECT_EQ(moved.message.rfind("Error #3723: Invalid Context3D bounds. Context3D instance bounds must be "
                                  "contained within Stage bounds in constrained mode. Requested Context3D "
                                  "bounds were (37,0,101,32), stage bounds are (0,0,",
                                  0),
              0u)
        << moved.message;
    set(target, "x", number(0));
    // The layer is back at x = 0, so the height is the one thing wrong: 96 rows in a rectangle 80
    // high.
    EXPECT_EQ(
        raised([&] {
            call(context, "configureBackBuffer", {intToAtom(64), intToAtom(96), intToAtom(0), kTrueAtom});
        }).errorId,
        3723);

    // The constrained context goes without a replacement, which leaves the Stage3D free for a
    // request with another profile.
    call(context, "dispose", {kFalseAtom});
    const Atom baseline = requestedContext("baseline");
    ASSERT_TRUE(isObjectAtom(baseline));
    // The same size that was refused above is accepted here, and at x = 80 the layer reaches to
    // 144, well outside the 100 of the rectangle.
    call(baseline, "configureBackBuffer", {intToAtom(64), intToAtom(96), intToAtom(0), kTrueAtom});
    set(target, "x", number(80));
    EXPECT_EQ(core->toInt32(get(target, "x")), 80);
}

}  // namespace
}  // namespace Quenvar
