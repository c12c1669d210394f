// The LoaderContext a load takes: its fields and their defaults, how the Loader
// completes and copies it, the errors its fields raise at the load's start, the
// parameters the content reads, the refusal of code import, the one application domain
// that newer content may load a movie into, and the content shown in another parent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/display/LoaderObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/PngEncoder.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

namespace PlayerErrorId = coreplayer::PlayerErrorId;
using coreplayer::SecurityContext;

class LoaderContextTest : public PlayerStageWorld<> {
protected:
    void SetUp() override {
        PlayerStageWorld::SetUp();
        caller = remoteCode("http://loader.example/main.swf");
    }
    coreplayer::PlayerCodeContext* remoteCode(const char* url) {
        return movieCodeContext(
            *this, *player, 30,
            player->securityContexts.getContextInSandbox(url, 30, true, SecurityContext::kRemote));
    }
    Atom byteArrayOf(const std::vector<uint8_t>& bytes) {
        const Atom array = keep(construct(definition("ByteArray", "vantor.utils")));
        static_cast<ByteArrayObject*>(atomObject(array))
            ->byteArray()
            .write(bytes.data(), uint32_t(bytes.size()));
        return array;
    }
    Atom newContext(std::vector<Atom> arguments = {}) {
        return keep(construct(definition("LoaderContext", "vantor.system"), arguments));
    }
    Atom currentDomain() {
        return keep(get(definition("ApplicationDomain", "vantor.system"), "currentDomain"));
    }
    // A context into the calling code's own domain, the one newer content may load a movie
    // into.
    Atom ownDomainContext() { return newContext({kFalseAtom, currentDomain()}); }
    Atom newLoader() {
        const Atom loader = keep(construct(definition("Loader", "vantor.display")));
        const Atom info = get(loader, "contentLoaderInfo");
        for (const char* type : {"init", "complete", "ioError", "securityError", "asyncError"})
            call(info, "addEventListener", {text(type), listeners->listener("describer")});
        return loader;
    }
    static std::vector<std::string>& descriptions() { return ListenerLog::ofThisThread().descriptions; }
    // A movie of the script VM's generation, with a block of code or none; `legacy`
    // makes one of the older generation.
    static std::vector<uint8_t> writerMovie(bool withCode = false, bool legacy = false) {
        swfwriter::MovieDescription movie;
        movie.version = 30;
        movie.frameSize = swfwriter::Rect{0, 2000, 0, 1000};
        movie.frames.push_back({});
        if (!legacy) movie.fileAttributes = 8;
        if (withCode) movie.frames[0].tags.push_back(swfwriter::DoAbc{});
        return swfwriter::writeMovie(movie);
    }
    static std::vector<uint8_t> png() {
        return swfwriter::encodePng(3, 2, std::vector<swfwriter::Rgba>(6, {10, 20, 30, 255}));
    }
    bool heard(const char* text) {
        for (const std::string& seen : descriptions())
            if (seen.find(text) != std::string::npos) return true;
        return false;
    }

    coreplayer::PlayerCodeContext* caller = nullptr;
};

// A new context asks for nothing: no policy file, no domains, no parent, no parameters,
// images decoded on demand; code import is allowed except for the application's own
// code, and its older name is the same field. A JPEG context adds its filter.
TEST_F(LoaderContextTest, ANewContextHasItsDefaultsAndOneCodeImportField) {
    for (const bool application : {false, true}) {
        coreplayer::PlayerCodeContext* code =
            application ? sandboxCodeContext(*this, *player, SecurityContext::kApplication) : caller;
        MethodFrameScope frame(core, code);
        const Atom context = newContext();
        EXPECT_EQ(get(context, "checkPolicyFile"), kFalseAtom);
        EXPECT_EQ(get(context, "applicationDomain"), kNullObjectAtom);
        EXPECT_EQ(get(context, "securityDomain"), kNullObjectAtom);
        EXPECT_EQ(get(context, "requestedContentParent"), kNullObjectAtom);
        EXPECT_EQ(get(context, "parameters"), kNullObjectAtom);
        EXPECT_EQ(textOf(get(context, "imageDecodingPolicy")), "onDemand");
        const Atom allowed = application ? kFalseAtom : kTrueAtom;
        EXPECT_EQ(get(context, "allowCodeImport"), allowed) << application;
        EXPECT_EQ(get(context, "allowLoadBytesCodeExecution"), allowed) << application;
        set(context, "allowLoadBytesCodeExecution", application ? kTrueAtom : kFalseAtom);
        EXPECT_NE(get(context, "allowCodeImport"), allowed) << "one field under two names";
    }
    MethodFrameScope frame(core, caller);
    const Atom jpeg = keep(
        construct(definition("JPEGLoaderContext", "vantor.system"), {core->doubleToAtom(0.5), kTrueAtom}));
    EXPECT_EQ(core->toNumber(get(jpeg, "deblockingFilter")), 0.5);
    EXPECT_EQ(get(jpeg, "checkPolicyFile"), kTrueAtom);
}

