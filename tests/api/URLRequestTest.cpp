// URL requests, URL variables and navigateToURL through the script API library, in a
// player-backed world whose running code is content of a chosen sandbox: the method and
// header rules of a request, the decoding and encoding of form-encoded variables, and
// the checks and queueing of a navigation up to the platform's navigate operation.

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/net/URLRequestDefaultsClass.h"
#include "api/net/URLRequestObject.h"
#include "api/net/VantorNetScript.h"
#include "avm1/actions/ActionList.h"
#include "player/core/CorePlayer.h"
#include "player/net/UrlRequestQueue.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;
using Variables = std::vector<std::pair<std::string, std::string>>;
using coreplayer::QueuedUrlRequest;
namespace PlayerErrorId = coreplayer::PlayerErrorId;

// Records the navigations the player hands to the platform.
class NavigationRecordingPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    // The navigation is recorded before the hook runs, so a hook that looks at navigations.size()
    // already counts the current one; the queue test below depends on that.
    int32_t navigateToUrlNow(const char* url, const char* target, bool /*flag*/) override {
        navigations.emplace_back(url, target);
        if (onNavigation) onNavigation();
        return 1;
    }
    // The platform makes no stream here; the URLs it was asked for are kept.
    net::URLStream* createURLStream(net::URLStreamCallback&, const std::string& url) override {
        streamsAsked.push_back(url);
        return nullptr;
    }
    // Each pair holds the URL first and the target window second, in the order the player handed
    // them over.
    std::vector<std::pair<std::string, std::string>> navigations;
    std::vector<std::string> streamsAsked;
    // Empty unless a test sets it. It runs in the middle of a queue pass, which lets a test add a
    // request while the player is still working through the queue.
    std::function<void()> onNavigation;
};

// A request the checks refuse, made by content of `sandbox`, and the error it raises.
struct RefusalCase {
    const char* name;
    int32_t sandbox;
    // A function instead of a finished request, so that the request is built after the case's
    // frame is in place. Some setters judge the running content, and a request made earlier would
    // be made on behalf of a different sandbox.
    std::function<Atom()> request;
    int classId;
    int32_t errorId;
};

// The player's type is given to the base class, so player here is the recording one and tests can
// read what it was asked to open or stream.
class URLRequestTest : public PlayerStageWorld<NavigationRecordingPlayer> {
protected:
    // The lambda keeps the pointer and not a copy of the text, so the argument has to live until
    // the case runs; string literals do.
    std::function<Atom()> requestFor(const char* url) {
        return [this, url] { return newRequest({text(url)}); };
    }
    // Sixty-four hexadecimal digits make a valid digest, so the setter accepts it and the refusal
    // tested later comes from the sending function.
    Atom withDigest() {
        const Atom request = newRequest({text("http://example.com/")});
        set(request, "digest", text(std::string(64, 'a').c_str()));
        return request;
    }
    Atom newRequest(std::vector<Atom> args = {}) {
        return keep(construct(definition("URLRequest", "vantor.net"), args));
    }
    Atom newHeader(const char* name, const char* value) {
        return keep(construct(definition("URLRequestHeader", "vantor.net"), {text(name), text(value)}));
    }
    // A text source is decoded while the object is being constructed, so bad text raises its error
    // here. A null source gives an object without variables, for tests that call decode
    // themselves.
    Atom newVariables(Atom source) {
        return keep(construct(definition("URLVariables", "vantor.net"), {source}));
    }
    // The items are pushed one by one because the Array constructor takes a lone number as a
    // length and not as an element.
    Atom array(const std::vector<Atom>& items) {
        const Atom list = keep(construct(definition("Array")));
        for (Atom item : items) call(list, "push", {item});
        return list;
    }
    // A variable's value as text; an Array's elements joined by "|" inside brackets.
    std::string valueText(Atom value) {
        // The brackets tell an Array from a plain value: a one-element Array shows as "[1]", while
        // the string "1" stays "1".
        if (isObjectAtom(value) && dynamic_cast<ArrayObject*>(atomObject(value)))
            return "[" + textOf(call(value, "join", {text("|")})) + "]";
        return textOf(value);
    }
    std::string variable(Atom variables, const char* name) { return valueText(get(variables, name)); }
    // The security context of a remote movie, as a queued request's maker.
    coreplayer::SecurityContext* remoteContent() {
        // Requests that a test queues by hand need such a context, since the player drops a
        // request without a maker when it comes to dispatch it.
        return player->securityContexts.getContextInSandbox("http://example.com/movie.swf", 30, true,
                                                            SecurityContext::kRemote);
    }
    // The function is called without a receiver, so whose content is navigating is settled by the
    // method frame in force. Tests open a MethodFrameScope for the wanted sandbox first.
    void navigate(std::vector<Atom> args) {
        callFunction(definition("navigateToURL", "vantor.net"), kUndefinedAtom, args);
    }
    void send(std::vector<Atom> args) {
        callFunction(definition("sendToURL", "vantor.net"), kUndefinedAtom, args);
    }
};

// ----- URLVariables

TEST_F(URLRequestTest, DecodingKeepsEachPieceAndCollectsRepeatedNames) {
    struct Case {
        const char* source;
        Variables variables;
    };
    // The text is split at "&" and at the first "=" before escapes are undone, so %26 and %3D
    // become part of a value and "x=y" keeps its second "=". A repeated name collects its values
    // in an Array. An escape cut short is dropped: "%41%4" gives "A".
    const Case cases[] = {
        {"a=1&b=2&a=3", {{"a", "[1|3]"}, {"b", "2"}}},
        {"v=a+b%20c", {{"v", "a b c"}}},
        {"x=", {{"x", ""}}},
        {"=v", {{"", "v"}}},
        {"k=%41%4", {{"k", "A"}}},
        {"e=%26%3D%2B+&n%61me=x=y", {{"e", "&=+ "}, {"name", "x=y"}}},
        {"u=%C3%A9&u=%E2%82%AC", {{"u", "[?|?]"}}},
        {"r=1&r=2&r=3", {{"r", "[1|2|3]"}}},
    };
    for (const Case& c : cases) {
        const Atom variables = newVariables(text(c.source));
        // textOf shows a character outside ASCII as "?". One "?" for the two bytes %C3%A9 or the
        // three of %E2%82%AC therefore means the bytes were joined into a single character.
        for (const auto& [name, value] : c.variables)
            EXPECT_EQ(variable(variables, name.c_str()), value) << c.source;
    }
}

