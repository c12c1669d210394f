// The game's symbol and asset classes, each loaded from its own block as the movie's
// code, bases first: every block parses, verifies and binds, its class has the name
// and base its symbol gives, its record depends only on the blocks it uses, and the
// generated classes are dynamic. The web link helper traces the address and
// has the player open it through the platform application, tracing a refused
// navigation instead of raising it.

#include <string>
#include <vector>

#include "Font01Code.h"
#include "Font05Code.h"
#include "ForegroundCode.h"
#include "Glimmerhop_fla_torpedo_seq_372Code.h"
#include "PausescreenCode.h"
#include "SFXCode.h"
#include "Torpedo_sweep_wavCode.h"
#include "Zureruza_WebCode.h"
#include "avm1/actions/ActionList.h"
#include "beepCode.h"
#include "collectableCode.h"
#include "collectable_baseCode.h"
#include "host/uikit/UIApplication.h"
#include "levelpic01Code.h"
#include "levelpic02Code.h"
#include "levelselectCode.h"
#include "levelselect_baseCode.h"
#include "medalselectCode.h"
#include "medalselect_baseCode.h"
#include "myDataCode.h"
#include "player/core/CorePlayer.h"
#include "res_baseCode.h"
#include "splash_baseCode.h"
#include "splashbitmapCode.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

// A player that keeps its trace lines and, as the application shell's does, hands
// navigations to the platform application.
class GamePlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    void traceOutput(const char* text) override { lines.emplace_back(text); }
    int32_t navigateToUrlNow(const char* url, const char* target, bool) override {
        host::UIApplication::sharedApplication().openURL(url ? url : "", target ? target : "");
        return 1;
    }
    std::vector<std::string> lines;
};

struct SymbolBlock {
    const CompiledBlockRecord* record;
    const char* qualifiedName;  // as getQualifiedClassName writes it
    const char* base;
    std::vector<const CompiledBlockRecord*> dependencies;
};

// Bases first, as the movie's stubs are.
const std::vector<SymbolBlock>& symbolBlocks() {
    static const std::vector<SymbolBlock> blocks = {
        {&abcblock::res_base::record, "res_base", "vantor.display::MovieClip", {}},
        {&abcblock::myData::record, "myData", "Object", {}},
        {&abcblock::Zureruza_Web::record, "Zureruza::Web", "Object", {}},
        {&abcblock::Foreground::record, "Foreground", "vantor.display::MovieClip", {}},
        {&abcblock::Glimmerhop_fla_torpedo_seq_372::record,
         "Glimmerhop_fla::torpedo_seq_372",
         "vantor.display::MovieClip",
         {}},
        {&abcblock::Pausescreen::record, "Pausescreen", "vantor.display::MovieClip", {}},
        {&abcblock::levelpic01::record, "levelpic01", "res_base", {&abcblock::res_base::record}},
        {&abcblock::levelpic02::record, "levelpic02", "res_base", {&abcblock::res_base::record}},
        {&abcblock::beep::record, "beep", "vantor.media::Sound", {}},
        {&abcblock::Torpedo_sweep_wav::record, "Torpedo_sweep::wav", "vantor.media::Sound", {}},
        {&abcblock::Font01::record, "Font01", "vantor.text::Font", {}},
        {&abcblock::Font05::record, "Font05", "vantor.text::Font", {}},
        {&abcblock::SFX::record, "SFX", "Object", {}},
        {&abcblock::collectable_base::record, "collectable_base", "vantor.display::MovieClip", {}},
        {&abcblock::collectable::record,
         "collectable",
         "collectable_base",
         {&abcblock::collectable_base::record}},
        {&abcblock::levelselect_base::record,
         "levelselect_base",
         "vantor.display::MovieClip",
         {&abcblock::SFX::record}},
        {&abcblock::levelselect::record,
         "levelselect",
         "levelselect_base",
         {&abcblock::levelselect_base::record}},
        {&abcblock::medalselect_base::record,
         "medalselect_base",
         "vantor.display::MovieClip",
         {&abcblock::SFX::record}},
        {&abcblock::medalselect::record,
         "medalselect",
         "medalselect_base",
         {&abcblock::medalselect_base::record}},
    };
    return blocks;
}

