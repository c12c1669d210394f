/*
 * Exercises cross-domain policy files from raw text to verdict: parsing, the rules kept, the URLs
 * a file governs, and the site's meta-policy. A test builds a file over a recording host and a
 * policies object, feeds it text or headers, then asks for grants, scope or acceptance. Reports
 * land in the host in call order, while the policies object carries meta-policy state from one
 * file to the next. For that reason several tests clear the recorded messages, or use new
 * policies, before the step they measure.
 */
#include "net/security/PolicyFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using net::ConsoleId;
using net::MetaPolicy;
using net::MetaPolicySource;
using net::PolicyFile;
using Grant = PolicyFile::Grant;

// Answers the two questions with a fixed false, so no test depends on the machine's own addresses
// or on shutdown. Messages pile up for the whole test, across the files that share this host,
// until a test clears them.
class RecordingHost : public net::PolicyFileHost {
public:
    void report(net::ConsoleMessage message) override { messages.push_back(std::move(message)); }
    bool isOwnAddress(const net::IPAddress&) override { return false; }
    // Keeps a copy of the URL instead of the reference, so the record stays valid after the policy
    // file is destroyed.
    void addTlsSocketFile(const PolicyFile& plain) override { tlsTwins.push_back(plain.url()); }
    bool shuttingDown() override { return false; }

    int count(ConsoleId id) const {
        return int(
            std::count_if(messages.begin(), messages.end(), [id](const auto& m) { return m.id == id; }));
    }
    // An empty list gives false, so "nothing was reported" and "something else was reported last"
    // look the same to the caller.
    bool lastIs(ConsoleId id) const { return !messages.empty() && messages.back().id == id; }

    // Keeps the order of reporting. Comparing the whole list therefore also catches an extra,
    // missing or swapped message, which count() and lastIs() can miss.
    std::vector<ConsoleId> ids() const {
        std::vector<ConsoleId> ids;
        for (const auto& message : messages) ids.push_back(message.id);
        return ids;
    }

    std::vector<net::ConsoleMessage> messages;
    std::vector<std::string> tlsTwins;
};

// GoogleTest builds a new fixture for each test, so messages and meta-policy never leak between
// tests. Within one test, files from both helpers share host and domain.
struct PolicyFileTest : testing::Test {
    // The first of the two flags is what RefusalsOfARequestedFileAreErrors sets to true to get
    // errors; false here means refusals arrive as warnings.
    std::unique_ptr<PolicyFile> httpFile(std::string url = "http://data.test/crossdomain.xml") {
        return std::make_unique<PolicyFile>(host, domain, std::move(url), false, false);
    }
    // The port goes into both the URL and the port argument so the two can't disagree. Port 843
    // makes a master file, while 5000 gives an ordinary one limited to high ports.
    std::unique_ptr<PolicyFile> socketFile(uint32_t port, const char* address = "10.1.2.3") {
        net::IPAddress parsed;
        // This has to be EXPECT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(parsed.parse(address, net::IPAddress::Brackets::NotAllowed));
        return std::make_unique<PolicyFile>(host, domain, "xmlsocket://data.test:" + std::to_string(port),
                                            "data.test", parsed, port, false);
    }

    // Files refer to both members, and a dying file resets domain.master. The members must outlive
    // them, which holds because test bodies keep files in locals that go before the fixture does.
    RecordingHost host;
    net::SecurityDomainPolicies domain;
};

// The body is pasted in unescaped, so a caller can pass any markup, but must escape attribute
// values itself.
std::string policy(const std::string& body) {
    return "<cross-domain-policy>" + body + "</cross-domain-policy>";
}