// A piece without "=" is Error 2101; the pieces before it stay decoded, the ones after it
// are not read.
TEST_F(URLRequestTest, MalformedTextIsError2101AfterTheEarlierPieces) {
    struct Case {
        const char* source;
        Variables kept;
        const char* unread;
    };
    // Empty text counts as one piece without "=", and so does the gap in "a=1&&c=3". In the last
    // two rows c is well formed but comes after the failure, so it must not appear.
    const Case cases[] = {
        {"", {}, nullptr},
        {"novalue", {}, nullptr},
        {"a=1&b", {{"a", "1"}}, "b"},
        {"a=1&&c=3", {{"a", "1"}}, "c"},
        {"a=1&b&c=3", {{"a", "1"}}, "c"},
    };
    for (const Case& c : cases) {
        // Decoding is called on an existing object because the variables kept before the error
        // have to be read afterwards; had the constructor raised the error, there would be no
        // object to look at.
        const Atom variables = keep(newVariables(kNullObjectAtom));
        const Raised error = raised([&] { call(variables, "decode", {text(c.source)}); });
        EXPECT_EQ(error.classId, Toplevel::kErrorClass) << c.source;
        EXPECT_EQ(error.errorId, coreplayer::PlayerErrorId::NotAUrlEncodedQuery) << c.source;
        for (const auto& [name, value] : c.kept)
            EXPECT_EQ(variable(variables, name.c_str()), value) << c.source;
        if (c.unread) {
            // Undefined means the name was never created, which an empty value would not be: "x="
            // gives an empty string.
            EXPECT_EQ(get(variables, c.unread), kUndefinedAtom) << c.source;
        }
    }
    EXPECT_EQ(raised([&] { newVariables(text("")); }).errorId,
              coreplayer::PlayerErrorId::NotAUrlEncodedQuery);
    // Null is accepted by the constructor as "no variables", but decode itself needs text and
    // raises the null reference error.
    EXPECT_EQ(raised([&] { call(newVariables(kNullObjectAtom), "decode", {kNullObjectAtom}); }).errorId,
              ErrorId::NullObjectReference);
}

TEST_F(URLRequestTest, EncodingEscapesEveryByteButLettersAndDigitsAndRoundTrips) {
    EXPECT_EQ(textOf(call(newVariables(kNullObjectAtom), "toString")), "");
    // A name holding an Array is written once per element, so collecting repeated names while
    // decoding loses nothing on the way back.
    const Atom single = newVariables(text("list=1&list=3"));
    EXPECT_EQ(textOf(call(single, "toString")), "list=1&list=3");
    const Atom escaped = newVariables(text("a%20b=x+y%26z%3D-%C3%A9"));
    // A space is written as %20, never as "+", and even the hyphen is escaped, as %2D. The
    // accented letter goes out as its two UTF-8 bytes.
    EXPECT_EQ(textOf(call(escaped, "toString")), "a%20b=x%20y%26z%3D%2D%C3%A9");
    const Atom again = newVariables(call(escaped, "toString"));
    EXPECT_EQ(variable(again, "a b"), "x y&z=-?");
    // The "?" above cannot tell which character came back, so the value is checked directly: "x
    // y&z=-" is seven characters and the eighth, at index 7, is 0xE9.
    EXPECT_EQ(get(get(again, "a b"), "length"), intToAtom(8));
    EXPECT_EQ(call(get(again, "a b"), "charCodeAt", {intToAtom(7)}), intToAtom(0xE9));
    const Atom empty = newVariables(text("k=v"));
    set(empty, "k", array({}));
    // An empty Array has no element to write, so the name disappears from the text altogether,
    // without leaving "k=".
    EXPECT_EQ(textOf(call(empty, "toString")), "");
    const Atom values = newVariables(text("k=v"));
    set(values, "k", array({kNullObjectAtom, kUndefinedAtom}));
    // Null and undefined elements are not skipped; each is written as its word.
    EXPECT_EQ(textOf(call(values, "toString")), "k=null&k=undefined");
}

// ----- URLRequest

TEST_F(URLRequestTest, ANewRequestKeepsTheUrlAsGivenAndHasAnEmptyHeaderList) {
    const Atom bare = newRequest();
    EXPECT_EQ(get(bare, "url"), kNullStringAtom);
    EXPECT_EQ(textOf(get(bare, "method")), "GET");
    EXPECT_EQ(get(get(bare, "requestHeaders"), "length"), intToAtom(0));
    // Surrounding spaces, mixed case and the invalid escape %zz all come back untouched: storing a
    // URL neither trims, parses nor corrects it.
    const Atom given = newRequest({text("  HTTP://Example.com/a b?x=%zz#f ")});
    EXPECT_EQ(textOf(get(given, "url")), "  HTTP://Example.com/a b?x=%zz#f ");
    // An explicit undefined counts as no URL, so the property is null and not the text
    // "undefined".
    EXPECT_EQ(get(newRequest({kUndefinedAtom}), "url"), kNullStringAtom);
}

TEST_F(URLRequestTest, MethodsMatchTheTokenPatternThenTheSandboxRule) {
    struct Case {
        Atom method;
        int32_t applicationError;  // 0: accepted
        int32_t remoteError;
    };
    // The first check fails on empty text, a space or a quote of either kind, whatever the
    // sandbox. A well-formed word such as PATCH then passes for application content only. Remote
    // content may write GET or post, but the mixed-case Get is refused.
    const Case cases[] = {
        {text("GET"), 0, 0},
        {text("post"), 0, 0},
        {text("PATCH"), 0, coreplayer::PlayerErrorId::InvalidEnumeration},
        {text("Get"), 0, coreplayer::PlayerErrorId::InvalidEnumeration},
        {text("GET "), ErrorId::InvalidParam, ErrorId::InvalidParam},
        {text(""), ErrorId::InvalidParam, ErrorId::InvalidParam},
        {text("it's"), ErrorId::InvalidParam, ErrorId::InvalidParam},
        {text("A\"B"), ErrorId::InvalidParam, ErrorId::InvalidParam},
        {kNullObjectAtom, coreplayer::PlayerErrorId::NullParameter, coreplayer::PlayerErrorId::NullParameter},
    };
    for (int32_t sandbox : {SecurityContext::kApplication, SecurityContext::kRemote}) {
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, sandbox));
        for (const Case& c : cases) {
            const int32_t expected =
                sandbox == SecurityContext::kApplication ? c.applicationError : c.remoteError;
            // A fresh request for each case starts with the method GET, which is what the refused
            // cases check is still there afterwards.
            const Atom request = keep(newRequest());
            if (expected == 0) {
                set(request, "method", c.method);
                // The accepted method keeps its letter case: "post" reads back as "post".
                EXPECT_EQ(textOf(get(request, "method")), textOf(c.method)) << sandbox;
                continue;
            }
            EXPECT_EQ(raised([&] { set(request, "method", c.method); }).errorId, expected)
                << sandbox << " " << textOf(c.method);
            EXPECT_EQ(textOf(get(request, "method")), "GET");
        }
    }
}

