// HTML content where there is no HTML engine: the loader is a Sprite whose members answer
// constants whatever is set, its capability queries equal the classes' "not found"
// constants, a root window is never made; window options start from their defaults and
// a history item keeps what it is given.

#include <cmath>

#include "tests/api/PlayerStageWorld.h"

namespace Quenvar {
namespace {

// Reads and writes the vantor.html classes the way a script would: objects come from construct,
// members go through get and set, and results are compared as atoms or after conversion by core.
// The first test writes a loader's members before reading them, so that one that stored its value
// would show. The second works on the classes themselves, for their static members. The third
// makes options, a history item and a host directly, with no loader involved. The tests share no
// objects; each makes its own through the html helper.
class HtmlClassesTest : public PlayerStageWorld<> {
protected:
    Atom html(const char* name) { return definition(name, "vantor.html"); }
};

TEST_F(HtmlClassesTest, TheLoaderIsASpriteThatAnswersConstantsWhateverIsSet) {
    const Atom loader = keep(construct(html("HTMLLoader")));
    call(stage, "addChild", {loader});
    EXPECT_EQ(get(loader, "parent"), stage) << "a loader is a display object on the list";

    // Each written value differs from the expected 0, so a member that kept it would be caught: a
    // stored width would read 300.
    struct Numeric {
        const char* name;
        double written;
    } numerics[] = {{"width", 300}, {"height", 200},    {"scrollH", 5},
                    {"scrollV", 6}, {"idleTimeout", 9}, {"historyPosition", 2}};
    for (const Numeric& n : numerics) {
        set(loader, n.name, number(n.written));
        EXPECT_EQ(core->toNumber(get(loader, n.name)), 0) << n.name;
    }
    for (const char* name : {"contentWidth", "contentHeight", "historyLength"})
        EXPECT_EQ(core->toNumber(get(loader, name)), 0) << name;
    for (const char* name : {"manageCookies", "useCache", "cacheResponse", "authenticate",
                             "placeLoadStringContentInApplicationSandbox", "paintsDefaultBackground",
                             "navigateInSystemBrowser"}) {
        set(loader, name, kTrueAtom);
        // The atom itself is compared, so null or the number 0 would not pass for false.
        EXPECT_EQ(get(loader, name), kFalseAtom) << name;
    }
    EXPECT_EQ(get(loader, "loaded"), kFalseAtom);
    EXPECT_EQ(get(loader, "hasFocusableContent"), kFalseAtom);
    for (const char* name : {"userAgent", "textEncodingOverride", "textEncodingFallback"}) {
        set(loader, name, text("x"));
        EXPECT_TRUE(isNullAtom(get(loader, name))) << name;
    }
    set(loader, "htmlHost", keep(construct(html("HTMLHost"))));
    // htmlHost was given a real HTMLHost just above and still reads null; the other two are never
    // written.
    for (const char* name : {"htmlHost", "window", "runtimeApplicationDomain"})
        EXPECT_TRUE(isNullAtom(get(loader, name))) << name;

    // The results of these calls are not compared. What counts is the state they leave: after two
    // loads and every history move, location is still null and entry 0 does not exist.
    call(loader, "load", {keep(construct(definition("URLRequest", "vantor.net"), {text("app:/page.html")}))});
    call(loader, "loadString", {text("<p>hi</p>")});
    for (const char* method : {"reload", "cancelLoad", "historyBack", "historyForward"}) call(loader, method);
    call(loader, "historyGo", {intToAtom(-1)});
    EXPECT_TRUE(isNullAtom(get(loader, "location"))) << "nothing was loaded";
    EXPECT_TRUE(isNullAtom(call(loader, "getHistoryAt", {intToAtom(0)})));
}

TEST_F(HtmlClassesTest, TheStaticsSayNoHtmlAndNoComponentIsInstalled) {
    const Atom loader = html("HTMLLoader");
    EXPECT_EQ(get(loader, "isSupported"), kFalseAtom);
    EXPECT_EQ(core->toInt32(get(loader, "pdfCapability")), 3201);
    // The number and the named constant are both checked, so changing the constant and the query
    // together still fails. The same holds for 3221 below.
    EXPECT_EQ(get(loader, "pdfCapability"),
              get(html("HTMLPDFCapability"), "ERROR_INSTALLED_READER_NOT_FOUND"));
    EXPECT_EQ(core->toInt32(get(loader, "swfCapability")), 3221);
    EXPECT_EQ(get(loader, "swfCapability"),
              get(html("HTMLSWFCapability"), "ERROR_INSTALLED_PLAYER_NOT_FOUND"));
    EXPECT_TRUE(isNullAtom(call(loader, "createRootWindow")));
    // The type needs its own check, since toInt32 would also turn a string such as "3204" into
    // 3204 and the comparisons below would pass.
    EXPECT_TRUE(isIntegerAtom(get(html("HTMLPDFCapability"), "STATUS_OK"))) << "an integer, not a string";
    EXPECT_EQ(core->toInt32(get(html("HTMLPDFCapability"), "ERROR_CANNOT_LOAD_READER")), 3204);
    EXPECT_EQ(core->toInt32(get(html("HTMLSWFCapability"), "ERROR_INSTALLED_PLAYER_TOO_OLD")), 3222);
}

TEST_F(HtmlClassesTest, OptionsStartFromTheirDefaultsAndAHistoryItemKeepsItsValues) {
    const Atom options = keep(construct(html("HTMLWindowCreateOptions")));
    // NaN is unequal to itself, so an unset position or size has to be tested with isnan.
    for (const char* name : {"x", "y", "width", "height"})
        EXPECT_TRUE(std::isnan(core->toNumber(get(options, name)))) << name;
    EXPECT_EQ(get(options, "scrollBarsVisible"), kTrueAtom);
    for (const char* name : {"menuBarVisible", "statusBarVisible", "toolBarVisible", "locationBarVisible",
                             "resizable", "fullscreen"})
        EXPECT_EQ(get(options, name), kFalseAtom) << name;

    // The two addresses differ so that swapped arguments would show: the first, ending in 2, is
    // url and the second, ending in 1, is originalUrl.
    const Atom item = keep(
        construct(html("HTMLHistoryItem"), {text("http://a/2"), text("http://a/1"), kTrueAtom, text("Two")}));
    EXPECT_EQ(textOf(get(item, "url")), "http://a/2");
    EXPECT_EQ(textOf(get(item, "originalUrl")), "http://a/1");
    EXPECT_EQ(get(item, "isPost"), kTrueAtom);
    EXPECT_EQ(textOf(get(item, "title")), "Two");

    const Atom host = keep(construct(html("HTMLHost"), {kFalseAtom}));
    for (const char* method : {"windowFocus", "windowBlur", "windowClose"}) call(host, method);
    call(host, "updateTitle", {text("t")});
    EXPECT_TRUE(isNullAtom(get(host, "htmlLoader")));
    EXPECT_TRUE(isNullAtom(get(host, "windowRect")));
    // Even a complete options object yields no window.
    EXPECT_TRUE(isNullAtom(call(host, "createWindow", {options})));
}

}  // namespace
}  // namespace Quenvar
