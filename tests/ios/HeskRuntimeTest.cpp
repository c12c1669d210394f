/*
 * Drives the application runtime from its creation to its teardown: the version tables it
 * consults, the player, core and contexts its start produces, and the first window and root movie.
 * The table tests call static functions and need no runtime; the others use a fixture that
 * installs a bundle on disk, sets a player environment and starts the one shared instance on that
 * bundle's directory. That instance, the player and the installed roots are process-wide, so the
 * fixture tears them down after each test. Script-facing calls are mostly made inside enterPlayer,
 * with results copied to ordinary strings before the scope ends.
 */
#include "ios/shell/runtime/HeskRuntime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/filesystem/FileObject.h"
#include "api/system/ApplicationClass.h"
#include "api/system/ApplicationObject.h"
#include "base/memory/GC.h"
#include "base/memory/GCWeakRef.h"
#include "display/swf/ScriptPlayer.h"
#include "ios/shell/app/SWFPlayer.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/runtime/RuntimeDeleteable.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/WindowInitOptions.h"
#include "player/workers/WorkerIsolate.h"
#include "storage/file/ApplicationFileRoots.h"
#include "tests/ios/CTPlayerWorld.h"
#include "tests/player/MovieBytes.h"
#include "tests/player/MovieTestPlayer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace ios::testing {
namespace {

using coreplayer::SecurityContext;
using movietest::Bytes;

std::string ns(const std::string& version) {
    return std::string(CTAppDescriptor::kDescriptorNamespacePrefix) + version;
}

// The match is on the whole text: "28.0 " with a trailing blank and "2.70" fall back to 1, just
// like a foreign prefix or an unlisted version such as 29.0.
TEST(HeskRuntimeTablesTest, DescriptorNamespacesGiveTheirApiVersionsAndAnyOtherText1) {
    const std::pair<std::string, int32_t> rows[] = {
        {ns("1.0"), 1},   {ns("1.1"), 1},   {ns("1.5"), 3},       {ns("1.5.1"), 4}, {ns("1.5.2"), 6},
        {ns("1.5.3"), 6}, {ns("2.0"), 8},   {ns("2.5"), 9},       {ns("2.6"), 11},  {ns("2.7"), 13},
        {ns("3.0"), 15},  {ns("3.9"), 33},  {ns("4.0"), 35},      {ns("13.0"), 37}, {ns("14.0"), 39},
        {ns("20.0"), 51}, {ns("27.0"), 65}, {ns("28.0"), 67},     {ns("29.0"), 1},  {ns("5.0"), 1},
        {ns("28.0 "), 1}, {ns("2.70"), 1},  {"urn:other:2.7", 1}, {"", 1},
    };
    for (const auto& [uri, api] : rows) EXPECT_EQ(HeskRuntime::apiVersionForNamespace(uri), api) << uri;
    // The last entry has to be the newest one; its 67 is also what 28.0 gives above.
    EXPECT_EQ(HeskRuntime::kNamespaceApiVersions.back().apiVersion, 67);
}

// The rows from 10 to 39 fit twice the SWF version minus 11: 20 gives 29 and 38 gives 65. Below 10
// the answer is 1, negative input included, and above 39 it stays at 67.
TEST(HeskRuntimeTablesTest, SwfVersionsGiveTheirApiVersions) {
    const std::pair<int32_t, int32_t> rows[] = {{-1, 1},  {0, 1},   {9, 1},   {10, 9},  {11, 11},
                                                {20, 29}, {38, 65}, {39, 67}, {40, 67}, {255, 67}};
    for (const auto& [swf, api] : rows) EXPECT_EQ(HeskRuntime::apiVersionForSwfVersion(swf), api) << swf;
}

TEST(HeskRuntimeTablesTest, PlatformTextIsCopiedToUtf16WithItsNulAndMalformedOrAbsentTextGivesNull) {
    // Seven UTF-8 bytes become four UTF-16 units plus the terminator: one for the letter, one for
    // the two-byte character and a surrogate pair for the four-byte one.
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
    std::unique_ptr<char16_t[]> units = copyCFStringToUtf16(&text);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(std::u16string(units.get()), u"a\u00e9\U0001F600");
    const std::string empty;
    // Empty text is not absent text: it gives a buffer that holds just the terminator, whereas a
    // null pointer gives null.
    ASSERT_NE(copyCFStringToUtf16(&empty), nullptr);
    EXPECT_EQ(copyCFStringToUtf16(&empty)[0], 0);
    // The bytes after the "a" are not valid UTF-8. The whole copy fails; the good prefix is not
    // returned.
    const std::string malformed = "a\xC0\xAF";
    EXPECT_EQ(copyCFStringToUtf16(&malformed), nullptr);
    EXPECT_EQ(copyCFStringToUtf16(nullptr), nullptr);
}

// Records its own destruction.
class Recorded final : public runtime::Deleteable {
public:
    // Keeps a reference to the log, so the vector must outlive the object, including one that is
    // left for the teardown to delete.
    Recorded(std::vector<int>& log, int id) : m_log(log), m_id(id) {}
    ~Recorded() override { m_log.push_back(m_id); }

private:
    std::vector<int>& m_log;
    int m_id;
};

class HeskRuntimeTest : public CTPlayerWorld {
protected:
    void TearDown() override {
        // Runs first, while the environment and the base fixture's world still exist. A test that
        // has already torn the runtime down is fine, because a second call does nothing.
        HeskRuntime::tearDownOnce();
        SWFPlayer::setPlayerEnvironment({});
        CTPlayerWorld::TearDown();
    }
    // A started runtime over an installed bundle holding `files`.
    HeskRuntime* started(std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {}) {
        // The files must be on disk before the start, which is given this bundle's directory.
        installBundle({}, std::move(files));
        // The set of rendering APIs on offer is empty, so these tests run without one.
        SWFPlayer::setPlayerEnvironment(
            {std::make_shared<OfferedAPIs>(std::set<host::EAGLRenderingAPI>{}), nullptr});
        HeskRuntime* runtime = HeskRuntime::getInstance();
        // Widens each byte to one UTF-16 unit, which reproduces the path as long as it is plain
        // ASCII.
        const std::u16string directory(container().bundle().begin(), container().bundle().end());
        runtime->start(directory.c_str(), directory.c_str(), false, false, nullptr);
        return runtime;
    }
};

TEST_F(HeskRuntimeTest, OneInstanceLivesUntilItsTeardownWhichRunsOnceAndALaterRequestBuildsANewOne) {
    HeskRuntime* first = HeskRuntime::getInstance();
    EXPECT_EQ(HeskRuntime::getInstance(), first);
    // A marker on the first instance. Comparing addresses could not prove that the second is new,
    // since the allocator may hand out the same memory again; the reset swfVersion does.
    first->swfVersion = 5;
    HeskRuntime::tearDownOnce();
    // existingInstance does not create anything, unlike getInstance, so it can show that the
    // teardown left none.
    EXPECT_EQ(HeskRuntime::existingInstance(), nullptr);
    HeskRuntime::tearDownOnce();
    HeskRuntime* second = HeskRuntime::getInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->swfVersion, HeskRuntime::kInitialSwfVersion);
    EXPECT_EQ(HeskRuntime::getInstance(), second);
}