// Application content moves a User-Agent header (any letter case) into the request's
// user agent; other content may not set one, so the header stays in the list and the
// request keeps the user agent it copied from the defaults.
TEST_F(URLRequestTest, AUserAgentHeaderBecomesTheUserAgentForApplicationContent) {
    struct Case {
        int32_t sandbox;
        int32_t kept;
        const char* userAgent;
    };
    // The list starts with four entries. Application content ends with three because the agent
    // header is taken out; remote content keeps all four. The match ignores case, as the header is
    // named "USER-AGENT".
    for (const Case& c :
         {Case{SecurityContext::kApplication, 3, "agent/1"}, Case{SecurityContext::kRemote, 4, nullptr}}) {
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, c.sandbox));
        const Atom request = keep(newRequest());
        // An entry that is not a header object at all is left in the list, so the scan has to step
        // over it without failing.
        const Atom plain = keep(construct(definition("Object")));
        set(request, "requestHeaders",
            array(
                {newHeader("Accept", "a"), newHeader("USER-AGENT", "agent/1"), plain, newHeader("X", "b")}));
        const Atom headers = get(request, "requestHeaders");
        EXPECT_EQ(get(headers, "length"), intToAtom(c.kept)) << c.sandbox;
        // With the agent header at index 1 removed, the plain object moves down from index 2 to
        // take its place.
        EXPECT_EQ(get(headers, "1"), c.kept == 3 ? plain : get(headers, "1"));
        if (c.userAgent) {
            EXPECT_EQ(textOf(get(request, "userAgent")), c.userAgent);
        } else {
            // Searching backwards from position 0 can match only at the very start, so a result of
            // 0 means the text begins with this prefix.
            EXPECT_EQ(textOf(get(request, "userAgent")).rfind("Mozilla/5.0 (iOS; U; ", 0), 0u)
                << "the defaults' user agent stays";
        }
        if (!c.userAgent) {
            // Setting the property directly is an error for remote content, whereas the same agent
            // given as a header just stays in the list without one.
            EXPECT_EQ(raised([&] { set(request, "userAgent", text("x")); }).errorId,
                      coreplayer::PlayerErrorId::ApplicationFeatureOnly);
        }
    }
    const Atom request = newRequest();
    set(request, "requestHeaders", kNullObjectAtom);
    // Null is accepted in place of a list and reads back as null; it is not turned into an empty
    // Array.
    EXPECT_EQ(get(request, "requestHeaders"), kNullObjectAtom);
}

TEST_F(URLRequestTest, MethodNamesAreTheirOwnText) {
    // Each constant holds its own name as text, so a script may pass the constant or the plain
    // word with the same result.
    for (const char* name : {"POST", "GET", "PUT", "DELETE", "HEAD", "OPTIONS"})
        EXPECT_EQ(textOf(get(definition("URLRequestMethod", "vantor.net"), name)), name);
}

// ----- idle time-outs, redirection and the request defaults

TEST_F(URLRequestTest, AnIdleTimeoutIsNotNegativeAndOnlyApplicationContentSetsOne) {
    struct Case {
        int32_t sandbox;
        double value;
        int32_t error;  // 0: stored
    };
    // The range check comes before the sandbox check: -1 from remote content is an out-of-bounds
    // error and not the application-only one, which remote content gets for a valid value such as
    // 2500.
    const Case cases[] = {
        {SecurityContext::kApplication, 2500, 0},
        {SecurityContext::kApplication, 0, 0},
        {SecurityContext::kApplication, -1, ErrorId::IndexOutOfBounds},
        {SecurityContext::kRemote, 2500, PlayerErrorId::ApplicationFeatureOnly},
        {SecurityContext::kRemote, -1, ErrorId::IndexOutOfBounds},
    };
    for (const Case& c : cases) {
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, c.sandbox));
        const Atom request = keep(newRequest());
        if (c.error == 0) {
            set(request, "idleTimeout", core->doubleToAtom(c.value));
            EXPECT_EQ(core->toNumber(get(request, "idleTimeout")), c.value);
            continue;
        }
        EXPECT_EQ(raised([&] { set(request, "idleTimeout", core->doubleToAtom(c.value)); }).errorId, c.error)
            << c.sandbox << " " << c.value;
        // A refused value leaves the time-out at 0, which a new request copied from the untouched
        // defaults.
        EXPECT_EQ(core->toNumber(get(request, "idleTimeout")), 0);
    }
    MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kApplication));
    const Atom request = keep(newRequest());
    set(request, "idleTimeout", core->doubleToAtom(std::nan("")));
    EXPECT_TRUE(std::isnan(core->toNumber(get(request, "idleTimeout")))) << "NaN is not below 0";
    set(request, "userAgent", kNullObjectAtom);
    EXPECT_EQ(textOf(get(request, "userAgent")).rfind("Mozilla/5.0 (iOS; U; ", 0), 0u)
        << "null is the platform's user agent";
}

// The source's last load ended at http://h2/d/e.swf; this request is at http://h1/a/b.swf?x.
TEST_F(URLRequestTest, ARedirectedUrlTakesTheSourcesResponseServer) {
    MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kApplication));
    const Atom source = keep(newRequest({text("http://h1/d/e.swf")}));
    const Atom request = keep(newRequest({text("http://h1/a/b.swf?x")}));
    // The redirected URL is read from the native object because the tests here check what
    // useRedirectedURL stored and not the url property.
    auto* native = static_cast<URLRequestObject*>(atomObject(request));
    // The source has no response URL yet either, so getting the null-parameter error shows that
    // the request's own missing URL is noticed first.
    EXPECT_EQ(raised([&] { call(keep(newRequest()), "useRedirectedURL", {source}); }).errorId,
              PlayerErrorId::NullParameter);
    // The source has not been loaded, so there is no response to take a server from; the error
    // lasts until setResponseUrl below supplies one.
    EXPECT_EQ(raised([&] { call(request, "useRedirectedURL", {source}); }).errorId,
              PlayerErrorId::CallsOutOfSequence);
    EXPECT_EQ(native->redirectedUrl(), nullptr);
    static_cast<URLRequestObject*>(atomObject(source))
        ->setResponseUrl(core->newStringLatin1("http://h2/d/e.swf"));
    struct Case {
        std::vector<Atom> arguments;
        const char* redirected;
    };
    // With true, the response's folder replaces the request's: /d/ plus b.swf?x. With false, only
    // the server changes and /a/ stays. The last two arguments swap a leading part of the path,
    // /a/ for /c/; without the replacement the path is left alone.
    const Case cases[] = {
        {{source, kTrueAtom}, "http://h2/d/b.swf?x"},
        {{source, kFalseAtom}, "http://h2/a/b.swf?x"},
        {{source, kFalseAtom, text("/a/"), text("/c/")}, "http://h2/c/b.swf?x"},
        {{source, kFalseAtom, text("/a/")}, "http://h2/a/b.swf?x"},
    };
    for (const Case& c : cases) {
        // Each call starts again from the request's own URL and not from the previous result: the
        // last row gives /a/ although the row before it had produced /c/.
        call(request, "useRedirectedURL", c.arguments);
        ASSERT_NE(native->redirectedUrl(), nullptr);
        EXPECT_EQ(textOf(stringToAtom(native->redirectedUrl())), c.redirected);
    }
    // A null source removes the redirection.
    call(request, "useRedirectedURL", {kNullObjectAtom});
    EXPECT_EQ(native->redirectedUrl(), nullptr);
}