TEST_F(PolicyFileTest, OnlyAWholePolicyDocumentParses) {
    struct Case {
        const char* text;
        bool parses;
    };
    // Accepted texts must stay ahead of refused ones. Messages are not cleared between cases and a
    // clean parse reports nothing, so an accepted text placed after a refused one would still see
    // the old BadPolicyFile as the last message.
    for (auto [text, parses] : {
             // Naming the type on the first element lets the compiler deduce the list's element
             // type; the bare braces after it could not supply one.
             Case{"<cross-domain-policy/>", true},
             {"\xEF\xBB\xBF\n<cross-domain-policy/>", true},
             {"<?xml version=\"1.0\"?><!DOCTYPE cross-domain-policy SYSTEM \"x.dtd\"><cross-domain-policy/>",
              true},
             {"<!-- note --><cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>",
              true},
             {"<cross-domain-policy><unknown a=\"1\">text<deeper/>more</unknown></cross-domain-policy>",
              true},
             {"<cross-domain-policy><allow-access-from "
              "domain=\"*\"></allow-access-from></cross-domain-policy>",
              true},
             {"hello<cross-domain-policy/>", false},
             {"<other-policy/>", false},
             {"<cross-domain-policy>text</cross-domain-policy>", false},
             {"<cross-domain-policy><allow-access-from domain=\"*\"/>", false},  // never closed
             {"<cross-domain-policy/><cross-domain-policy/>", false},
             {"<cross-domain-policy></cross-domain-policy><?xml version=\"1.0\"?>", false},
             {"<cross-domain-policy><a></b></cross-domain-policy>", false},
             {"<cross-domain-policy></a></cross-domain-policy>", false},
             {"<cross-domain-policy><site-control permitted-cross-domain-policies=\"all\">"
              "</site-control></cross-domain-policy>",
              false},
             {"", false},
         }) {
        auto file = httpFile();
        EXPECT_EQ(file->parse(text), parses) << text;
        EXPECT_EQ(host.lastIs(ConsoleId::BadPolicyFile), !parses) << text;
    }
    auto file = httpFile();
    // The first rule is complete and valid, and the text breaks only after it. This shows that a
    // failure late in the text also discards rules already read.
    EXPECT_FALSE(file->parse("<cross-domain-policy><allow-access-from domain=\"*\"/><oops"));
    EXPECT_TRUE(file->accessRules().empty()) << "a failed file keeps no rule";
}

// Checks both which rules survive parsing and whom they then admit. A bad rule is dropped with a
// report while parse() still succeeds, unlike broken markup, which fails the file.
TEST_F(PolicyFileTest, RulesGrantTheirDomains) {
    auto file = httpFile("https://data.test/crossdomain.xml");
    ASSERT_TRUE(
        file->parse(policy("<allow-access-from domain=\"*.example.test\"/>"
                           "<allow-access-from domain=\"exact.test\" secure=\"false\"/>"
                           "<allow-access-from domain=\"[0:0::1]\"/>"
                           "<allow-access-from domain=\"010.0.0.1\" secure=\"false\"/>"
                           "<allow-access-from domain=\"bad..name\"/>"
                           "<allow-access-from secure=\"true\"/>"
                           "<allow-access-from domain=\"x.test\" secure=\"maybe\"/>")));
    // Seven rules go in and four stay. The double dot, the missing domain and secure="maybe"
    // account for the three reports.
    EXPECT_EQ(file->accessRules().size(), 4u);
    EXPECT_EQ(host.count(ConsoleId::PolicyFileBadAllow), 3);
    EXPECT_EQ(file->accessRules()[2].domain, "[::1]");
    EXPECT_EQ(file->accessRules()[3].domain, "10.0.0.1");
    struct Case {
        const char* requester;
        bool https;
        bool granted;
    };
    // "*.example.test" covers example.test itself and any depth below it, ignoring case, but must
    // match at a dot, so badexample.test fails. A requester named "*" is no wildcard and matches
    // nothing here.
    for (auto [requester, https, granted] : {
             Case{"example.test", true, true},
             {"a.b.Example.TEST", true, true},
             {"badexample.test", true, false},
             {"example.test", false, false},  // an https file's rule needs secure="false" for http
             {"exact.test", false, true},
             {"EXACT.test", true, true},
             {"[::1]", true, true},
             {"10.0.0.1", false, true},
             {"*", true, false},
         })
        EXPECT_EQ(file->grants(Grant::Access, requester, https, {}, std::nullopt), granted) << requester;
    // The same requester passes above without a port, so the port alone causes this refusal.
    EXPECT_FALSE(file->grants(Grant::Access, "exact.test", true, {}, 80u)) << "an HTTP file grants no socket";
}

