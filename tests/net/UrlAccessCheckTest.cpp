/*
 * Pins the code that the static URL access check returns for content in a given sandbox that wants
 * to reach a given URL for a given purpose. Each table row builds its own security context and
 * makes one call, so rows share no state and can be added in any order. The first table varies
 * sandbox, URL and mode under a default environment. The second holds the URL fixed and varies the
 * networking mode and the user action, which shows which refusal wins when two apply.
 */
#include <gtest/gtest.h>

#include "avm1/actions/ActionList.h"
#include "net/security/VantorSecurity.h"

namespace {
namespace url_access_check_test {

using coreplayer::SecurityContext;
using net::UrlAccessEnvironment;
using net::UrlAccessMode;
using net::VantorSecurity;

// Sets just the two fields that the rows vary; the others keep their defaults.
SecurityContext contextOf(int32_t sandbox, const char* url) {
    SecurityContext context;
    context.sandboxType = sandbox;
    context.url = url;
    return context;
}

// These addresses fill only the context's URL. The sandbox is given separately in each row and is
// not derived from the address, so a row has to pair the two sensibly itself.
constexpr const char* kRemoteMovie = "http://www.example.test/a/m.swf";
constexpr const char* kLocalMovie = "file:///home/u/m.swf";
constexpr const char* kAppMovie = "app:/content/main.swf";

// The expected code depends on the combination and not on the URL alone. Port 25 over http is
// refused to remote and runtime content but open to trusted local and application content. A
// malformed scheme or a scripting URL, on the other hand, is refused even to application content,
// unless the scripting URL is a navigation.
TEST(UrlAccessCheck, CodesBySandboxSchemeAndPort) {
    struct Case {
        int32_t sandbox;
        const char* movie;
        const char* url;
        UrlAccessMode mode;
        uint32_t code;
    };
    constexpr auto Load = UrlAccessMode::ContentLoad;
    constexpr auto Read = UrlAccessMode::DataRead;
    constexpr auto Navigate = UrlAccessMode::Navigation;
    for (const Case& c : {
             Case{SecurityContext::kRemote, kRemoteMovie, "", Load, net::kAccessNone},
             {SecurityContext::kRemote, kRemoteMovie, "http://other.test/x", Load, net::kAccessAllowed},
             {SecurityContext::kRemote, kRemoteMovie, "x.swf", Load, net::kAccessAllowed},
             // Restricted ports, by the server's own port, not the user information's.
             {SecurityContext::kRemote, kRemoteMovie, "http://h:2049/x", Load, net::kAccessRestrictedPort},
             {SecurityContext::kRemote, kRemoteMovie, "http://h:21/x", Load, net::kAccessRestrictedPort},
             {SecurityContext::kRemote, kRemoteMovie, "ftp://h:21/x", Load, net::kAccessAllowed},
             {SecurityContext::kRemote, kRemoteMovie, "ftp://h:22/x", Load, net::kAccessRestrictedPort},
             {SecurityContext::kRemote, kRemoteMovie, "https://h:6000/", Read, net::kAccessRestrictedPort},
             {SecurityContext::kRemote, kRemoteMovie, "http://u:25@h/x", Load, net::kAccessAllowed},
             {SecurityContext::kRemote, kRemoteMovie, "http://u:8080@h:25/x", Load,
              net::kAccessRestrictedPort},
             {SecurityContext::kRemote, kRemoteMovie, "http://h:8080/x", Load, net::kAccessAllowed},
             {SecurityContext::kRemote, kRemoteMovie, "rtmp://h:25/x", Load, net::kAccessAllowed},
             {SecurityContext::kRuntime, "app-runtime:/", "http://h:25/x", Load, net::kAccessRestrictedPort},
             {SecurityContext::kLocalTrusted, kLocalMovie, "http://h:25/x", Load, net::kAccessAllowed},
             {SecurityContext::kApplication, kAppMovie, "http://h:25/x", Load, net::kAccessAllowed},
             // Malformed schemes: a host and port written without a scheme.
             {SecurityContext::kApplication, kAppMovie, "example.com:80/a", Load,
              net::kAccessForbiddenProtocol},
             {SecurityContext::kRemote, kRemoteMovie, "my_scheme:x", Load, net::kAccessForbiddenProtocol},
             {SecurityContext::kRemote, kRemoteMovie, "my-scheme2:x", Load, net::kAccessAllowed},
             // Scripting URLs, also with a tab inside the scheme, except for a navigation.
             {SecurityContext::kApplication, kAppMovie, "javascript:alert(1)", Load,
              net::kAccessScriptingUrl},
             // A tab inside the scheme is refused as malformed first; behind a wrapper it is
             // a scripting URL still.
             {SecurityContext::kRemote, kRemoteMovie, "java\tscript:alert(1)", Read,
              net::kAccessForbiddenProtocol},
             {SecurityContext::kRemote, kRemoteMovie, "feed:java\tscript:alert(1)", Read,
              net::kAccessScriptingUrl},
             {SecurityContext::kRemote, kRemoteMovie, " javascript:alert(1)", Load, net::kAccessScriptingUrl},
             {SecurityContext::kRemote, kRemoteMovie, " feed:vbscript:x", Load, net::kAccessScriptingUrl},
             {SecurityContext::kApplication, kAppMovie, "javascript:x", Navigate, net::kAccessAllowed},
             // Local-with-file content: other services' schemes, the network, shortcuts.
             {SecurityContext::kLocalWithFile, kLocalMovie, "news:comp.x", Load,
              net::kAccessLocalWithFileToInternet},
             {SecurityContext::kLocalTrusted, kLocalMovie, "news:comp.x", Load, net::kAccessAllowed},
             {SecurityContext::kLocalWithFile, kLocalMovie, "http://h/x", Load,
              net::kAccessLocalWithFileToInternet},
             {SecurityContext::kLocalWithFile, kLocalMovie, "file:///home/u/b.swf", Load,
              net::kAccessAllowed},
             {SecurityContext::kLocalWithFile, kLocalMovie, "file:///home/u/site.URL?x", Load,
              net::kAccessLocalWithFileToInternet},
             // Local-with-network content: the network, and local files only to load.
             {SecurityContext::kLocalWithNetwork, kLocalMovie, "http://h/x", Read, net::kAccessAllowed},
             {SecurityContext::kLocalWithNetwork, kLocalMovie, "file:///home/u/b.swf", Load,
              net::kAccessAllowed},
             {SecurityContext::kLocalWithNetwork, kLocalMovie, "file:///home/u/b.txt", Read,
              net::kAccessLocalResource},
             {SecurityContext::kLocalWithNetwork, kLocalMovie, "file:///home/u/b.txt", Navigate,
              net::kAccessLocalResource},
             // Remote content never reaches a local file.
             {SecurityContext::kRemote, kRemoteMovie, "file:///etc/passwd", Load, net::kAccessLocalResource},
             {SecurityContext::kApplication, kAppMovie, "file:///etc/passwd", Load, net::kAccessAllowed},
         }) {
        // The environment keeps its defaults and no user action is required, so the code comes
        // from the URL rules alone. The context is passed by address and has to live until the
        // call returns, hence the named variable.
        const SecurityContext context = contextOf(c.sandbox, c.movie);
        EXPECT_EQ(VantorSecurity::checkUrlAccess(c.url, &context, UrlAccessEnvironment{}, c.mode, false),
                  c.code)
            << c.sandbox << " " << c.url;
    }
}

// The networking switch and a required user action come before every URL rule.
TEST(UrlAccessCheck, NetworkingSwitchAndUserActionComeFirst) {
    // When both apply, the missing user action is reported and not the networking switch, as the
    // row with mode 2 and a required action shows. Mode 2 stops remote content but not application
    // content, and mode 1 lets this load through. Application and runtime content pass without the
    // required user action.
    struct Case {
        int32_t sandbox;
        int32_t networkingMode;
        bool userAction, requireUserAction;
        uint32_t code;
    };
    for (const Case& c : {
             Case{SecurityContext::kRemote, 2, false, false, net::kAccessNetworkingNotAllowed},
             {SecurityContext::kRemote, 1, false, false, net::kAccessAllowed},
             {SecurityContext::kApplication, 2, false, false, net::kAccessAllowed},
             {SecurityContext::kRemote, 0, false, true, net::kAccessNeedsUserInteraction},
             {SecurityContext::kRemote, 2, false, true, net::kAccessNeedsUserInteraction},
             {SecurityContext::kRemote, 0, true, true, net::kAccessAllowed},
             {SecurityContext::kApplication, 0, false, true, net::kAccessAllowed},
             {SecurityContext::kRuntime, 0, false, true, net::kAccessAllowed},
         }) {
        // The content address is the same remote one for each sandbox, so differences between rows
        // come from the sandbox type and the switches.
        const SecurityContext context = contextOf(c.sandbox, kRemoteMovie);
        const UrlAccessEnvironment environment{c.networkingMode, c.userAction};
        // The first table shows that remote content may load this very URL. A refusal here can
        // therefore come only from the networking mode or the user action.
        EXPECT_EQ(VantorSecurity::checkUrlAccess("http://h:8080/x", &context, environment,
                                                 UrlAccessMode::ContentLoad, c.requireUserAction),
                  c.code)
            << c.sandbox << " " << c.networkingMode << " " << c.userAction;
    }
    // Without a context there is no sandbox to judge by, and the result is kAccessNone, the same
    // code as for an empty URL. Callers must not take it for kAccessAllowed.
    EXPECT_EQ(VantorSecurity::checkUrlAccess("http://h/", nullptr, UrlAccessEnvironment{},
                                             UrlAccessMode::ContentLoad, false),
              net::kAccessNone);
}

}  // namespace url_access_check_test
}  // namespace