// A digest is 64 hexadecimal digits of either case, read back in upper case; anything
// else is 2034 and leaves the digest as it was.
TEST_F(URLRequestTest, ADigestIsSixtyFourHexadecimalDigits) {
    const std::string lower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::string upper = lower;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const Atom request = newRequest({text("http://h/a")});
    EXPECT_EQ(get(request, "digest"), kNullStringAtom);
    set(request, "digest", text(lower.c_str()));
    EXPECT_EQ(textOf(get(request, "digest")), upper);
    // In turn: 63 digits, 65 digits, 64 characters with one that is no digit, an empty string, and
    // 64 characters with a space among them. The last shows that the length alone is not enough
    // and that spaces are not skipped.
    const std::string bad[] = {lower.substr(1), lower + "0", lower.substr(1) + "g", "",
                               lower.substr(2) + " 1"};
    for (const std::string& value : bad) {
        EXPECT_EQ(raised([&] { set(request, "digest", text(value.c_str())); }).errorId,
                  PlayerErrorId::InvalidDigest)
            << value;
        EXPECT_EQ(textOf(get(request, "digest")), upper);
    }
    set(request, "digest", text(upper.c_str()));
    EXPECT_EQ(textOf(get(request, "digest")), upper);
    set(request, "digest", kNullObjectAtom);
    // Null clears the digest, whereas the empty string above is refused.
    EXPECT_EQ(get(request, "digest"), kNullStringAtom);
}

// The data of a GET request travels in the URL, merged into a query it already has; a
// POST sends it as the body, as does any method of application content.
TEST_F(URLRequestTest, TheDataOfAGetIsAppendedToTheUrlAndThatOfAPostIsTheBody) {
    struct Case {
        int32_t sandbox;
        const char* url;
        const char* method;
        bool withData;
        const char* loaded;
        const char* body;  // null: none
    };
    // The data joins a bare URL with "?" and an existing query with "&", so x.php?b=2 becomes
    // x.php?b=2&a=1. Application content sends the data of a GET twice, in the URL and as the
    // body. Without data even a POST has no body, which is not the same as an empty one.
    const Case cases[] = {
        {SecurityContext::kRemote, "x.php", "GET", true, "x.php?a=1", nullptr},
        {SecurityContext::kRemote, "x.php?b=2", "GET", true, "x.php?b=2&a=1", nullptr},
        {SecurityContext::kRemote, "x.php?b=2", "get", true, "x.php?b=2&a=1", nullptr},
        {SecurityContext::kRemote, "x.php", "GET", false, "x.php", nullptr},
        {SecurityContext::kRemote, "x.php", "POST", true, "x.php", "a=1"},
        {SecurityContext::kRemote, "x.php", "post", false, "x.php", nullptr},
        {SecurityContext::kApplication, "x.php", "GET", true, "x.php?a=1", "a=1"},
        {SecurityContext::kApplication, "x.php", "PUT", true, "x.php", "a=1"},
    };
    for (const Case& c : cases) {
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, c.sandbox));
        const Atom request = keep(newRequest({text(c.url)}));
        set(request, "method", text(c.method));
        if (c.withData) set(request, "data", newVariables(text("a=1")));
        auto* native = static_cast<URLRequestObject*>(atomObject(request));
        EXPECT_EQ(native->urlForLoad(), c.loaded) << c.url << " " << c.method;
        // Started at true so that the later check for false proves bodyForLoad wrote it, even in
        // the rows where it returns no body.
        bool binary = true;
        const std::optional<std::string> body = native->bodyForLoad(binary);
        EXPECT_EQ(body.has_value(), c.body != nullptr) << c.url << " " << c.method << " " << c.sandbox;
        // The check above does not stop the test, so this guard keeps a missing body from being
        // read.
        if (body && c.body) {
            EXPECT_EQ(*body, c.body);
        }
        EXPECT_FALSE(binary);
    }
    MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kRemote));
    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    call(bytes, "writeUTFBytes", {text("raw\x01")});
    const Atom request = keep(newRequest({text("x")}));
    set(request, "method", text("POST"));
    set(request, "data", bytes);
    // Started at the opposite of the expected result, so that the true checked below can only come
    // from bodyForLoad.
    bool binary = false;
    EXPECT_EQ(static_cast<URLRequestObject*>(atomObject(request))->bodyForLoad(binary),
              std::string("raw\x01"));
    EXPECT_TRUE(binary) << "a ByteArray is sent as its bytes";
    // A request without a URL cannot be loaded, and urlForLoad raises the error instead of
    // returning an empty string.
    EXPECT_EQ(
        raised([&] { static_cast<URLRequestObject*>(atomObject(keep(newRequest())))->urlForLoad(); }).errorId,
        PlayerErrorId::NullParameter);
}

// The header block: the content type first (the form type when none is set), one line
// per header; an empty value is two double quotes; the names the player sets itself are
// refused to content that is not the application's; a line cannot hide another.
TEST_F(URLRequestTest, TheHeaderBlockRefusesThePlayersOwnHeadersAndLinesInValues) {
    struct Case {
        int32_t sandbox;
        const char* name;
        const char* value;
        const char* line;  // null: 2096
    };
    // An underscore in a name goes out as a hyphen: X_B becomes X-B. Refused names match in any
    // letter case. A line break in a value is refused to application content too, even a lone line
    // feed, and so is a colon in a name.
    const Case cases[] = {
        {SecurityContext::kRemote, "X-A", "", "X-A: \"\"\r\n"},
        {SecurityContext::kRemote, "X_B", "1", "X-B: 1\r\n"},
        {SecurityContext::kRemote, "Host", "h", nullptr},
        {SecurityContext::kRemote, "host", "h", nullptr},
        {SecurityContext::kRemote, "Sec-Fetch", "1", nullptr},
        {SecurityContext::kRemote, "X-C", "1\r\nCookie: a=b", nullptr},
        {SecurityContext::kRemote, "X:D", "1", nullptr},
        {SecurityContext::kApplication, "Host", "h", "Host: h\r\n"},
        {SecurityContext::kApplication, "X-C", "1\nCookie: a=b", nullptr},
    };
    for (const Case& c : cases) {
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, c.sandbox));
        const Atom request = keep(newRequest({text("http://h/")}));
        set(request, "requestHeaders", array({newHeader(c.name, c.value)}));
        auto* native = static_cast<URLRequestObject*>(atomObject(request));
        // Started at true, and expected to come back false because this request never sets a
        // content type, although the block still opens with the form type.
        bool sendContentType = true;
        if (!c.line) {
            const Raised error = raised([&] { native->headerBlockForLoad(sendContentType); });
            EXPECT_EQ(error.errorId, PlayerErrorId::RequestHeaderRefused) << c.name;
            continue;
        }
        const std::optional<std::string> block = native->headerBlockForLoad(sendContentType);
        ASSERT_TRUE(block.has_value());
        // The first line is the bare content type without a header name in front; the named
        // headers follow it.
        EXPECT_EQ(*block, std::string("application/x-www-form-urlencoded\r\n") + c.line) << c.name;
        EXPECT_FALSE(sendContentType);
    }
    MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kRemote));
    const Atom request = keep(newRequest({text("http://h/")}));
    auto* native = static_cast<URLRequestObject*>(atomObject(request));
    bool sendContentType = false;
    set(request, "contentType", text("text/plain"));
    set(request, "requestHeaders", array({newHeader("X-A", "1"), newHeader("x-a", "2")}));
    // Names are compared without regard to case. The first spelling stays and the later value
    // wins, so X-A: 1 followed by x-a: 2 leaves the single line X-A: 2.
    EXPECT_EQ(native->headerBlockForLoad(sendContentType), std::string("text/plain\r\nX-A: 2\r\n"))
        << "a repeated name takes the later value";
    EXPECT_TRUE(sendContentType);
    set(request, "requestHeaders", kNullObjectAtom);
    // Without a header list there is no block at all, even though a content type is set.
    EXPECT_EQ(native->headerBlockForLoad(sendContentType), std::nullopt);
}