TEST_F(PolicyFileTest, HeaderRulesNameTheHeadersTheyGrant) {
    auto file = httpFile();
    ASSERT_TRUE(
        file->parse(policy("<allow-http-request-headers-from domain=\"*\" headers=\"X-Foo*,SOAPAction\"/>"
                           "<allow-http-request-headers-from domain=\"*\" headers=\"X-A, X-B\"/>"
                           "<allow-http-request-headers-from domain=\"*\" headers=\"X:A\"/>"
                           "<allow-http-request-headers-from domain=\"*\" headers=\"*X\"/>"
                           "<allow-http-request-headers-from domain=\"*\"/>"
                           "<allow-http-request-headers-from domain=\"all.test\" headers=\"*\"/>")));
    // Only the first and last rules remain. The space in "X-A, X-B", the colon in "X:A", the
    // leading star in "*X" and the missing headers attribute each cost a rule.
    EXPECT_EQ(file->headerRules().size(), 2u);
    using Names = std::vector<std::string>;
    // A star at the end of a name matches by prefix and case is ignored, so x-foo-bar fits X-Foo*.
    // Each requested name must be covered: in the next check, X-Other sinks the request although
    // X-Foo-Bar is allowed.
    EXPECT_TRUE(
        file->grants(Grant::Headers, "any.test", false, Names{"x-foo-bar", "soapaction"}, std::nullopt));
    EXPECT_FALSE(
        file->grants(Grant::Headers, "any.test", false, Names{"X-Foo-Bar", "X-Other"}, std::nullopt));
    EXPECT_TRUE(file->grants(Grant::Headers, "all.test", false, Names{"X-Other"}, std::nullopt));
    EXPECT_FALSE(file->grants(Grant::Access, "any.test", false, {}, std::nullopt))
        << "header rules grant no data";
}

// The same port list means different things depending on the port the file came from: one served
// from 843 may open low ports, one served from 5000 only ports from 1024 up.
TEST_F(PolicyFileTest, PortRangesAreHeldToTheFilesOwnPort) {
    const std::string rule = policy("<allow-access-from domain=\"*\" to-ports=\"80,443,2000-3000\"/>");
    auto master = socketFile(843);
    ASSERT_TRUE(master->parse(rule));
    auto high = socketFile(5000);
    ASSERT_TRUE(high->parse(rule));
    // Both reports come from the file on port 5000, one for 80 and one for 443. Its range
    // 2000-3000 is kept, so the rule survives with fewer ports.
    EXPECT_EQ(host.count(ConsoleId::PolicyFileBadPortSpec), 2);
    struct Case {
        uint32_t port;
        bool fromMaster, fromHigh;
    };
    for (auto c : {Case{80, true, false},
                   {443, true, false},
                   {2000, true, true},
                   {3000, true, true},
                   {3001, false, false},
                   {81, false, false}})
        EXPECT_EQ(master->grants(Grant::Access, "a.test", false, {}, c.port), c.fromMaster) << c.port;
    for (auto c : {Case{80, true, false}, {443, true, false}, {2000, true, true}, {3000, true, true}})
        EXPECT_EQ(high->grants(Grant::Access, "a.test", false, {}, c.port), c.fromHigh) << c.port;

    // A range that straddles the limit is cut, not dropped: 1000-1100 becomes 1024-1100. The
    // entries 0, 70000 and the reversed 9-8 vanish, leaving one range.
    auto clamped = socketFile(5000);
    ASSERT_TRUE(
        clamped->parse(policy("<allow-access-from domain=\"*\" to-ports=\"1000-1100,0,70000,9-8\"/>")));
    // The size checks are ASSERTs because the lines below index the vectors, and going on after a
    // failure would read past the end.
    ASSERT_EQ(clamped->accessRules().size(), 1u);
    ASSERT_EQ(clamped->accessRules()[0].ports.size(), 1u);
    EXPECT_EQ(clamped->accessRules()[0].ports[0].low, 1024u);
    EXPECT_EQ(clamped->accessRules()[0].ports[0].high, 1100u);

    // For a file on 843, "*" reaches from port 1 to 65535. A malformed entry such as x is treated
    // more harshly than an out-of-range number: it takes the whole rule with it, including the
    // valid 80.
    auto all = socketFile(843);
    ASSERT_TRUE(
        all->parse(policy("<allow-access-from domain=\"*\" to-ports=\"*\"/>"
                          "<allow-access-from domain=\"*\" to-ports=\"80,x\"/>")));
    EXPECT_EQ(all->accessRules().size(), 1u) << "a port list with a non-digit refuses its rule";
    EXPECT_TRUE(all->grants(Grant::Access, "a.test", false, {}, 1u));
    EXPECT_TRUE(all->grants(Grant::Access, "a.test", false, {}, 65535u));
}