// The three clip bases with methods of their own have their constructor as method 1,
// before those methods.
static_assert(abcblock::collectable_base::collectable_base::iinit == 1);
static_assert(abcblock::levelselect_base::levelselect_base::iinit == 1);
static_assert(abcblock::medalselect_base::medalselect_base::iinit == 1);

class GameSymbolsTest : public PlayerStageWorld<GamePlayer> {
protected:
    void SetUp() override {
        PlayerStageWorld::SetUp();
        host::UIApplication::setSharedApplication(application);
        security = player->securityContexts.getContextInSandbox("file:///app/Glimmerhop.swf", 30, true,
                                                                coreplayer::SecurityContext::kApplication);
        context = movieCodeContext(*this, *player, 30, security);
    }
    void TearDown() override {
        host::UIApplication::setSharedApplication(nullptr);
        PlayerStageWorld::TearDown();
    }
    void load(const CompiledBlockRecord& record) {
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        auto* code = new (core->gc) CodeBuffer(record.abc, size_t(record.abcLength));
        BlockNatives noNatives(core, nullptr, &record, 0, 0);
        core->handleActionBlock(code, toplevel, domainEnv->domain(), context, 0, &noNatives);
    }
    void loadAll() {
        for (const SymbolBlock& block : symbolBlocks()) load(*block.record);
    }
    std::string utility(const char* name, Atom value) {
        return textOf(callFunction(definition(name, "quenvar"), kUndefinedAtom, {value}));
    }

    std::shared_ptr<host::UIApplication> application = std::make_shared<host::UIApplication>();
    coreplayer::SecurityContext* security = nullptr;
    coreplayer::PlayerCodeContext* context = nullptr;
};

TEST_F(GameSymbolsTest, EveryBlockBindsItsClassOverItsBase) {
    const Outcome loading = attempt([&] { return loadAll(), kUndefinedAtom; });
    ASSERT_FALSE(loading.threw) << loading.error.message;
    MethodFrameScope frame(core, context);
    for (const SymbolBlock& block : symbolBlocks()) {
        const std::string name = block.qualifiedName;
        const size_t colons = name.find("::");
        const std::string package = colons == std::string::npos ? "" : name.substr(0, colons);
        const std::string local = colons == std::string::npos ? name : name.substr(colons + 2);
        const Outcome lookup = attempt([&] { return definition(local.c_str(), package.c_str()); });
        ASSERT_FALSE(lookup.threw) << name << ": " << lookup.error.message;
        const Atom classObject = lookup.value;
        ASSERT_TRUE(isObjectAtom(classObject) && !isNullOrUndefinedAtom(classObject)) << name;
        EXPECT_EQ(utility("getQualifiedClassName", classObject), name);
        EXPECT_EQ(utility("getQualifiedSuperclassName", classObject), block.base) << name;
        std::vector<const CompiledBlockRecord*> dependencies(
            block.record->dependencies, block.record->dependencies + block.record->dependencyCount);
        EXPECT_EQ(dependencies, block.dependencies) << name;
    }
}

// Looking up an image clip first runs its base's script initializer before its own.
TEST_F(GameSymbolsTest, ASubclassLookedUpFirstMakesItsBaseFirst) {
    loadAll();
    MethodFrameScope frame(core, context);
    const Atom picture = definition("levelpic01");
    EXPECT_EQ(utility("getQualifiedSuperclassName", picture), "res_base");
    const Atom base = definition("res_base");
    EXPECT_EQ(call(get(base, "prototype"), "isPrototypeOf", {get(picture, "prototype")}), kTrueAtom)
        << "the base is that class";
}

// An image clip's constructor reads the shared data's class as a script names it: in a
// movie without myData that is ReferenceError 1065, raised from the constructor.
TEST_F(GameSymbolsTest, AnImageClipWithoutTheSharedDataRaises1065) {
    load(abcblock::res_base::record);
    load(abcblock::levelpic01::record);
    MethodFrameScope frame(core, context);
    const Raised error = raised([&] { construct(definition("levelpic01")); });
    EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(error.errorId, 1065);
}