// A block of 8,191 bytes goes out; one of 8,192 is 2145.
TEST_F(URLRequestTest, AHeaderBlockMustStayUnderEightKilobytes) {
    MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kRemote));
    // Everything in the block except the header's value, 22 bytes. Filling the rest with the value
    // hits the wanted totals exactly: 8,169 characters for 8,191 bytes, and one more for 8,192.
    const std::string fixed = "text/plain\r\nX-Long: \r\n";
    for (size_t total : {size_t(8191), size_t(8192)}) {
        const std::string value(total - fixed.size(), 'v');
        const Atom request = keep(newRequest({text("http://h/")}));
        set(request, "contentType", text("text/plain"));
        set(request, "requestHeaders", array({newHeader("X-Long", value.c_str())}));
        auto* native = static_cast<URLRequestObject*>(atomObject(request));
        bool sendContentType = false;
        if (total < URLRequestObject::kMaxHeaderBlockBytes) {
            EXPECT_EQ(native->headerBlockForLoad(sendContentType)->size(), total);
        } else {
            EXPECT_EQ(raised([&] { native->headerBlockForLoad(sendContentType); }).errorId,
                      PlayerErrorId::RequestHeadersTooLong);
        }
    }
}

class URLRequestDefaultsTest : public URLRequestTest {
protected:
    // This is the class object and not an instance: the defaults are its static members, so a
    // change made through it applies to requests created afterwards.
    Atom defaults() { return definition("URLRequestDefaults", "vantor.net"); }
};

// Every member of the defaults is open to application content only; the accessors
// answer what was stored, the idle time-out is not negative and an empty or missing
// user agent answers the platform's.
TEST_F(URLRequestDefaultsTest, OnlyApplicationContentReadsOrChangesTheDefaults) {
    const char* const switches[] = {"followRedirects", "manageCookies", "authenticate", "useCache",
                                    "cacheResponse"};
    {
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kRemote));
        // The uses are collected as functions so that one loop can run them separately; an error
        // in one does not keep the rest from being tried.
        std::vector<std::function<void()>> uses;
        for (const char* name : switches) {
            uses.push_back([this, name] { get(defaults(), name); });
            uses.push_back([this, name] { set(defaults(), name, kFalseAtom); });
        }
        for (const char* name : {"idleTimeout", "userAgent"}) {
            uses.push_back([this, name] { get(defaults(), name); });
            uses.push_back([this, name] { set(defaults(), name, kNullObjectAtom); });
        }
        // Here the sandbox is checked before the range: remote content gets the application-only
        // error even for -1. A request's own idleTimeout checks in the opposite order.
        uses.push_back([this] { set(defaults(), "idleTimeout", core->doubleToAtom(-1)); });
        uses.push_back([this] {
            call(defaults(), "setLoginCredentialsForHost", {text("h"), text("u"), text("p")});
        });
        for (size_t i = 0; i < uses.size(); ++i) {
            const Raised error = raised(uses[i]);
            EXPECT_EQ(error.classId, coreplayer::PlayerToplevel::kSecurityErrorClass) << i;
            EXPECT_EQ(error.errorId, PlayerErrorId::ApplicationFeatureOnly) << i;
        }
    }
    // The remote frame ended with the block above, so from here on the same accessors run as
    // application content.
    MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kApplication));
    for (const char* name : switches) {
        EXPECT_EQ(get(defaults(), name), kTrueAtom) << name;
        set(defaults(), name, kFalseAtom);
        EXPECT_EQ(get(defaults(), name), kFalseAtom) << name;
    }
    EXPECT_EQ(core->toNumber(get(defaults(), "idleTimeout")), 0);
    // A fraction below zero is refused as well, so the value is tested as a number before any
    // rounding could make it 0.
    const Raised negative = raised([&] { set(defaults(), "idleTimeout", core->doubleToAtom(-0.5)); });
    EXPECT_EQ(negative.classId, Toplevel::kRangeErrorClass);
    EXPECT_EQ(negative.errorId, ErrorId::IndexOutOfBounds);
    set(defaults(), "idleTimeout", core->doubleToAtom(30000));
    EXPECT_EQ(core->toNumber(get(defaults(), "idleTimeout")), 30000);

    // Remembered before anything is stored, so that the reading after the empty string can be
    // compared with it exactly.
    const std::string platformAgent = textOf(get(defaults(), "userAgent"));
    EXPECT_EQ(platformAgent.rfind("Mozilla/5.0 (iOS; U; ", 0), 0u) << platformAgent;
    set(defaults(), "userAgent", text(""));
    EXPECT_EQ(textOf(get(defaults(), "userAgent")), platformAgent);
    set(defaults(), "userAgent", text("agent/2"));
    EXPECT_EQ(textOf(get(defaults(), "userAgent")), "agent/2");
}

// A new request copies the defaults, also for content that may not read them; a request
// made earlier keeps its own.
TEST_F(URLRequestDefaultsTest, ANewRequestStartsFromTheDefaults) {
    // Declared outside the block because it is read again at the end, after the application's
    // frame has closed.
    Atom before = kNullObjectAtom;
    {
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kApplication));
        before = keep(newRequest());
        set(defaults(), "followRedirects", kFalseAtom);
        set(defaults(), "useCache", kFalseAtom);
        set(defaults(), "idleTimeout", core->doubleToAtom(1500));
        set(defaults(), "userAgent", text("agent/3"));
    }
    MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kRemote));
    const Atom after = keep(newRequest());
    EXPECT_EQ(get(after, "followRedirects"), kFalseAtom);
    EXPECT_EQ(get(after, "useCache"), kFalseAtom);
    // A default nobody changed keeps its initial true, so the copy takes each member separately.
    EXPECT_EQ(get(after, "manageCookies"), kTrueAtom);
    EXPECT_EQ(core->toNumber(get(after, "idleTimeout")), 1500);
    EXPECT_EQ(textOf(get(after, "userAgent")), "agent/3");
    // The copy is made once, at construction: later changes to the defaults do not reach a request
    // that already exists.
    EXPECT_EQ(get(before, "followRedirects"), kTrueAtom);
    EXPECT_EQ(core->toNumber(get(before, "idleTimeout")), 0);
}

