// The GLSL program objects on Mesa's software driver: linking written stages, the
// program without text, the location cache keyed by the name's address with its 64-entry
// limit, sampler units set at link, and the Vessik uniform table of a translated program.

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <string>

#include "stage3d/GLSLProgramBuilder.h"
#include "tests/gpu/HeadlessEGL.h"

using stage3d::GLSLProgram;
using stage3d::GLSLProgramBuilder;

namespace {

constexpr int kVertex = GLSLProgramBuilder::kVertexStage;
constexpr int kFragment = GLSLProgramBuilder::kFragmentStage;

// Counts the location queries that reach GL.
int g_locationQueries = 0;
// Holds the driver's own entry, set anew by each MesaGL. Tests call it directly when their own
// lookup must not be counted.
PFNGLGETUNIFORMLOCATIONPROC g_driverGetUniformLocation = nullptr;
// A plain function with GL's calling convention, since it takes the place of a GL entry pointer.
// Such a pointer carries no object, hence the globals. Tests set the counter to 0 before each
// measurement.
GLint GL_APIENTRY countingGetUniformLocation(GLuint program, const GLchar* name) {
    ++g_locationQueries;
    return g_driverGetUniformLocation(program, name);
}

// A small GL context with its entry table, in which the uniform location entry is swapped for the
// counting one. If no context can be had, the constructor returns early and ready stays false.
struct MesaGL {
    MesaGL() : egl(4, 4) {
        if (!egl.ready() || !egl.makeCurrent()) return;
#define STAGE3D_TEST_RESOLVE(type, name) gl.name = reinterpret_cast<type>(eglGetProcAddress(#name));
        RENDER_GPU_CORE_GL_ENTRY_POINTS(STAGE3D_TEST_RESOLVE)
#undef STAGE3D_TEST_RESOLVE
        g_driverGetUniformLocation = gl.glGetUniformLocation;
        // The driver's entry was saved just before; in the other order the counting function would
        // end up calling itself. Only lookups made through this table are counted, so builders
        // must be given this gl.
        gl.glGetUniformLocation = &countingGetUniformLocation;
        ready = gl.hasEveryCoreEntryPoint();
    }
    GLint currentProgram() const {
        // Starts at -1, which is no program name, so a query that writes nothing is not mistaken
        // for "no program current".
        GLint name = -1;
        gl.glGetIntegerv(GL_CURRENT_PROGRAM, &name);
        return name;
    }
    gputest::HeadlessEGL egl;
    render::GLFunctions gl;
    bool ready = false;
};

// Has to be a macro used directly in the test body: GTEST_SKIP returns from the function it stands
// in, so in a helper it would leave only the helper.
#define REQUIRE_MESA(world) \
    if (!(world).ready) GTEST_SKIP() << "no headless GL ES context"

// The bodies hold statements without a main, which the builder puts around them. The uniforms
// declared here are all read, so the linker keeps them, and extra uniforms follow the precision
// line that fragment floats need.
void writeTwoStages(GLSLProgramBuilder& builder, const std::string& extraUniforms = "") {
    builder.appendDeclarations(kVertex, "attribute vec4 a_position;\nuniform vec4 u_offset;\n");
    builder.appendBody(kVertex, "gl_Position = a_position + u_offset;\n");
    builder.appendDeclarations(kFragment, ("precision mediump float;\nuniform vec4 u_color;\n"
                                           "uniform sampler2D u_texture;\n" +
                                           extraUniforms)
                                              .c_str());
    builder.appendBody(kFragment, "gl_FragColor = u_color + texture2D(u_texture, vec2(0.5));\n");
}

TEST(GLSLProgramOnMesa, WrittenStagesLinkAndTheProgramIsCurrentWithItsSamplerUnits) {
    MesaGL world;
    REQUIRE_MESA(world);
    GLSLProgramBuilder builder(world.gl);
    writeTwoStages(builder);
    builder.addSamplerBinding(3, "u_texture", kFragment);
    // Location 2 is unlikely to be a driver's own choice for a lone attribute, so finding it there
    // shows that the binding was applied before the link.
    builder.addAttributeBinding(2, "a_position");
    std::unique_ptr<GLSLProgram> program = builder.link();
    ASSERT_TRUE(program) << builder.lastError();
    EXPECT_NE(program->program(), 0u);
    // The test never calls glUseProgram: link() itself leaves the new program current.
    EXPECT_EQ(world.currentProgram(), GLint(program->program()));
    EXPECT_EQ(world.gl.glGetAttribLocation(program->program(), "a_position"), 2);
    GLint unit = -1;
    auto getUniformiv = reinterpret_cast<PFNGLGETUNIFORMIVPROC>(eglGetProcAddress("glGetUniformiv"));
    // The location comes from the driver's entry, not the counting one. The unit read back was set
    // by link() alone.
    getUniformiv(program->program(), g_driverGetUniformLocation(program->program(), "u_texture"), &unit);
    EXPECT_EQ(unit, 3);
    // A match of rfind at position 0 means that the source starts with this text, so nothing is
    // put before the declarations.
    EXPECT_EQ(builder.source(kVertex).rfind("attribute vec4 a_position;\n", 0), 0u);
    EXPECT_NE(builder.source(kVertex).find("void main() {\ngl_Position"), std::string::npos);
    // The text stays: a second link compiles it again.
    std::unique_ptr<GLSLProgram> again = builder.link();
    ASSERT_TRUE(again);
    // The first program is still held, so GL cannot give its name to the second.
    EXPECT_NE(again->program(), program->program());
}

TEST(GLSLProgramOnMesa, ABuilderWithoutTextLinksAProgramWithoutGLObjects) {
    MesaGL world;
    REQUIRE_MESA(world);
    GLSLProgramBuilder builder(world.gl);
    // Having no text is not a failure: a program object is returned with GL name 0, and its
    // uniform calls answer false.
    std::unique_ptr<GLSLProgram> program = builder.link();
    ASSERT_TRUE(program);
    EXPECT_EQ(program->program(), 0u);
    EXPECT_FALSE(program->hasUniform("u_color"));
    EXPECT_FALSE(program->setUniform1f("u_color", 1.0f));
}

TEST(GLSLProgramOnMesa, AStageThatDoesNotCompileAnswersNullWithTheDriverLog) {
    MesaGL world;
    REQUIRE_MESA(world);
    GLSLProgramBuilder builder(world.gl);
    writeTwoStages(builder);
    // Appended to a body that is valid so far, so the undeclared name is the one reason for the
    // stage to fail.
    builder.appendBody(kFragment, "gl_FragColor = no_such_value;\n");
    EXPECT_FALSE(builder.link());
    EXPECT_FALSE(builder.lastError().empty());
    // Only declarations still give a main, which compiles.
    GLSLProgramBuilder declarationsOnly(world.gl);
    declarationsOnly.appendDeclarations(kVertex, "attribute vec4 a_position;\n");
    declarationsOnly.appendDeclarations(kFragment, "precision mediump float;\n");
    EXPECT_TRUE(declarationsOnly.link()) << declarationsOnly.lastError();
}

TEST(GLSLProgramOnMesa, TheLocationCacheIsKeyedByTheNamesAddressAndHolds64Entries) {
    MesaGL world;
    REQUIRE_MESA(world);
    // 70 distinct uniforms, all read so the driver keeps them.
    std::string declarations, sum = "vec4 s = vec4(0.0);\n";
    // Seventy names exceed the 64 cache entries by six, and seventy vec4 stay below the 128 vertex
    // uniform vectors that GL ES guarantees. Each one is added to s, and s to the position,
    // because a uniform without effect may be dropped and then has no location.
    for (int i = 0; i < 70; ++i) {
        declarations += "uniform vec4 u" + std::to_string(i) + ";\n";
        sum += "s += u" + std::to_string(i) + ";\n";
    }
    GLSLProgramBuilder builder(world.gl);
    builder.appendDeclarations(kVertex, ("attribute vec4 a_position;\n" + declarations).c_str());
    builder.appendBody(kVertex, (sum + "gl_Position = a_position + s;\n").c_str());
    builder.appendDeclarations(kFragment, "precision mediump float;\n");
    builder.appendBody(kFragment, "gl_FragColor = vec4(1.0);\n");
    std::unique_ptr<GLSLProgram> program = builder.link();
    ASSERT_TRUE(program) << builder.lastError();

    std::vector<std::string> names;
    // The cache keys are the addresses of these strings. A growing vector may move its strings and
    // change their addresses, so the list is filled completely before the first c_str() is passed
    // on and is not touched afterwards.
    for (int i = 0; i < 70; ++i) names.push_back("u" + std::to_string(i));
    const float value[4] = {};
    // The first 64 names fill the cache; the other six still get their values but no entry.
    for (const std::string& name : names) EXPECT_TRUE(program->setUniform4fv(name.c_str(), value, 1));
    EXPECT_EQ(program->locationCacheCount(), GLSLProgram::kLocationCacheCapacity);

    struct Case {
        const char* what;
        const char* name;
        int queries;
    };
    // A copy has its own buffer: the same text "u0" at a different address.
    std::string equalText = names[0];
    const Case cases[] = {
        {"a cached name does not reach GL", names[0].c_str(), 0},
        {"the 65th name reaches GL on every call", names[66].c_str(), 1},
        {"an equal text at another address is another key", equalText.c_str(), 1},
        {"a name without a location is never cached", "u_none", 1},
    };
    for (const Case& c : cases) {
        // Called twice because the second call tells the cases apart: a name stored by the first
        // call would give 0 queries here. The cache is already full, so the copied "u0" cannot
        // enter it and costs one query both times.
        for (int call = 0; call < 2; ++call) {
            g_locationQueries = 0;
            program->uniformLocation(c.name);
            EXPECT_EQ(g_locationQueries, c.queries) << c.what;
        }
    }
    // Switching the cache off also empties it. A name that was cached before now costs a query on
    // each call, two for the two calls.
    program->setLocationCacheEnabled(false);
    EXPECT_EQ(program->locationCacheCount(), 0);
    g_locationQueries = 0;
    program->uniformLocation(names[0].c_str());
    program->uniformLocation(names[0].c_str());
    EXPECT_EQ(g_locationQueries, 2);
    EXPECT_EQ(program->locationCacheCount(), 0);
}

TEST(GLSLProgramOnMesa, SamplerBindingsOfOtherStagesAreDroppedAndLongNamesCut) {
    MesaGL world;
    REQUIRE_MESA(world);
    // Seventy characters, of which the builder keeps 63. The shader declares the 63-character
    // name, so the binding takes effect only if the cut falls exactly there.
    const std::string longName(70, 'x');
    GLSLProgramBuilder builder(world.gl);
    builder.appendDeclarations(kVertex, "attribute vec4 a_position;\n");
    builder.appendBody(kVertex, "gl_Position = a_position;\n");
    builder.appendDeclarations(
        kFragment, ("precision mediump float;\nuniform sampler2D " + longName.substr(0, 63) + ";\n").c_str());
    builder.appendBody(kFragment,
                       ("gl_FragColor = texture2D(" + longName.substr(0, 63) + ", vec2(0.5));\n").c_str());
    builder.addSamplerBinding(5, longName.c_str(), kFragment);
    // Same sampler, but for a stage number that is neither of the two. Had it been kept, the later
    // unit 6 would have replaced the 5 expected below.
    builder.addSamplerBinding(6, longName.c_str(), 2);
    std::unique_ptr<GLSLProgram> program = builder.link();
    ASSERT_TRUE(program) << builder.lastError();
    GLint unit = -1;
    auto getUniformiv = reinterpret_cast<PFNGLGETUNIFORMIVPROC>(eglGetProcAddress("glGetUniformiv"));
    getUniformiv(program->program(),
                 g_driverGetUniformLocation(program->program(), longName.substr(0, 63).c_str()), &unit);
    EXPECT_EQ(unit, 5);
}

TEST(GLSLProgramOnMesa, ATranslatedProgramFillsTheVessikTableFromTheConstantArray) {
    MesaGL world;
    REQUIRE_MESA(world);
    struct Case {
        const char* what;
        const char* vertexDeclarations;
        const char* vertexRead;
        int highestVertex;
        bool hasArray;
    };
    // The two cases differ in how the vertex constants are declared. Separate vc0 and vc3 give a
    // highest register of 3 and no array; an array of eight, read at 0 and 7, gives a highest
    // register of 7 and an array location.
    const Case cases[] = {
        {"single vertex constants", "uniform vec4 vc0;\nuniform vec4 vc3;\n", "vc0 + vc3", 3, false},
        {"the constant array", "uniform vec4 vcarrr[8];\n", "vcarrr[0] + vcarrr[7]", 7, true},
    };
    for (const Case& c : cases) {
        GLSLProgramBuilder builder(world.gl);
        builder.appendDeclarations(
            kVertex,
            (std::string("attribute vec4 va0;\nuniform float yflip;\n") + c.vertexDeclarations).c_str());
        builder.appendBody(kVertex,
                           (std::string("gl_Position = va0 * yflip + ") + c.vertexRead + ";\n").c_str());
        builder.appendDeclarations(kFragment, "precision mediump float;\nuniform vec4 fc1;\n");
        builder.appendBody(kFragment, "gl_FragColor = fc1;\n");
        // Both stages are marked before the link, which then supplies the uniform table checked
        // below.
        builder.markTranslated(kVertex);
        builder.markTranslated(kFragment);
        std::unique_ptr<GLSLProgram> program = builder.link();
        ASSERT_TRUE(program) << builder.lastError();
        const stage3d::VessikUniformTable* table = program->vessikUniforms();
        ASSERT_TRUE(table) << c.what;
        EXPECT_EQ(table->vertexConstantArray != -1, c.hasArray) << c.what;
        EXPECT_EQ(table->highestVertexConstant, c.highestVertex) << c.what;
        // Register 0 has a location in both cases, whether it is vc0 or the first element of the
        // array.
        EXPECT_NE(table->vertexConstants[0], -1) << c.what;
        EXPECT_EQ(table->highestFragmentConstant, 1) << c.what;
        // Only fc1 is declared, so the highest fragment register is 1 while the slot for register
        // 0 stays -1, the value GL gives for no location.
        EXPECT_EQ(table->fragmentConstants[0], -1) << c.what;
        EXPECT_NE(table->yFlip, -1) << c.what;
        // The cache is off for translated programs.
        program->uniformLocation("fc1");
        EXPECT_EQ(program->locationCacheCount(), 0) << c.what;
    }
}

TEST(GLSLProgramOnMesa, ConstantRegisterNamesAreFormattedIntoOneBuffer) {
    EXPECT_STREQ(GLSLProgram::constantRegisterName(true, 12), "fc12");
    // The pointer leads into a shared buffer that the next call overwrites, as the equal addresses
    // below show. The text must therefore be compared or copied before another name is asked for.
    const char* first = GLSLProgram::constantRegisterName(false, 249);
    EXPECT_STREQ(first, "vc249");
    EXPECT_EQ(GLSLProgram::constantRegisterName(true, 0), first);
}

}  // namespace