TEST_F(HeskRuntimeTest, TheTeardownDeletesTheDeleteablesInTheOrderMadeAndOnlyOnce) {
    std::vector<int> log;
    HeskRuntime::getInstance();
    // The pointer is dropped on purpose: the base class registers the object, and the teardown
    // deletes it.
    new Recorded(log, 1);
    auto* early = new Recorded(log, 2);
    new Recorded(log, 3);
    // Deleting by hand logs 2 at once and must also take the object off the register, or the
    // teardown would delete it again. What remains goes in creation order, giving 2, 1, 3.
    delete early;
    HeskRuntime::tearDownOnce();
    EXPECT_EQ(log, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(runtime::Deleteable::registeredCount(), 0u);
    HeskRuntime::tearDownOnce();
    EXPECT_EQ(log.size(), 3u);
}

// Several fields are second names for one object, and the checks pin them together: the player is
// the platform's, the core and heap are the player's, and toplevel equals rootToplevel. Code that
// replaces one of them has to keep the others in step.
TEST_F(HeskRuntimeTest, TheStartMakesThePlayerItsCoreTheRootToplevelAndTheRuntimeAndContentContexts) {
    HeskRuntime* runtime = started();
    ASSERT_NE(runtime->platform, nullptr);
    ASSERT_NE(runtime->player, nullptr);
    EXPECT_EQ(runtime->player, runtime->platform->getPlayer());
    EXPECT_EQ(runtime->player->runtime, runtime);
    EXPECT_EQ(runtime->player->applicationRuntime(), runtime);
    ASSERT_NE(runtime->core, nullptr);
    EXPECT_EQ(runtime->player->avmCore(), runtime->core);
    EXPECT_EQ(runtime->getCore(), runtime->core);
    EXPECT_EQ(runtime->gc, runtime->player->heap());
    EXPECT_EQ(runtime->rootMovie, runtime->player->rootMovie);
    ASSERT_NE(runtime->rootToplevel, nullptr);
    EXPECT_EQ(runtime->toplevel, runtime->rootToplevel);
    EXPECT_NE(runtime->codeContext, nullptr);
    ASSERT_NE(runtime->rootDomainEnv, nullptr);
    EXPECT_EQ(runtime->rootDomain, runtime->rootDomainEnv->domain());
    EXPECT_EQ(runtime->core->hostServices, runtime->services.get());
    ASSERT_NE(runtime->runtimeSecurityContext, nullptr);
    EXPECT_EQ(runtime->runtimeSecurityContext->sandboxType, SecurityContext::kRuntime);
    EXPECT_EQ(runtime->runtimeSecurityContext->swfVersion, HeskRuntime::kRuntimeContextSwfVersion);
    EXPECT_TRUE(HeskRuntime::isStarted());
    ASSERT_NE(HeskRuntime::contentDirectory(), nullptr);
    EXPECT_EQ(*HeskRuntime::contentDirectory(), container().bundle());

    // The content context is a separate step after the start. One context object is then shared by
    // the runtime, the root movie and the application object.
    runtime->createContentSecurityContext("app:/main.swf", runtime->rootToplevel);
    ASSERT_NE(runtime->contentSecurityContext, nullptr);
    EXPECT_EQ(runtime->contentSecurityContext->sandboxType, SecurityContext::kApplication);
    EXPECT_EQ(runtime->rootMovie->securityContext, runtime->contentSecurityContext);
    EXPECT_EQ(runtime->applicationObjectContext(), runtime->contentSecurityContext);

    // The teardown reaches beyond the runtime: the platform player is gone too, and the content
    // directory is null again.
    HeskRuntime::tearDownOnce();
    EXPECT_FALSE(HeskRuntime::isStarted());
    EXPECT_EQ(SWFPlayer::existingInstance(), nullptr);
    EXPECT_EQ(HeskRuntime::contentDirectory(), nullptr);
}

// A domain environment the runtime alone holds outlives a collection that scans no stack,
// and the runtime goes on working in it.
TEST_F(HeskRuntimeTest, ACollectionBetweenTheStartAndAUseKeepsWhatTheRuntimeAloneHolds) {
    HeskRuntime* runtime = started();
    ASSERT_NE(runtime->core, nullptr);
    Quenvar::DomainEnv* shared = runtime->rootDomainEnv;
    Zunder::GCWeakRef* weak = nullptr;
    coreplayer::enterPlayer(*runtime->player, [&] {
        // The new environment is stored in the runtime's field, and shared keeps the old one for
        // later. The weak reference observes the new one without keeping it alive.
        runtime->rootDomainEnv = Quenvar::DomainEnv::create(runtime->core, runtime->rootDomain, shared);
        weak = runtime->gc->getWeakRef(runtime->rootDomainEnv);
        // The first may end a cycle that was under way when the environment was made, which
        // keeps it; the second starts from white.
        runtime->gc->collect(false, true);
        // Had the collector not traced the runtime's field, this pass would have freed the
        // environment and the weak reference would no longer match.
        runtime->gc->collect(false, true);
    });
    EXPECT_EQ(weak->get(), runtime->rootDomainEnv);
    EXPECT_NE(runtime->newFile("app:/main.swf"), nullptr);
    // Puts the start's own environment back before the teardown.
    runtime->rootDomainEnv = shared;
}

// The shutdown runs instead of the start's work and deletes the player with its collector.
TEST_F(HeskRuntimeTest, AStartWhosePlayerShutsDownFirstKeepsNoPlayerCoreOrCollector) {
    installBundle({}, {});
    SWFPlayer::setPlayerEnvironment(
        {std::make_shared<OfferedAPIs>(std::set<host::EAGLRenderingAPI>{}), nullptr});
    // The shutdown is requested before the runtime exists, so the start meets a player that is
    // already due to end. The start must then leave its pointers null, as the objects behind them
    // are deleted.
    SWFPlayer::getInstance(false)->getPlayer()->requestShutdown();
    HeskRuntime* runtime = HeskRuntime::getInstance();
    const std::u16string directory(container().bundle().begin(), container().bundle().end());
    runtime->start(directory.c_str(), directory.c_str(), false, false, nullptr);
    EXPECT_EQ(runtime->player, nullptr);
    EXPECT_EQ(runtime->core, nullptr);
    EXPECT_EQ(runtime->gc, nullptr);
    // The platform object survives without its player and goes away with the teardown below.
    EXPECT_EQ(SWFPlayer::existingInstance()->getPlayer(), nullptr);
    EXPECT_FALSE(HeskRuntime::isStarted());
    HeskRuntime::tearDownOnce();
    EXPECT_EQ(SWFPlayer::existingInstance(), nullptr);
}

// Takes an explicit length because a header may contain a zero byte, as "FWS\x00" does; reading it
// as a C string would cut the version off.
std::vector<uint8_t> header(const char* bytes, size_t length) {
    return std::vector<uint8_t>(bytes, bytes + length);
}

TEST_F(HeskRuntimeTest, OnlyAnAppUrlToAFileWithASignatureAndAVersionGivesTheRootSwfVersion) {
    // The fourth byte is the version: \x0a is 10, \x14 is 20 and \x28 is 40. Three bytes are too
    // few, and a version of zero counts as none.
    installBundle({}, {{"full.swf", header("FWS\x0a....", 8)},
                       {"zlib.swf", header("CWS\x14", 4)},
                       {"lzma.swf", header("ZWS\x28", 4)},
                       {"short.swf", header("FWS", 3)},
                       {"other.swf", header("GIF8", 4)},
                       {"lower.swf", header("fws\x0a", 4)},
                       {"zero.swf", header("FWS\x00", 4)}});
    HeskRuntime* runtime = HeskRuntime::getInstance();
    // The runtime is created but not started here, so the roots that app: URLs need are installed
    // by hand.
    storage::ApplicationFileRoots::install({container().bundle(), ""});
    // The refused URLs include some that lead to the very file accepted in the first row: through
    // "..", with an upper-case scheme, as a file: URL and as a bare path. So the form of the URL
    // decides, not just the file it reaches.
    const std::pair<std::string, std::optional<int32_t>> cases[] = {
        {"app:/full.swf", 10},
        {"app:/zlib.swf", 20},
        {"app:/lzma.swf", 40},
        {"app:/short.swf", std::nullopt},
        {"app:/other.swf", std::nullopt},
        {"app:/lower.swf", std::nullopt},
        {"app:/zero.swf", std::nullopt},
        {"app:/missing.swf", std::nullopt},
        {"app:/../TestApp.app/full.swf", std::nullopt},
        {"APP:/full.swf", std::nullopt},
        {"file://" + container().bundle() + "/full.swf", std::nullopt},
        {container().bundle() + "/full.swf", std::nullopt},
    };
    for (const auto& [url, version] : cases) EXPECT_EQ(runtime->probeRootSwfVersion(url), version) << url;
    storage::ApplicationFileRoots::install({});
}

TEST_F(HeskRuntimeTest, ARootSwfNewerThanTheApplicationsIsRefusedUnlessNewerSwfsAreAllowed) {
    HeskRuntime* runtime = started({{"v40.swf", header("FWS\x28", 4)}, {"v20.swf", header("FWS\x14", 4)}});
    ASSERT_NE(runtime->player, nullptr);
    // SWF 40 lies above 39, the version the table pairs with 67, so it is refused. The player is
    // changed all the same: its apiVersion then reads 68, one above the namespace's.
    EXPECT_FALSE(runtime->setApiVersions("app:/v40.swf", 67));
    EXPECT_EQ(runtime->player->namespaceApiVersion, 67);
    EXPECT_EQ(runtime->player->apiVersion, 68);
    runtime->allowNewerSwf = true;
    EXPECT_TRUE(runtime->setApiVersions("app:/v40.swf", 67));
    EXPECT_EQ(runtime->player->apiVersion, 67);
    // With newer files allowed, the lower of the two versions wins: the movie's 67 against the
    // namespace's 60 gives 60.
    EXPECT_TRUE(runtime->setApiVersions("app:/v40.swf", 60));
    EXPECT_EQ(runtime->player->apiVersion, 60);
    // The version is only ever lowered; an older movie maps through the SWF table.
    EXPECT_TRUE(runtime->setApiVersions("http://example.com/v40.swf", 67));
    // The http URL yields no movie version to probe, and the 67 passed in does not raise the 60
    // already set. The next call lowers it to 29, the table's value for SWF 20.
    EXPECT_EQ(runtime->player->apiVersion, 60);
    EXPECT_TRUE(runtime->setApiVersions("app:/v20.swf", 67));
    EXPECT_EQ(runtime->player->apiVersion, 29);
}

TEST_F(HeskRuntimeTest, TheInitialWindowRefusesARootSwfTooNewWithError3311) {
    HeskRuntime* runtime = started({{"v40.swf", header("FWS\x28", 4)}});
    ASSERT_NE(runtime->core, nullptr);
    CTAppDescriptor descriptor;
    Quenvar::AvmCore* core = runtime->core;
    std::string message;
    bool threw = false;
    coreplayer::enterPlayer(*runtime->player, [&] {
        // The frame must be in place before the try block, since the catch below uses it to take
        // over the thrown script exception.
        Quenvar::ExceptionFrame frame(core);
        try {
            runtime->openInitialWindow("app:/v40.swf", "Title", nullptr, descriptor, ns("28.0"));
        } catch (const Quenvar::ScriptThrow& thrown) {
            // Comes before the exception is read: the message is taken from the core's
            // currentException, not from the C++ object caught.
            frame.beginCatch(thrown);
            threw = true;
            Quenvar::Utf8StringHolder text(core->coerceToString(core->currentException->atom));
            message.assign(text.data, size_t(text.length));
        }
    });
    EXPECT_TRUE(threw);
    EXPECT_NE(message.find("3311"), std::string::npos) << message;
    // The refusal must not leave a half-made window registered with the core.
    EXPECT_EQ(runtime->core->initialWindow(), nullptr);
}

TEST_F(HeskRuntimeTest, TheInitialWindowTakesTheMainStageAndTheRootMovieLoads) {
    movietest::MovieOptions movieOptions;
    movieOptions.version = 20;
    const Bytes movie =
        movietest::movieFile(movietest::concat({movietest::showFrame(), movietest::endTag()}), movieOptions);
    HeskRuntime* runtime = started({{"main.swf", movie}});
    ASSERT_NE(runtime->core, nullptr);
    runtime->createContentSecurityContext("app:/main.swf", runtime->rootToplevel);
    CTAppDescriptor descriptor;
    Quenvar::ScriptObject* window =
        runtime->openInitialWindow("app:/main.swf", std::nullopt, nullptr, descriptor, ns("2.7"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(HeskRuntime::initialWindow(), window);
    // The 2.7 namespace gives 13 and SWF 20 gives 29, so the lower 13 applies. The root movie
    // still reports its own version 20 below.
    EXPECT_EQ(runtime->player->apiVersion, 13);
    EXPECT_EQ(runtime->rootMovie->swfVersion, 20);
}

// The start installs the directory it was given as the root of `app:` URLs, which the
// host services and a File made by the runtime both read.
TEST_F(HeskRuntimeTest, TheStartInstallsTheApplicationRootsThatFilesAndServicesRead) {
    // Four header bytes are enough, because the file is probed and named here but not played.
    HeskRuntime* runtime = started({{"main.swf", header("FWS\x0a", 4)}});
    ASSERT_NE(runtime->core, nullptr);
    const std::string bundle = std::filesystem::canonical(container().bundle()).string();
    EXPECT_EQ(runtime->services->getApplicationDirectoryPath(), bundle);
    EXPECT_EQ(runtime->probeRootSwfVersion("app:/main.swf"), 10);
    Quenvar::ScriptObject* file = runtime->newFile("app:/main.swf");
    ASSERT_NE(file, nullptr);
    std::string nativePath;
    coreplayer::enterPlayer(*runtime->player, [&] {
        // Gives the core a current method with the runtime's code context while the property is
        // read from outside any script.
        Quenvar::MethodFrameScope method(runtime->core, runtime->codeContext);
        const Quenvar::Multiname name(runtime->core->publicNamespaces,
                                      runtime->core->internStringLatin1("nativePath"));
        Quenvar::Utf8StringHolder text(runtime->core->coerceToString(
            runtime->rootToplevel->getproperty(file->toAtom(), &name, file->vtable())));
        nativePath.assign(text.data, size_t(text.length));
    });
    // The path is spelled as the start received it, while getApplicationDirectoryPath above
    // returns the canonical form; the two differ when the bundle is reached through a link.
    EXPECT_EQ(nativePath, container().bundle() + "/main.swf");
    HeskRuntime::tearDownOnce();
    // The roots are process-wide, so the teardown has to clear them for whatever runs next.
    EXPECT_EQ(storage::ApplicationFileRoots::installed().applicationDirectory, "");
}

// The application directory the application start sets: the application object keeps a
// File of it, and the primordial worker the path the workers copy.
TEST_F(HeskRuntimeTest, TheApplicationDirectoryIsKeptByTheApplicationObjectAndRecordedForWorkers) {
    HeskRuntime* runtime = started({{"main.swf", header("FWS\x0a", 4)}});
    ASSERT_NE(runtime->core, nullptr);
    runtime->setApplicationIdentity(runtime->rootToplevel, "test.application", "");
    const std::string bundle = std::filesystem::canonical(container().bundle()).string();
    // One call feeds two readers, checked separately below: the application object's File and the
    // worker isolate's recorded path.
    runtime->setApplicationDirectoryPath(bundle);
    std::string kept;
    coreplayer::enterPlayer(*runtime->player, [&] {
        Quenvar::MethodFrameScope method(runtime->core, runtime->codeContext);
        auto* applicationClass = static_cast<Quenvar::ApplicationClass*>(Quenvar::apiClass(
            runtime->rootToplevel, abcblock::Api::vantor_desktop_NativeApplication::classIndex));
        auto* directory =
            static_cast<Quenvar::FileObject*>(applicationClass->singleton()->getApplicationDirectory());
        // A failed ASSERT returns from the lambda and not from the test; kept then stays empty and
        // the comparison after the scope fails as well.
        ASSERT_NE(directory, nullptr);
        Quenvar::Utf8StringHolder text(directory->get_nativePath());
        kept.assign(text.data, size_t(text.length));
    });
    EXPECT_EQ(kept, bundle);
    // The isolate bound to the runtime's own core is the primordial worker, which is what the cast
    // relies on.
    auto* primordial = static_cast<coreplayer::WorkerIsolate*>(runtime->core->boundIsolate());
    ASSERT_NE(primordial, nullptr);
    EXPECT_EQ(primordial->applicationDirectory(), bundle);
}

}  // namespace
}  // namespace ios::testing