// The caller's context is completed in place: it gets a domain below the current one;
// its parameters are replaced by a copy with the same names and values, and the copy is
// what the content reads through its own loaderInfo, which is the Loader's.
TEST_F(LoaderContextTest, TheContextIsCompletedAndItsParametersReachTheContent) {
    MethodFrameScope frame(core, caller);
    const Atom loader = newLoader();
    const Atom context = newContext();
    const Atom parameters = keep(construct(definition("Object")));
    set(parameters, "level", text("3"));
    set(context, "parameters", parameters);
    call(loader, "loadBytes", {byteArrayOf(png()), context});
    EXPECT_NE(get(context, "applicationDomain"), kNullObjectAtom);
    EXPECT_NE(get(context, "parameters"), parameters) << "a copy";
    EXPECT_EQ(textOf(get(get(context, "parameters"), "level")), "3");

    set(context, "applicationDomain", currentDomain());
    call(loader, "loadBytes", {byteArrayOf(writerMovie()), context});
    const Atom content = get(loader, "content");
    ASSERT_NE(content, kNullObjectAtom);
    const Atom childInfo = get(content, "loaderInfo");
    EXPECT_EQ(childInfo, get(loader, "contentLoaderInfo"));
    EXPECT_EQ(textOf(get(get(childInfo, "parameters"), "level")), "3");
}

// The LoaderInfo answers the load's domain to code that may reach the domain's content,
// and raises 2119 for other code.
TEST_F(LoaderContextTest, TheLoadsDomainIsAnsweredToCodeThatMayReachIt) {
    Atom loader;
    Atom domain;
    {
        MethodFrameScope frame(core, caller);
        loader = newLoader();
        domain = currentDomain();
        call(loader, "loadBytes", {byteArrayOf(png()), newContext({kFalseAtom, domain})});
        EXPECT_EQ(get(get(loader, "contentLoaderInfo"), "applicationDomain"), domain);
    }
    MethodFrameScope frame(core, remoteCode("http://other.example/main.swf"));
    EXPECT_EQ(raised([&] { get(get(loader, "contentLoaderInfo"), "applicationDomain"); }).errorId,
              PlayerErrorId::ApplicationDomainNotAccessible);
}

// Errors of the context's fields, raised before anything loads. A null decoding policy
// is the script half's own ArgumentError for a URL load, while a bytes load passes it on.
TEST_F(LoaderContextTest, TheContextsFieldsRaiseTheirErrorsAtTheStart) {
    MethodFrameScope frame(core, caller);
    coreplayer::PlayerCodeContext* other = remoteCode("http://other.example/main.swf");
    Atom foreignDomain;
    {
        MethodFrameScope otherFrame(core, other);
        foreignDomain = currentDomain();
    }
    const Atom request =
        keep(construct(definition("URLRequest", "vantor.net"), {text("http://x.example/a.png")}));
    struct Case {
        const char* name;
        const char* field;
        std::function<Atom()> value;
        bool bytes;
        int32_t errorId;
    };
    const Case cases[] = {
        {"null policy, load", "imageDecodingPolicy", [] { return kNullObjectAtom; }, false, 0},
        {"unknown policy", "imageDecodingPolicy", [&] { return text("eager"); }, true,
         ErrorId::ParameterNotAccepted},
        {"a Loader as parent", "requestedContentParent", [&] { return newLoader(); }, true,
         PlayerErrorId::ParameterCannotBeLoader},
        {"a number parameter", "parameters",
         [&] {
             const Atom values = keep(construct(definition("Object")));
             set(values, "n", intToAtom(1));
             return values;
         },
         true, PlayerErrorId::ParameterNotStringValued},
        {"a security domain for bytes", "securityDomain",
         [&] { return get(definition("SecurityDomain", "vantor.system"), "currentDomain"); }, true,
         PlayerErrorId::ParameterMustBeNull},
        {"a policy check for bytes", "checkPolicyFile", [] { return kTrueAtom; }, true,
         PlayerErrorId::ParameterMustBeFalse},
        {"another domain's code domain", "applicationDomain", [&] { return foreignDomain; }, false,
         PlayerErrorId::ApplicationDomainDisallowed},
    };
    for (const Case& c : cases) {
        const Atom context = newContext();
        set(context, c.field, c.value());
        const Atom loader = newLoader();
        const Raised error = raised([&] {
            call(loader, c.bytes ? "loadBytes" : "load", {c.bytes ? byteArrayOf(png()) : request, context});
        });
        EXPECT_EQ(error.errorId, c.errorId) << c.name;
        if (c.errorId == 0) {
            EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass) << c.name;
        }
    }
    const Atom context = newContext();
    set(context, "imageDecodingPolicy", kNullObjectAtom);
    const Atom loader = newLoader();
    call(loader, "loadBytes", {byteArrayOf(png()), context});
    EXPECT_NE(get(loader, "content"), kNullObjectAtom) << "a bytes load takes a null policy";
}