TEST_F(PolicyFileTest, SocketFilesGovernTheirHostOnly) {
    auto file = socketFile(843);
    EXPECT_TRUE(file->isMaster());
    EXPECT_TRUE(file->inScope("xmlsocket://data.test:5000"));
    EXPECT_TRUE(file->inScope("TLSSOCKET://DATA.test:80"));
    EXPECT_FALSE(file->inScope("xmlsocket://data.test.other.test:5000"));
    EXPECT_FALSE(file->inScope("xmlsocket://data.tester:5000"));
    // Parsing tls-required makes the file call addTlsSocketFile on the host with itself as
    // argument, so the plain file's own URL is what gets recorded.
    ASSERT_TRUE(file->parse(policy("<tls-required/>")));
    EXPECT_EQ(host.tlsTwins, std::vector<std::string>{"xmlsocket://data.test:843"});
    EXPECT_EQ(domain.master, file.get());
    // Destroying the master must clear the domain's pointer to it; otherwise the domain would keep
    // a dangling pointer.
    file.reset();
    EXPECT_EQ(domain.master, nullptr);
}

TEST_F(PolicyFileTest, HttpFilesGovernTheirDirectory) {
    auto file = httpFile("http://data.test/a/policy.xml");
    // The final URL, not the requested one, decides the scope: it moves from /a/ to /a/b/, and the
    // query is cut off.
    file->setFinalUrl("http://data.test/a/b/policy.xml?x=1");
    EXPECT_FALSE(file->isMaster());
    EXPECT_EQ(file->scope(), "http://data.test/a/b/");
    EXPECT_TRUE(file->inScope("http://DATA.test/a/b/c/d.txt"));
    // The directory itself counts even without its closing slash. The next check shows that %2F is
    // decoded first, so b%2Fe.txt lies inside b.
    EXPECT_TRUE(file->inScope("http://data.test/a/b"));
    EXPECT_TRUE(file->inScope("http://data.test/a/b%2Fe.txt"));
    EXPECT_FALSE(file->inScope("http://data.test/a/c.txt"));
    EXPECT_FALSE(file->inScope("https://data.test/a/b/c.txt"));

    // Requested and final URL spell the same address differently. The file still counts as master,
    // and the fully written-out form is in scope.
    auto ip = httpFile("http://[0::1]/crossdomain.xml");
    ip->setFinalUrl("http://[::1]/crossdomain.xml");
    EXPECT_TRUE(ip->isMaster());
    EXPECT_TRUE(ip->inScope("http://[0:0:0:0:0:0:0:1]/x"));

    // Http keeps the user and port and replaces only the path and query. Socket moves to port 843,
    // keeping tlssocket but turning http into xmlsocket. HttpOfHost turns https into http.
    EXPECT_EQ(net::masterUrl("http://u@data.test:81/a/b?c", net::MasterLocation::Http),
              "http://u@data.test:81/crossdomain.xml");
    EXPECT_EQ(net::masterUrl("tlssocket://data.test:5000", net::MasterLocation::Socket),
              "tlssocket://data.test:843");
    EXPECT_EQ(net::masterUrl("http://data.test:81/a", net::MasterLocation::Socket),
              "xmlsocket://data.test:843");
    EXPECT_EQ(net::masterUrl("https://data.test/a", net::MasterLocation::HttpOfHost),
              "http://data.test/crossdomain.xml");
    EXPECT_EQ(net::directoryOf("http://h"), "http://h/");
    // Query and fragment are removed before the last slash is sought, so the slash in ?x/y or #d/e
    // can't be taken for part of the path.
    EXPECT_EQ(net::directoryOf("http://h?x/y"), "http://h/");
    EXPECT_EQ(net::directoryOf("http://h/a%2eb/c#d/e"), "http://h/a.b/");
}

