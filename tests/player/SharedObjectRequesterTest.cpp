// The domain a shared-object request files a web movie under, as the sandbox gives it for
// the requesting content, and the exact-settings lock that asking takes.

#include <gtest/gtest.h>

#include "net/security/SecurityContextTable.h"
#include "player/globals/PlayerSharedObjects.h"

namespace {

using coreplayer::SecurityContext;
using coreplayer::SecurityContextTable;
using coreplayer::SharedObjectRequester;

// The movie's scheme decides whether asking locks exact settings. The http and ftp rows lock even
// where the answer is empty, while the file, app and rtmp rows leave the content unlocked. The
// rtmp row does so with http content, so the content's own address is not enough.
TEST(SharedObjectRequester, OnlyAWebMovieOfContentWithoutExactSettingsHasASuperdomain) {
    struct Case {
        const char* movie;
        const char* content;  // null: no context
        int32_t version;
        bool exactSettings;
        const char* domain;
        bool locks;
    };
    for (const Case& c : {
             Case{"http://www.a.test/m.swf?x=1", "http://www.a.test/m.swf", 6, false, "a.test", true},
             {"http://www.a.test/m.swf", "http://www.a.test/m.swf", 7, true, "", true},
             {"http://www.a.test/m.swf", "http://www.a.test/m.swf", 9, true, "", true},
             {"ftp://www.a.test/m.swf", "http://www.a.test/m.swf", 9, false, "a.test", true},
             {"http://a.test/m.swf", "http://a.test/m.swf", 9, false, "", true},  // no shorter domain
             {"file:///m/m.swf", "file:///m/m.swf", 6, false, "", false},
             {"app:/m.swf", "app:/m.swf", 9, false, "", false},
             {"rtmp://www.a.test/app", "http://www.a.test/m.swf", 9, false, "", false},
             {"http://www.a.test/m.swf", nullptr, 9, false, "", false},
         }) {
        // A new table for each case, because several rows name the same content address with other
        // settings and a lock taken in one row must not reach the next.
        SecurityContextTable table;
        SecurityContext* content =
            c.content ? table.getContext(c.content, c.version, c.version > 8, 1) : nullptr;
        // Set before the domain is asked for, because storageDomain is what takes the lock.
        if (content) content->setExactSettings(c.exactSettings);
        const SharedObjectRequester requester{c.movie, content};
        EXPECT_EQ(requester.storageDomain(), c.domain) << c.movie << " v" << c.version;
        if (content) {
            EXPECT_EQ(content->isExactSettingsLocked(), c.locks) << c.movie << " v" << c.version;
        }
    }
}

}  // namespace