// One table for the player, native: each host's entry is replaced as a whole, and a
// request finds "host:port" first, the host alone only for ports 80 and 443. No script
// object holds the table, so content cannot read a password back.
TEST_F(URLRequestDefaultsTest, LoginCredentialsGoToThePlayersTableAndReplaceTheHostsEntry) {
    MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kApplication));
    EXPECT_EQ(call(defaults(), "setLoginCredentialsForHost", {text("h.example"), text("u1"), text("p1")}),
              kUndefinedAtom);
    call(defaults(), "setLoginCredentialsForHost", {text("h.example:8080"), text("u8"), text("p8")});
    struct Case {
        const char* host;
        int32_t port;
        bool found;
        const char* user;
        const char* password;
    };
    // Ports 80 and 443 find the entry for the host alone. Port 8080 finds its own entry, while
    // 8081 has neither and gets nothing. An unknown or empty host leaves both strings empty.
    const Case cases[] = {
        {"h.example", 80, true, "u1", "p1"},   {"h.example", 443, true, "u1", "p1"},
        {"h.example", 8080, true, "u8", "p8"}, {"h.example", 8081, false, "", ""},
        {"other.example", 80, false, "", ""},  {"", 80, false, "", ""},
    };
    for (const Case& c : cases) {
        std::string user, password;
        EXPECT_EQ(player->loginCredentials.lookup(c.host, c.port, user, password), c.found)
            << c.host << c.port;
        EXPECT_EQ(user, c.user) << c.host << ":" << c.port;
        EXPECT_EQ(password, c.password) << c.host << ":" << c.port;
    }
    // The new entry has no password, and p1 from the earlier entry must not survive beside the new
    // user u2.
    call(defaults(), "setLoginCredentialsForHost", {text("h.example"), text("u2"), kNullObjectAtom});
    // The strings start with a marker so that an untouched output can be told from one overwritten
    // with empty text or with the old p1.
    std::string user = "kept", password = "kept";
    EXPECT_TRUE(player->loginCredentials.lookup("h.example", 80, user, password));
    EXPECT_EQ(user, "u2");
    EXPECT_EQ(password, "kept") << "a null password leaves the caller's value";
}

// ----- navigateToURL

// Application content may open any scheme but a script call; the request waits in the
// player's queue until the player dispatches it to the platform's navigation.
TEST_F(URLRequestTest, ApplicationContentNavigatesThroughThePlayersQueue) {
    MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kApplication));
    struct Case {
        const char* url;
        Atom window;
        const char* target;
    };
    // A null window becomes "_blank", but an empty name is passed on as it is. The windows differ
    // on purpose of the count below: a later request for a window already in the queue can take
    // the earlier one's place.
    const Case cases[] = {
        {"http://example.com/a b?c=%zz", kNullObjectAtom, "_blank"},
        {"javascript:alert(1)", text("_self"), "_self"},
        {"mailto:someone@example.com", text("mail"), "mail"},
        {"tel:123", text(""), ""},
        {"relative/page.html", text("_top"), "_top"},
    };
    for (const Case& c : cases) navigate({newRequest({text(c.url)}), c.window});
    EXPECT_TRUE(player->navigations.empty()) << "nothing opens while the script runs";
    EXPECT_EQ(player->urlRequests.size(), std::size(cases));
    player->doUrlRequests(false);
    // Fatal on a mismatch, because the loop below indexes navigations by case; it also expects
    // them in the order they were queued.
    ASSERT_EQ(player->navigations.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(player->navigations[i],
                  std::make_pair(std::string(cases[i].url), std::string(cases[i].target)));
    EXPECT_EQ(player->urlRequests.size(), 0u);

    const Atom withVariables = newRequest({text("http://example.com/form")});
    set(withVariables, "data", newVariables(text("a=1&b=x+y")));
    navigate({withVariables});
    // True makes the pass throw the waiting requests away, while false opens them. The same
    // request is then queued again, so exactly one more navigation may appear.
    player->doUrlRequests(true);
    navigate({withVariables});
    player->doUrlRequests(false);
    ASSERT_EQ(player->navigations.size(), std::size(cases) + 1) << "a discarded request is not opened";
    const std::string sent = player->navigations.back().first;
    // The order in which the variables are written is not fixed, so both are accepted. The "+" was
    // decoded to a space and is written back as %20.
    EXPECT_TRUE(sent == "http://example.com/form?a=1&b=x%20y" ||
                sent == "http://example.com/form?b=x%20y&a=1")
        << sent;
}

// Every refusal is raised before anything is queued.
TEST_F(URLRequestTest, RefusedNavigationsRaiseTheirErrorsAndQueueNothing) {
    // Sized so that the complete URL is exactly as long as the limit, which is already too long;
    // the last lines of the test drop one character and the URL is accepted.
    const std::string longest(QueuedUrlRequest::kUrlLengthLimit - std::strlen("http://example.com/"), 'a');
    // The script call is recognised despite its leading space and capitals. In "example.com:80/a"
    // the part before the colon is taken for a scheme. The header case puts an acceptable Accept
    // first, so the whole list has to be examined and not just its first entry.
    const RefusalCase cases[] = {
        {"null request", SecurityContext::kApplication, [] { return kNullObjectAtom; },
         Toplevel::kTypeErrorClass, PlayerErrorId::NullParameter},
        {"no url", SecurityContext::kApplication, [this] { return newRequest(); }, Toplevel::kTypeErrorClass,
         PlayerErrorId::NullParameter},
        {"script call", SecurityContext::kApplication, requestFor(" ASFunction:f,a"),
         coreplayer::PlayerToplevel::kSecurityErrorClass, PlayerErrorId::ScriptCallUrlRefused},
        {"local file", SecurityContext::kApplication, requestFor("file:///etc/passwd"),
         coreplayer::PlayerToplevel::kSecurityErrorClass, PlayerErrorId::LocalResourceRefused},
        {"malformed scheme", SecurityContext::kApplication, requestFor("example.com:80/a"),
         coreplayer::PlayerToplevel::kSecurityErrorClass, PlayerErrorId::ForbiddenProtocol},
        {"remote content without a user action", SecurityContext::kRemote, requestFor("http://example.com/"),
         coreplayer::PlayerToplevel::kSecurityErrorClass, PlayerErrorId::AccessRefused},
        {"digest", SecurityContext::kApplication, [this] { return withDigest(); }, Toplevel::kIOErrorClass,
         PlayerErrorId::DigestNotSupported},
        {"header", SecurityContext::kApplication,
         [this] {
             const Atom request = newRequest({text("http://example.com/")});
             set(request, "requestHeaders", array({newHeader("Accept", "a"), newHeader("X-Token", "t")}));
             return request;
         },
         coreplayer::PlayerToplevel::kSecurityErrorClass, PlayerErrorId::OnlySimpleHeaders},
        {"content type", SecurityContext::kApplication,
         [this] {
             const Atom request = newRequest({text("http://example.com/")});
             set(request, "requestHeaders", array({newHeader("content-type", "application/json")}));
             return request;
         },
         coreplayer::PlayerToplevel::kSecurityErrorClass, PlayerErrorId::OnlySimpleHeaders},
        {"overlong url", SecurityContext::kApplication,
         [this, &longest] { return newRequest({text(("http://example.com/" + longest).c_str())}); },
         Toplevel::kIOErrorClass, PlayerErrorId::NavigationFailed},
    };
    for (const RefusalCase& c : cases) {
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, c.sandbox));
        // Built before the error is captured, so an error expected below can come only from
        // navigateToURL and not from making the request.
        const Atom request = keep(c.request());
        const Raised error = raised([&] { navigate({request}); });
        EXPECT_EQ(error.classId, c.classId) << c.name;
        EXPECT_EQ(error.errorId, c.errorId) << c.name << " " << error.message;
        EXPECT_EQ(player->urlRequests.size(), 0u) << c.name;
    }
    MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kApplication));
    // The counterpart of the refused application/json: text/plain counts as simple even with a
    // charset after it.
    const Atom simple = keep(newRequest({text("http://example.com/")}));
    set(simple, "requestHeaders", array({newHeader("Content-Type", "text/plain; charset=utf-8")}));
    navigate({simple});
    // A window of its own, so this request waits beside the first, which goes to "_blank", and
    // both are counted.
    navigate({newRequest({text(("http://example.com/" + longest.substr(1)).c_str())}), text("other")});
    EXPECT_EQ(player->urlRequests.size(), 2u);
}