TEST_F(PolicyFileTest, SocketUrlsNameAHostAndAPort) {
    struct Case {
        const char* url;
        const char* host;  // nullptr: refused
        uint32_t port;
    };
    // A port is required and must lie in 1 to 65535, with both ends and the values just outside
    // them tested. Accepted hosts come back normalized, for example [0::1] as [::1].
    for (auto c : {
             Case{"xmlsocket://data.test:5000", "data.test", 5000},
             {"TLSSOCKET://[0::1]:1", "[::1]", 1},
             {"xmlsocket://010.0.0.1:65535", "10.0.0.1", 65535},
             {"xmlsocket://data.test", nullptr, 0},
             {"xmlsocket://data.test:0", nullptr, 0},
             {"xmlsocket://data.test:65536", nullptr, 0},
             {"xmlsocket://bad_host:80", nullptr, 0},
             {"http://data.test:80", nullptr, 0},
         }) {
        // Hides the fixture's host inside the loop.
        std::string host;
        uint32_t port = 0;
        EXPECT_EQ(net::parseSocketUrl(c.url, host, port), c.host != nullptr) << c.url;
        // Refused URLs stop here: no promise about the output values is tested, and comparing a
        // std::string with a null pointer would be undefined.
        if (!c.host) continue;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

TEST_F(PolicyFileTest, ResponseHeadersCanOnlyTightenTheMetaPolicy) {
    auto file = httpFile();
    // Starts as true so that the EXPECT_FALSE below proves the call writes the flag even when the
    // header lacks none-this-response.
    bool noneThisResponse = true;
    // One header with two differing values reports a conflict, and the stricter one wins:
    // master-only beats all.
    file->applyMetaPolicyHeader("master-only, all", noneThisResponse);
    EXPECT_FALSE(noneThisResponse);
    EXPECT_EQ(domain.http.value, MetaPolicy::MasterOnly);
    EXPECT_EQ(domain.http.source, MetaPolicySource::Header);
    EXPECT_EQ(host.ids(), std::vector<ConsoleId>{ConsoleId::MetaPolicyHeaderConflict});

    host.messages.clear();
    file->applyMetaPolicyHeader("all", noneThisResponse);
    EXPECT_EQ(domain.http.value, MetaPolicy::MasterOnly) << "a later header cannot loosen it";
    // Values may also be separated by spaces. Here none tightens master-only, while the other two
    // are reported and ignored.
    file->applyMetaPolicyHeader("none by-ftp-filename wild", noneThisResponse);
    EXPECT_EQ(domain.http.value, MetaPolicy::None);
    // The first entry comes from the earlier "all" header, the other three from this one.
    // MetaPolicyHeaderPrevious is reported both when the old value stays and when it is tightened.
    EXPECT_EQ(host.ids(), (std::vector<ConsoleId>{
                              ConsoleId::MetaPolicyHeaderPrevious, ConsoleId::MetaPolicyHeaderFtp,
                              ConsoleId::MetaPolicyHeaderUnknown, ConsoleId::MetaPolicyHeaderPrevious}));
    file->applyMetaPolicyHeader("none-this-response", noneThisResponse);
    EXPECT_TRUE(noneThisResponse);
}

TEST_F(PolicyFileTest, TheMasterSiteControlSetsTheMetaPolicyWhereNothingDidBefore) {
    auto page = httpFile("http://data.test/sub/policy.xml");
    // A site-control in a file that isn't master is reported and ignored, but the parse still
    // succeeds.
    ASSERT_TRUE(page->parse(policy("<site-control permitted-cross-domain-policies=\"all\"/>")));
    EXPECT_EQ(domain.http.source, MetaPolicySource::None) << "only a master file may carry it";
    EXPECT_EQ(host.count(ConsoleId::PolicyFileSiteControlNotMaster), 1);

    auto master = httpFile();
    // These values are refused even in a master file. Each gets its own message and leaves the
    // source at None, so the valid value applied after the loop can still take effect.
    for (auto [value, id] : {std::pair{"by-ftp-filename", ConsoleId::MetaPolicyBadByFtp},
                             {"none-this-response", ConsoleId::MetaPolicyBadThisResponse},
                             {"sometimes", ConsoleId::MetaPolicyFileUnknown}}) {
        host.messages.clear();
        master->applySiteControl(value);
        EXPECT_EQ(host.ids(), std::vector<ConsoleId>{id}) << value;
        EXPECT_EQ(domain.http.source, MetaPolicySource::None) << value;
    }
    master->applySiteControl("by-content-type");
    EXPECT_EQ(domain.http.value, MetaPolicy::ByContentType);
    EXPECT_EQ(domain.http.source, MetaPolicySource::SiteControl);

    // Needs its own policies, since domain now holds a value set by site-control. They are
    // declared before the file so that they outlive it.
    net::SecurityDomainPolicies other;
    PolicyFile headed(host, other, "http://o.test/crossdomain.xml", false, false);
    bool noneThisResponse;
    headed.applyMetaPolicyHeader("all", noneThisResponse);
    host.messages.clear();
    // The header wins by coming first, not by being stricter: master-only would tighten all, yet
    // all stays.
    headed.applySiteControl("master-only");
    EXPECT_EQ(other.http.value, MetaPolicy::All) << "a header's value stays";
    EXPECT_EQ(host.ids(), std::vector<ConsoleId>{ConsoleId::MetaPolicyFilePrevious});
}

TEST_F(PolicyFileTest, TheMetaPolicyDecidesWhichParsedFilesCount) {
    struct Case {
        MetaPolicy known;
        const char* finalUrl;
        const char* contentType;
        bool counts;
        MetaPolicy after;
    };
    // An unknown policy is settled by the first file judged: ByContentType if an ordinary file has
    // a policy content type, otherwise MasterOnly. So the plain-text /a/p.xml is rejected by the
    // very value it causes to be set. Content types are compared without case or parameters, and
    // FTP file names without case.
    for (auto c : {
             Case{MetaPolicy::Unknown, "http://d.test/crossdomain.xml", "text/plain", true,
                  MetaPolicy::MasterOnly},
             {MetaPolicy::Unknown, "http://d.test/a/p.xml", "text/plain", false, MetaPolicy::MasterOnly},
             {MetaPolicy::Unknown, "http://d.test/a/p.xml", "text/x-cross-domain-policy; charset=utf-8", true,
              MetaPolicy::ByContentType},
             {MetaPolicy::All, "http://d.test/a/p.xml", "application/octet-stream", true, MetaPolicy::All},
             {MetaPolicy::ByContentType, "http://d.test/a/p.xml", "application/octet-stream", false,
              MetaPolicy::ByContentType},
             {MetaPolicy::ByContentType, "http://d.test/a/p.xml", "TEXT/cross-domain-policy", true,
              MetaPolicy::ByContentType},
             {MetaPolicy::ByFtpFilename, "ftp://d.test/a/CrossDomain.xml", "", true,
              MetaPolicy::ByFtpFilename},
             {MetaPolicy::ByFtpFilename, "ftp://d.test/a/p.xml", "", false, MetaPolicy::ByFtpFilename},
             {MetaPolicy::MasterOnly, "http://d.test/a/p.xml", "text/x-cross-domain-policy", false,
              MetaPolicy::MasterOnly},
             {MetaPolicy::None, "http://d.test/crossdomain.xml", "text/x-cross-domain-policy", false,
              MetaPolicy::None},
         }) {
        // Judging a file can write the meta-policy, so sharing one object would let an earlier
        // case decide a later one.
        net::SecurityDomainPolicies policies;
        policies.http.value = c.known;
        policies.http.source =
            c.known == MetaPolicy::Unknown ? MetaPolicySource::None : MetaPolicySource::Header;
        PolicyFile file(host, policies, c.finalUrl, false, false);
        file.setContentType(c.contentType);
        ASSERT_TRUE(file.parse("<cross-domain-policy/>"));
        // Drops anything said during parsing, so that the last message checked below belongs to
        // the verdict.
        host.messages.clear();
        // Must run before the policy value is read, because this call is what turns Unknown into a
        // definite value.
        EXPECT_EQ(file.acceptedByMetaPolicy(), c.counts) << c.finalUrl << " " << c.contentType;
        EXPECT_EQ(policies.http.value, c.after) << c.finalUrl;
        EXPECT_TRUE(host.lastIs(c.counts ? ConsoleId::GoodPolicyFile : ConsoleId::MetaPolicyReject))
            << c.finalUrl;
    }

    // A master whose own site-control says none shuts itself out, even with a rule open to
    // everyone. It reports MasterSelfInvalidated instead of the usual MetaPolicyReject.
    auto master = socketFile(843);
    ASSERT_TRUE(
        master->parse(policy("<site-control permitted-cross-domain-policies=\"none\"/>"
                             "<allow-access-from domain=\"*\" to-ports=\"*\"/>")));
    host.messages.clear();
    EXPECT_FALSE(master->acceptedByMetaPolicy());
    EXPECT_EQ(host.ids(), std::vector<ConsoleId>{ConsoleId::MasterSelfInvalidated});

    // Sockets fall back differently from HTTP: with nothing known, an ordinary file on port 5000
    // is accepted and the policy becomes All, marked as Default.
    net::SecurityDomainPolicies fresh;
    PolicyFile plain(host, fresh, "xmlsocket://s.test:5000", "s.test", std::nullopt, 5000, false);
    ASSERT_TRUE(plain.parse("<cross-domain-policy/>"));
    EXPECT_TRUE(plain.acceptedByMetaPolicy());
    EXPECT_EQ(fresh.socket.value, MetaPolicy::All);
    EXPECT_EQ(fresh.socket.source, MetaPolicySource::Default);
}

// The question is whether the bytes so far can still grow into a policy, so empty input and an
// unfinished comment pass. The answer turns false once the start rules it out, as when the root
// name runs on into "policyx".
TEST_F(PolicyFileTest, ASocketStreamIsCheckedForAPolicyAsItArrives) {
    struct Case {
        const char* start;
        bool canBePolicy;
    };
    for (auto [start, canBePolicy] : {
             Case{"", true},
             {"<", true},
             {"<cross-dom", true},
             {"\xEF\xBB\xBF <?xml version=\"1.0\"?>\n<cross-domain-policy>", true},
             {"<!-- unfinished", true},
             {"<cross-domain-policy/>", true},
             {"<cross-domain-policyx>", false},
             {"HTTP/1.1 200 OK", false},
             {"<html>", false},
         })
        EXPECT_EQ(PolicyFile::looksLikePolicy(start), canBePolicy) << start;
}

TEST_F(PolicyFileTest, RefusalsOfARequestedFileAreErrors) {
    PolicyFile requested(host, domain, "http://data.test/p.xml", true, false);
    ASSERT_TRUE(requested.parse(policy("<allow-access-from/>")));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].kind, net::ConsoleKind::Error);
    // The missing domain is passed as an empty string, which keeps the file's URL in third place.
    EXPECT_EQ(host.messages[0].arguments,
              (std::vector<std::string>{"allow-access-from", "", "http://data.test/p.xml"}));
    auto plain = httpFile();
    // In a file loaded over http, secure="true" draws a warning but the rule stays, and the http
    // requester below is still granted.
    ASSERT_TRUE(plain->parse(policy("<allow-access-from domain=\"*\" secure=\"true\"/>")));
    EXPECT_EQ(host.messages.back().id, ConsoleId::PolicyBadSecureAttribute);
    EXPECT_EQ(host.messages.back().kind, net::ConsoleKind::Warning);
    EXPECT_TRUE(plain->grants(Grant::Access, "a.test", false, {}, std::nullopt))
        << "secure is ignored in an http file";

    for (auto [address, warned] :
         {std::pair{"10.1.2.3", true}, {"127.0.0.1", false}, {"169.254.0.7", false}}) {
        host.messages.clear();
        auto socket = socketFile(843, address);
        ASSERT_TRUE(
            socket->parse(policy("<allow-access-from domain=\"*\" to-ports=\"*\" secure=\"false\"/>")));
        EXPECT_EQ(host.count(ConsoleId::PolicySocketSecureAttribute), warned ? 1 : 0) << address;
    }
}

}  // namespace