// A security domain counts only for remote code and only as its own: local code raises
// 2142, remote code naming another's 2113. There is one SecurityDomain object per domain,
// and no script makes one.
TEST_F(LoaderContextTest, ASecurityDomainIsTheRemoteCallersOwnOnly) {
    Atom otherDomain;
    {
        MethodFrameScope frame(core, remoteCode("http://other.example/main.swf"));
        otherDomain = keep(get(definition("SecurityDomain", "vantor.system"), "currentDomain"));
    }
    struct Case {
        coreplayer::PlayerCodeContext* code;
        bool ownDomain;
        int32_t errorId;
    };
    const Case cases[] = {
        {sandboxCodeContext(*this, *player, SecurityContext::kLocalTrusted), true,
         PlayerErrorId::LocalSecurityDomainRefused},
        {caller, false, PlayerErrorId::SecurityDomainDisallowed},
    };
    for (const Case& c : cases) {
        MethodFrameScope frame(core, c.code);
        const Atom context = ownDomainContext();
        set(context, "securityDomain",
            c.ownDomain ? get(definition("SecurityDomain", "vantor.system"), "currentDomain") : otherDomain);
        const Atom request =
            keep(construct(definition("URLRequest", "vantor.net"), {text("http://x.example/a.png")}));
        const Atom loader = newLoader();
        const Raised error = raised([&] { call(loader, "load", {request, context}); });
        EXPECT_EQ(error.errorId, c.errorId);
    }
    MethodFrameScope frame(core, caller);
    const Atom domain = get(definition("SecurityDomain", "vantor.system"), "currentDomain");
    EXPECT_EQ(domain, get(definition("SecurityDomain", "vantor.system"), "currentDomain"))
        << "one per domain";
    EXPECT_EQ(textOf(get(domain, "domainID")), "null");
    EXPECT_EQ(raised([&] { construct(definition("SecurityDomain", "vantor.system")); }).errorId,
              ErrorId::CannotInstantiate);
}

// Newer content loads a movie only into its own current domain (3747): a SWF in bytes,
// or a URL whose path names a ".swf" file in any case, before a query or a fragment. An
// image loads into any domain.
TEST_F(LoaderContextTest, NewerContentLoadsAMovieOnlyIntoItsOwnDomain) {
    MethodFrameScope frame(core, caller);
    EXPECT_EQ(raised([&] { call(newLoader(), "loadBytes", {byteArrayOf(writerMovie())}); }).errorId,
              PlayerErrorId::MultipleApplicationDomains);
    const Atom imageLoader = newLoader();
    call(imageLoader, "loadBytes", {byteArrayOf(png())});
    EXPECT_NE(get(imageLoader, "content"), kNullObjectAtom);
    const Atom movieLoader = newLoader();
    call(movieLoader, "loadBytes", {byteArrayOf(writerMovie()), ownDomainContext()});
    EXPECT_NE(get(movieLoader, "content"), kNullObjectAtom);

    struct Case {
        const char* url;
        bool refused;
    };
    for (const Case& c :
         {Case{"http://x.example/movie.SWF", true}, Case{"http://x.example/movie.swf?at=1", true},
          Case{"http://x.example/movie.swf#top", true}, Case{"http://x.example/movie.swf.png", false},
          Case{"http://x.example/movie.png?file=a.swf", false}}) {
        const Atom request = keep(construct(definition("URLRequest", "vantor.net"), {text(c.url)}));
        const int32_t errorId = raised([&] { call(newLoader(), "load", {request}); }).errorId;
        EXPECT_EQ(errorId == PlayerErrorId::MultipleApplicationDomains, c.refused) << c.url;
    }
}