// The queue's pass: a body that may carry a file goes out only from an action of the
// user, and its maker hears of the refusal; a request queued while the pass runs waits for
// the next pass; a later navigation to the same window takes the earlier one's place.
TEST_F(URLRequestTest, ThePlayersPassChecksUploadsAndLeavesNewRequestsToTheNextPass) {
    struct Refusals : coreplayer::UrlRequestTarget {
        int count = 0;
        void requestRefused() override { ++count; }
    };
    // The filename parameter is what makes this part a file upload.
    const std::string body =
        "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.txt\"\r\n\r\ndata\r\n--b--\r\n";
    auto upload = [&](bool userInitiated, std::shared_ptr<Refusals> maker, const char* window) {
        QueuedUrlRequest r;
        r.url = "http://example.com/upload";
        r.target = window;
        r.kind = QueuedUrlRequest::kSendWithPost;
        r.postData = body;
        // Lower-case name, doubled space and trailing space: the multipart type has to be
        // recognised however the line is written.
        r.headers = "X-A: 1\r\ncontent-type:  multipart/form-data; boundary=b ";
        r.userInitiated = userInitiated;
        r.targetObject = std::move(maker);
        r.securityContext = remoteContent();
        return r;
    };
    const auto refused = std::make_shared<Refusals>();
    // The three uploads go to different windows, so none of them replaces another before the pass
    // looks at them.
    ASSERT_TRUE(player->addUrlRequest(upload(false, refused, "a")));
    ASSERT_TRUE(player->addUrlRequest(upload(true, nullptr, "b")));
    // A harmless first Content-Type line does not hide the multipart one after it.
    const auto hiddenRefused = std::make_shared<Refusals>();
    QueuedUrlRequest hidden = upload(false, hiddenRefused, "c");
    hidden.headers = "Content-Type: text/plain\r\nContent-Type: multipart/form-data; boundary=b\r\n";
    ASSERT_TRUE(player->addUrlRequest(std::move(hidden)));
    player->doUrlRequests(false);
    EXPECT_EQ(refused->count, 1);
    EXPECT_EQ(hiddenRefused->count, 1);
    // Both uploads without a user action are refused, each telling its own maker once; the one
    // started by the user is the only navigation.
    ASSERT_EQ(player->navigations.size(), 1u);
    EXPECT_EQ(player->navigations[0].second, "b");

    player->navigations.clear();
    // The size test lets just the first navigation queue a request. Without it the follow-up would
    // queue another when its own turn came, and the queue would never run empty.
    player->onNavigation = [&] {
        QueuedUrlRequest next;
        next.url = "http://example.com/next";
        next.target = "n";
        next.securityContext = remoteContent();
        if (player->navigations.size() == 1) player->addUrlRequest(std::move(next));
    };
    QueuedUrlRequest first;
    first.url = "http://example.com/first";
    first.target = "w";
    first.securityContext = remoteContent();
    // Copied before first is moved into the queue, so both share the window "w" and differ in
    // their URL.
    QueuedUrlRequest second = first;
    second.url = "http://example.com/second";
    ASSERT_TRUE(player->addUrlRequest(std::move(first)));
    ASSERT_TRUE(player->addUrlRequest(std::move(second)));
    player->doUrlRequests(false);
    ASSERT_EQ(player->navigations.size(), 1u) << "the later request for one window replaced the earlier";
    EXPECT_EQ(player->navigations[0].first, "http://example.com/second");
    // The request added by the hook is still waiting, which shows that the pass worked only
    // through what was queued when it began.
    EXPECT_EQ(player->urlRequests.size(), 1u);
    player->doUrlRequests(false);
    ASSERT_EQ(player->navigations.size(), 2u);
    EXPECT_EQ(player->navigations[1].first, "http://example.com/next");
}

// What a dispatched request becomes, by its URL, its target and its maker: pseudo-URLs
// and requests without a maker are dropped; a local file's content reaches named windows
// only through aliases of its own (one per name in any case), never "_blank"'s; it may not
// open script URLs; without networking only application content navigates.
TEST_F(URLRequestTest, TheDispatchDropsPseudoUrlsAndGivesLocalContentWindowsOfItsOwn) {
    coreplayer::SecurityContext* local = player->securityContexts.getContextInSandbox(
        "file:///movies/local.swf", 30, true, SecurityContext::kLocalWithFile);
    coreplayer::SecurityContext* app = player->securityContexts.getContextInSandbox(
        "app:/main.swf", 30, true, SecurityContext::kApplication);
    // This goes straight to the player's dispatch of one request, without the queue. The list is
    // emptied first, so the returned copy holds what this request alone caused.
    auto dispatch = [&](const char* url, const char* target, coreplayer::SecurityContext* maker) {
        QueuedUrlRequest request;
        request.url = url;
        request.target = target;
        request.securityContext = maker;
        player->navigations.clear();
        player->processUrlRequest(request);
        return player->navigations;
    };
    using Navigations = std::vector<std::pair<std::string, std::string>>;
    // These are dropped even for application content, and a leading space or different capitals do
    // not hide them.
    for (const char* dropped : {" Print:_level0", "printasbitmap:x", "FSCommand:quit", "asfunction:f"})
        EXPECT_TRUE(dispatch(dropped, "w", app).empty()) << dropped;
    EXPECT_TRUE(dispatch("http://example.com/", "w", nullptr).empty()) << "no maker";

    const Navigations main = dispatch("http://example.com/a", "main", local);
    ASSERT_EQ(main.size(), 1u);
    // The alias is "_vantor", seven characters, followed by eight upper-case hexadecimal digits,
    // fifteen in all; the digit check therefore starts at index 7.
    const std::string alias = main[0].second;
    EXPECT_EQ(alias.size(), 15u);
    EXPECT_EQ(alias.rfind("_vantor", 0), 0u);
    EXPECT_EQ(alias.find_first_not_of("0123456789ABCDEF", 7), std::string::npos) << alias;
    EXPECT_EQ(dispatch("http://example.com/b", "MAIN", local),
              (Navigations{{"http://example.com/b", alias}}));
    EXPECT_EQ(dispatch("http://example.com/c", "_blank", local),
              (Navigations{{"http://example.com/c", "_blank"}}));
    // Application content reaches the window under its plain name, so the local movie's "main" and
    // this one are different windows.
    EXPECT_EQ(dispatch("http://example.com/d", "main", app), (Navigations{{"http://example.com/d", "main"}}));
    EXPECT_TRUE(dispatch("javascript:x()", "w", local).empty());
    EXPECT_EQ(dispatch("javascript:x()", "_self", app).size(), 1u);

    // In this mode the remote request is dropped while the same one from application content still
    // goes out. The mode is put back afterwards.
    player->networkingMode = coreplayer::CorePlayer::kNetworkingInternal;
    EXPECT_TRUE(dispatch("http://example.com/e", "w", remoteContent()).empty());
    EXPECT_EQ(dispatch("http://example.com/e", "w", app).size(), 1u);
    player->networkingMode = coreplayer::CorePlayer::kNetworkingAll;
}