// The classes generated for symbols take properties they do not declare; a named child
// that nothing placed is null; the hand-written classes are sealed.
TEST_F(GameSymbolsTest, GeneratedClassesAreDynamicAndHandWrittenOnesSealed) {
    loadAll();
    MethodFrameScope frame(core, context);
    const Atom torpedo = keep(construct(definition("torpedo_seq_372", "Glimmerhop_fla")));
    set(torpedo, "notDeclared", intToAtom(5));
    EXPECT_EQ(get(torpedo, "notDeclared"), intToAtom(5)) << "generated symbol classes are dynamic";
    const Atom foreground = keep(construct(definition("Foreground")));
    EXPECT_EQ(get(foreground, "torpedo"), kNullObjectAtom) << "nothing placed it";
    const Raised sealed = raised([&] { set(keep(construct(definition("myData"))), "extra", kTrueAtom); });
    EXPECT_EQ(sealed.classId, Toplevel::kReferenceErrorClass) << "hand-written classes are sealed";
}

// The constructor reads the lower-case operating-system string the game may have
// replaced: a null one is TypeError 1009 with the device facts left as they were.
TEST_F(GameSymbolsTest, SharedDataWithoutItsSystemStringRaises1009) {
    load(abcblock::myData::record);
    MethodFrameScope frame(core, context);
    const Atom data = definition("myData");
    set(data, "myOSLowerCase", kNullObjectAtom);
    const Raised error = raised([&] { construct(data); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1009);
    EXPECT_EQ(get(data, "retina"), kFalseAtom);
    EXPECT_EQ(get(get(data, "colArray"), "length"), intToAtom(0)) << "the table is not built";
}

TEST_F(GameSymbolsTest, GetURLTracesTheAddressThenOpensIt) {
    load(abcblock::Zureruza_Web::record);
    MethodFrameScope frame(core, context);
    const Atom web = definition("Web", "Zureruza");
    struct Case {
        Atom url;
        Atom window;
        const char* traced;
        std::vector<host::UIApplication::OpenedURL> opened;
    };
    const Case cases[] = {
        {text("http://example.com/"),
         text("_blank"),
         "gettingURL http://example.com/",
         {{"http://example.com/", "_blank"}}},
        {text("https://example.com/share.php?u=a&t=b"),
         kNullObjectAtom,
         "gettingURL https://example.com/share.php?u=a&t=b",
         {{"https://example.com/share.php?u=a&t=b", "_blank"}}},
    };
    for (const Case& c : cases) {
        player->lines.clear();
        const size_t before = application->openedURLs().size();
        EXPECT_EQ(call(web, "getURL", {c.url, c.window}), kUndefinedAtom);
        EXPECT_EQ(player->lines, std::vector<std::string>{c.traced});
        EXPECT_EQ(application->openedURLs().size(), before) << "nothing opens while the script runs";
        player->doUrlRequests(false);
        EXPECT_EQ(std::vector<host::UIApplication::OpenedURL>(
                      application->openedURLs().begin() + long(before), application->openedURLs().end()),
                  c.opened);
    }
}

// A refused navigation is traced with its message after the address, and the caller sees
// a normal return.
TEST_F(GameSymbolsTest, ARefusedNavigationIsTracedAndNotRaised) {
    load(abcblock::Zureruza_Web::record);
    MethodFrameScope frame(core, context);
    const Atom web = definition("Web", "Zureruza");
    EXPECT_EQ(call(web, "getURL", {kNullObjectAtom, text("_blank")}), kUndefinedAtom);
    ASSERT_EQ(player->lines.size(), 2u);
    EXPECT_EQ(player->lines[0], "gettingURL null");
    EXPECT_EQ(player->lines[1].rfind("Error: couldn't open URL ", 0), 0u) << player->lines[1];
    EXPECT_EQ(player->lines[1], "Error: couldn't open URL Error #2007") << "the null-parameter error";
    player->doUrlRequests(false);
    EXPECT_TRUE(application->openedURLs().empty());
}

}  // namespace
}  // namespace Quenvar