// Bytes of a movie whose code may not be imported raise 3226 (3015 under a script API
// before version 8) to the loading code, with no content; with code import allowed the same bytes load.
TEST_F(LoaderContextTest, ABytesLoadWithoutCodeImportRaisesForAMovie) {
    MethodFrameScope frame(core, caller);
    for (const bool withCode : {true, false}) {
        const Atom loader = newLoader();
        const Atom context = ownDomainContext();
        set(context, "allowCodeImport", kFalseAtom);
        EXPECT_EQ(raised([&] {
                      call(loader, "loadBytes", {byteArrayOf(writerMovie(withCode)), context});
                  }).errorId,
                  PlayerErrorId::CodeImportRefused)
            << withCode;
        EXPECT_EQ(get(loader, "content"), kNullObjectAtom);
        EXPECT_FALSE(heard("\"init\""));
    }
    // A player of a script API before version 8 names the refusal after loadBytes.
    struct ApiCase {
        int32_t apiVersion;
        int32_t errorId;
    };
    for (const ApiCase& c :
         {ApiCase{1, PlayerErrorId::LoadBytesCodeRefused}, ApiCase{7, PlayerErrorId::LoadBytesCodeRefused},
          ApiCase{8, PlayerErrorId::CodeImportRefused}}) {
        player->apiVersion = c.apiVersion;
        const Atom loader = newLoader();
        const Atom context = ownDomainContext();
        set(context, "allowCodeImport", kFalseAtom);
        const Raised refused = raised([&] {
            call(loader, "loadBytes", {byteArrayOf(writerMovie(true)), context});
        });
        EXPECT_EQ(refused.errorId, c.errorId) << c.apiVersion;
        EXPECT_EQ(refused.classId, coreplayer::PlayerToplevel::kSecurityErrorClass) << c.apiVersion;
        EXPECT_EQ(get(loader, "content"), kNullObjectAtom) << c.apiVersion;
    }
    player->apiVersion = 68;
    const Atom loader = newLoader();
    const Atom context = ownDomainContext();
    set(context, "allowCodeImport", kFalseAtom);
    call(loader, "loadBytes", {byteArrayOf(png()), context});
    EXPECT_NE(get(loader, "content"), kNullObjectAtom) << "an image carries no code";
}

// A movie of the older script generation is an AVM1Movie in its Loader, and stays there:
// a requested parent gets nothing (the refusal arrives as "asyncError"), and moving it
// elsewhere is ArgumentError 2180.
TEST_F(LoaderContextTest, LegacyContentIsAnAvm1MovieThatStaysInItsLoader) {
    MethodFrameScope frame(core, caller);
    const Atom movieClass = definition("AVM1Movie", "vantor.display");
    for (const bool requested : {false, true}) {
        const Atom parent = keep(construct(definition("Sprite", "vantor.display")));
        descriptions().clear();
        const Atom loader = newLoader();
        const Atom context = ownDomainContext();
        if (requested) set(context, "requestedContentParent", parent);
        call(loader, "loadBytes", {byteArrayOf(writerMovie(false, true)), context});
        const Atom content = get(loader, "content");
        ASSERT_NE(content, kNullObjectAtom) << requested;
        EXPECT_EQ(call(get(movieClass, "prototype"), "isPrototypeOf", {content}), kTrueAtom) << requested;
        EXPECT_EQ(get(content, "parent"), loader) << requested;
        EXPECT_EQ(core->toNumber(get(parent, "numChildren")), 0) << requested;
        EXPECT_EQ(heard("text=\"Error #2195\" error=ArgumentError: Error #2180"), requested) << requested;
        EXPECT_TRUE(heard("\"complete\""));
        const Raised moved = raised([&] { call(parent, "addChild", {content}); });
        EXPECT_EQ(moved.errorId, PlayerErrorId::LegacyContentMoveRefused) << requested;
        EXPECT_EQ(moved.classId, Toplevel::kArgumentErrorClass);
        EXPECT_EQ(get(content, "parent"), loader);
    }
}

// The content goes to the parent the context names when the parent's content may reach
// it; a parent of another domain gets nothing: the content stays in the Loader and
// "securityError" 2047 tells it. Content in the requested parent stays there on unload.
TEST_F(LoaderContextTest, TheContentGoesToTheRequestedParentItsCodeMayReach) {
    coreplayer::PlayerCodeContext* other = remoteCode("http://other.example/main.swf");
    for (const bool sameDomain : {true, false}) {
        Atom parent;
        {
            MethodFrameScope frame(core, sameDomain ? caller : other);
            parent = keep(construct(definition("Sprite", "vantor.display")));
        }
        MethodFrameScope frame(core, caller);
        descriptions().clear();
        const Atom loader = newLoader();
        const Atom context = ownDomainContext();
        set(context, "requestedContentParent", parent);
        call(loader, "loadBytes", {byteArrayOf(writerMovie()), context});
        const Atom content = get(loader, "content");
        ASSERT_NE(content, kNullObjectAtom) << sameDomain;
        EXPECT_EQ(get(content, "parent"), sameDomain ? parent : loader) << sameDomain;
        EXPECT_EQ(core->toNumber(get(parent, "numChildren")), sameDomain ? 1 : 0);
        EXPECT_EQ(heard("errorID=2047"), !sameDomain);
        EXPECT_TRUE(heard("\"complete\""));
        descriptions().clear();
        call(loader, "unload");
        EXPECT_EQ(core->toNumber(get(parent, "numChildren")), sameDomain ? 1 : 0)
            << "content in the requested parent stays there";
    }
}

}  // namespace
}  // namespace Quenvar