TEST_F(URLRequestTest, LevelNamesGiveTheirNumbers) {
    // -1 says the name is no level. A bare "_level" is level 0, a fraction is cut off so
    // "_level1.5" gives 1, and a second dot spoils the number. Letters after the digits are
    // ignored only with anyTail: "_level5a" is then 5 and otherwise -1. "_level-2" gives -2.
    const struct Case {
        const char* name;
        bool anyTail;
        int32_t level;
    } cases[] = {
        {"_level5", false, 5},      {"_vantor5", false, 5},  {"_LEVEL5", false, 5},  {"_level-2", false, -2},
        {"_level", false, 0},       {"_level5a", false, -1}, {"_level5a", true, 5},  {"_level1.5", false, 1},
        {"_level1.5.1", false, -1}, {"level5", false, -1},   {"_window", false, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(player->parseLevelName(c.name, c.anyTail), c.level) << c.name;
    // A root movie that asks for exact names knows no "_LEVEL".
    useRootMovieOfVersion(7, "http://example.com/root.swf")->caseSensitive = true;
    // The same name gave 5 in the table above; the root movie's setting alone changes the answer.
    EXPECT_EQ(player->parseLevelName("_LEVEL5", false), -1);
    EXPECT_EQ(player->parseLevelName("_level5", false), 5);
}

// sendToURL raises what the checks refuse, before anything goes out; an allowed request goes
// to the platform's stream, resolved against the caller, its variables in the query of a GET.
TEST_F(URLRequestTest, SendToUrlChecksTheRequestThenHandsItToTheStream) {
    // These cases all run as remote content. Unlike a navigation, sending is refused for a port
    // such as 25, and a scripting URL gets an error of its own.
    const RefusalCase cases[] = {
        {"no request", SecurityContext::kRemote, [] { return kNullObjectAtom; }, Toplevel::kTypeErrorClass,
         PlayerErrorId::NullParameter},
        {"no url", SecurityContext::kRemote, [this] { return newRequest(); }, Toplevel::kTypeErrorClass,
         PlayerErrorId::NullParameter},
        {"digest", SecurityContext::kRemote, [this] { return withDigest(); }, Toplevel::kIOErrorClass,
         PlayerErrorId::DigestNotSupported},
        {"a header other than the simple ones", SecurityContext::kRemote,
         [this] {
             const Atom request = keep(newRequest({text("http://example.com/")}));
             set(request, "requestHeaders", array({newHeader("X-Custom", "1")}));
             return request;
         },
         coreplayer::PlayerToplevel::kSecurityErrorClass, PlayerErrorId::OnlySimpleHeaders},
        {"a restricted port", SecurityContext::kRemote, requestFor("http://example.com:25/"),
         coreplayer::PlayerToplevel::kSecurityErrorClass, PlayerErrorId::PolicyFileRequired},
        {"a local file from remote content", SecurityContext::kRemote, requestFor("file:///etc/passwd"),
         coreplayer::PlayerToplevel::kSecurityErrorClass, PlayerErrorId::LocalResourceRefused},
        {"a scripting URL", SecurityContext::kRemote, requestFor("javascript:x()"),
         coreplayer::PlayerToplevel::kSecurityErrorClass, PlayerErrorId::BrowserScriptingMethod},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, c.sandbox));
        const Atom request = keep(c.request());
        const Raised error = raised([&] { send({request}); });
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.errorId, c.errorId) << error.message;
        // The list is not cleared between cases, so a stream asked for by a refused request would
        // also fail the cases after it.
        EXPECT_TRUE(player->streamsAsked.empty());
    }
    MethodFrameScope frame(core, sandboxCodeContext(*this, *player, SecurityContext::kApplication));
    const Atom relative = keep(newRequest({text("report?x=1")}));
    send({relative});
    const Atom form = keep(newRequest({text("http://example.com/form")}));
    set(form, "data", newVariables(text("a=1")));
    set(form, "requestHeaders", array({newHeader("Accept", "text/plain")}));
    send({form});
    ASSERT_EQ(player->streamsAsked.size(), 2u);
    EXPECT_NE(player->streamsAsked[0].find("/report?x=1"), std::string::npos) << player->streamsAsked[0];
    // The relative address held no colon, so finding one shows that a scheme was put in front of
    // it.
    EXPECT_NE(player->streamsAsked[0].find(':'), std::string::npos) << "resolved against the caller";
    EXPECT_EQ(player->streamsAsked[1], "http://example.com/form?a=1");
    EXPECT_EQ(player->urlRequests.size(), 0u) << "nothing is queued for the frame";
}

TEST_F(URLRequestTest, SchemesAreScriptUrlsBehindWrappersAndEmbeddedSpaces) {
    // White space is ignored, both leading and inside the word, and wrappers such as feed: and
    // pcast: are peeled off even when nested. Any scheme that begins with "data" counts, hence
    // dataX, while datum does not.
    for (const char* url : {"javascript:x", "java\tscript:x", "feed:javascript:x", " pcast:feed:vbscript:x",
                            "script:x", "data:text/html,x", "dataX:y", "FSCommand:quit"})
        EXPECT_TRUE(coreplayer::CorePlayer::isScriptUrl(url)) << url;
    // Only the scheme matters: "javascript:" further along in an http address is harmless text,
    // and a string without a colon has no scheme to judge.
    for (const char* url : {"http://x/javascript:", "scrip:x", "mailto:x", "datum:x", "nocolon"})
        EXPECT_FALSE(coreplayer::CorePlayer::isScriptUrl(url)) << url;
}

}  // namespace
}  // namespace Quenvar
