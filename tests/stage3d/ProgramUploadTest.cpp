// Program upload through the checker the shader layer installs: the two programs go to
// it in fragment-then-vertex order at the profile's validation level, its summaries
// become the program's, a current program takes its new sampler declarations, and the
// first fault it records is raised as the script error it names.

#include <gtest/gtest.h>

#include "stage3d/core/Stage3DErrorId.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/stage3d/Context3DTestSupport.h"

using namespace stage3dtest;

namespace {

// A checker that notes what it was given, and then either reports a preset fault or fills in two
// small summaries, takes the place of the installed one while a case runs. The fixture swaps it in
// through ProgramCore::setChecker and puts the former one back afterwards, because the checker is
// shared by all programs. The cases upload fixed bytes and compare what the checker saw with what
// the program and the context hold afterwards.
class RecordingChecker : public ProgramChecker {
public:
    bool validateAndAnalyze(const uint8_t* fragmentBytes, uint32_t fragmentLength, const uint8_t* vertexBytes,
                            uint32_t vertexLength, uint32_t level, uint32_t profile, Quenvar::Toplevel*,
                            ShaderUsage& fragmentUsage, ShaderUsage& vertexUsage,
                            ProgramCheckError& error) override {
        // The arguments are noted before the fault is looked at, so they are available for a
        // refused upload too.
        seenFragment = fragmentBytes;
        seenVertex = vertexBytes;
        seenLengths = {fragmentLength, vertexLength};
        seenLevel = level;
        seenProfile = profile;
        if (fault.errorId) {
            error = fault;
            return false;
        }
        // Sampler 1 with dimension 1 is the declaration the first case later looks for in the
        // context's render state.
        fragmentUsage.fragmentSamplers[1] = declaredSampler(1, 1);
        vertexUsage.attributes[0] = 0xF;
        return true;
    }
    // An errorId of 0 lets uploads pass; any other value refuses every later upload with this
    // fault.
    ProgramCheckError fault;
    const uint8_t* seenFragment = nullptr;
    const uint8_t* seenVertex = nullptr;
    std::pair<uint32_t, uint32_t> seenLengths;
    // The start value differs from the levels the cases expect, 0 and 5, so a checker that was not
    // called cannot pass for level 0.
    uint32_t seenLevel = 99;
    uint32_t seenProfile = 99;
};

class ProgramUpload : public Quenvar::BuiltinWorldTest {
protected:
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        // setChecker returns the checker it replaces, which is kept for TearDown.
        installed = ProgramCore::setChecker(&checker);
    }
    void TearDown() override {
        // The recording checker is a member of the fixture and dies with it, so the shared pointer
        // must not go on naming it.
        ProgramCore::setChecker(installed);
        BuiltinWorldTest::TearDown();
    }
    RecordingChecker checker;
    ProgramChecker* installed = nullptr;
    // The two arrays differ in their last byte, the program type. The recording checker does not
    // read the contents, so just the addresses and lengths matter.
    const uint8_t vertexBytes[7] = {0xA0, 1, 0, 0, 0, 0xA1, 0};
    const uint8_t fragmentBytes[7] = {0xA0, 1, 0, 0, 0, 0xA1, 1};
};

TEST_F(ProgramUpload, TheCheckerSeesBothProgramsAtTheProfilesLevelAndItsSummariesApply) {
    struct Case {
        Profile profile;
        uint32_t level;
    };
    for (auto [profile, level] : {Case{Profile::BaselineConstrained, 0}, Case{Profile::Enhanced, 5}}) {
        RecordingContext3D context{uint32_t(profile)};
        ProgramCore* program = context.createProgram();
        context.setProgram(program);
        // The lengths 7 and 6 differ on purpose: the checker has to see 6 for the fragment and 7
        // for the vertex program, and swapped lengths would show.
        ASSERT_TRUE(program->uploadAndBind(vertexBytes, 7, fragmentBytes, 6, toplevel));
        EXPECT_EQ(checker.seenFragment, fragmentBytes);
        EXPECT_EQ(checker.seenVertex, vertexBytes);
        EXPECT_EQ(checker.seenLengths, std::make_pair(6u, 7u));
        EXPECT_EQ(checker.seenLevel, level);
        EXPECT_EQ(checker.seenProfile, uint32_t(profile));
        EXPECT_TRUE(program->isValid());
        EXPECT_EQ(program->vertexUsage.attributes[0], 0xF);
        // The current program took its declarations again after the upload.
        EXPECT_TRUE(sampler::isDeclared(context.renderState().samplers[1]));
        EXPECT_EQ(sampler::dimension(context.renderState().samplers[1]), 1u);
        context.setProgram(nullptr);
        program->release();
    }
}

TEST_F(ProgramUpload, TheFirstRecordedFaultIsRaisedAndTheProgramStaysInvalid) {
    RecordingContext3D context;
    ProgramCore* program = context.createProgram();
    // The error class is left at its default, which is raised as the plain Error class.
    checker.fault.errorId = stage3d::Stage3DErrorId::Stage3DOperationFailed;
    Quenvar::Raised error =
        raised([&] { program->uploadAndBind(vertexBytes, 7, fragmentBytes, 7, toplevel); });
    EXPECT_EQ(error.errorId, stage3d::Stage3DErrorId::Stage3DOperationFailed);
    EXPECT_EQ(error.classId, Quenvar::Toplevel::kErrorClass);
    EXPECT_FALSE(program->isValid());
    checker.fault.errorClass = ErrorClass::RangeError;
    // With no toplevel nothing is raised, whatever class the fault names, and the caller learns of
    // the refusal from the return value.
    EXPECT_FALSE(program->uploadAndBind(vertexBytes, 7, fragmentBytes, 7, nullptr));
    program->release();
}

TEST_F(ProgramUpload, WithoutAnInstalledCheckerEveryUploadIsRefused) {
    // TearDown still restores the right checker, since installed was saved in SetUp.
    ProgramCore::setChecker(nullptr);
    RecordingContext3D context;
    ProgramCore* program = context.createProgram();
    Quenvar::Raised error =
        raised([&] { program->uploadAndBind(vertexBytes, 7, fragmentBytes, 7, toplevel); });
    EXPECT_EQ(error.errorId, stage3d::Stage3DErrorId::Stage3DOperationFailed);
    EXPECT_FALSE(program->isValid());
    program->release();
}

TEST_F(ProgramUpload, AProgramReturnsItsReservationOnce) {
    RecordingContext3D context;
    ASSERT_TRUE(context.reserveResource(uint32_t(ResourceKind::Program), 1));
    ProgramCore* program = context.createProgram();
    // The case makes the reservation itself, so it also marks the program as counted; the first
    // release gives that one back and the second must find nothing to return.
    program->counted = true;
    program->releaseAccounting();
    program->releaseAccounting();
    EXPECT_EQ(context.countUsed(uint32_t(ResourceKind::Program)), 0u);
    program->release();
}

}  // namespace
