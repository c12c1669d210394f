/*
 * Answers the VM core's questions about permissions, storage places, application URLs and
 * publisher data. Identity comes from `Host` at the moment of the call, URLs go through
 * `realPathOf`, and the publisher and hash questions become script calls through
 * `callRuntimeQuery`. Besides the host reference the object's only state is the trust flag, which
 * `checkPermission` alone consults for a decision. Failures come back as nullopt, false or empty
 * text, and a script exception from a query ends here.
 */
#include "ios/shell/runtime/HeskRuntimeServices.h"

#include <algorithm>

#include "avm1/actions/ActionList.h"
#include "host/foundation/NSPathUtilities.h"
#include "ios/shell/runtime/ApplicationIdentity.h"
#include "ios/shell/runtime/PlatformPaths.h"
#include "net/security/SecurityContextTable.h"
#include "net/url/UrlResolution.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace ios {

using coreplayer::SecurityContext;
using coreplayer::SecurityContextTable;

// The first matching rule decides. An application-sandbox caller is answered by the list alone, so
// the trust flag cannot widen its rights. On the last path the permission's name plays no part. A
// null caller has no sandbox name and goes straight there.
bool HeskRuntimeServices::checkPermission(const std::string& name, const SecurityContext* caller) {
    const char* sandbox = caller ? SecurityContextTable::sandboxName(caller->sandboxType) : nullptr;
    // The null test must come first, since a string_view cannot be built from a null pointer. The
    // view makes this a comparison of text, not of addresses.
    if (sandbox && std::string_view(sandbox) == "runtime") return true;
    if (sandbox && std::string_view(sandbox) == "application")
        return std::find(kApplicationPermissions.begin(), kApplicationPermissions.end(), name) !=
               kApplicationPermissions.end();
    return m_trustNativeApplicationDomain && mayUseThroughTrustedDomain(caller);
}

// With an application context, a null caller is refused and the domains must be equal. Without
// one, only a null caller passes, and a caller that has a context is refused.
bool HeskRuntimeServices::mayUseThroughTrustedDomain(const SecurityContext* caller) {
    const SecurityContext* application = m_host.applicationObjectContext();
    if (application) return caller && caller->domain == application->domain;
    return !caller;
}

storage::ApplicationUrlPath HeskRuntimeServices::realPathOf(const std::string& url) {
    // The roots are fetched anew for each URL, so a change of the installed roots takes effect at
    // the next call.
    return storage::ApplicationUrl::realPathOf(url, storage::ApplicationFileRoots::installed());
}

std::optional<std::string> HeskRuntimeServices::getApplicationDirectoryPath() {
    const storage::ApplicationUrlPath path = realPathOf("app:/");
    if (path.isRefused()) return std::nullopt;
    return path.nativePath;
}

std::optional<std::string> HeskRuntimeServices::getStorageHash() {
    std::optional<std::string> applicationId = m_host.applicationId(), publisherId = m_host.publisherId();
    // Both identifiers must be present, or no hash is made. An identifier that is present but
    // empty still counts and is hashed.
    if (!applicationId || !publisherId) return std::nullopt;
    return storageHashText(applicationId->c_str(), publisherId->c_str());
}

// Links are followed until the path stops changing, so a link to a link ends where the
// last one points; the pass limit only guards against a cycle.
std::string HeskRuntimeServices::getRuntimeStorageDirectory() {
    std::string path = host::stringByAppendingPathComponent(
        host::stringByAppendingPathComponent(applicationSupportDirectory(), kRuntimeStorageVendor),
        kRuntimeStorageProduct);
    for (int pass = 0; pass < kMaxCanonicalPasses; ++pass) {
        std::string resolved = host::stringByResolvingSymlinksInPath(path);
        // An empty answer keeps the last path that was found instead of replacing it with nothing.
        if (resolved.empty() || resolved == path) break;
        path = resolved;
    }
    return path;
}

std::optional<std::string> HeskRuntimeServices::appUrlToFileUrl(const std::string& url) {
    if (!storage::ApplicationUrl::isApplicationUrl(url)) return std::nullopt;
    const storage::ApplicationUrlPath path = realPathOf(url);
    if (path.isRefused()) return std::nullopt;
    return storage::ApplicationUrl::fileUrlOf(path.nativePath);
}

// The reference is appended to the base (after its scheme for a reference that starts
// with "/", after its last "/" otherwise); the file URL that names is answered with the
// reference's query, and only when it resolves inside its root.
std::optional<std::string> HeskRuntimeServices::resolveAppRelativeUrl(
    const std::string& url, const std::optional<std::string>& base) {
    // A colon anywhere refuses the reference, even inside its query: "a.html?t=1:2" gives nullopt.
    if (!base || !storage::ApplicationUrl::isApplicationUrl(*base) || url.find(':') != std::string::npos)
        return std::nullopt;
    // With base "app:/dir/main.swf", "/img/a.png" keeps "app:" and joins to "app:/img/a.png",
    // while "a.png" keeps "app:/dir/" and joins to "app:/dir/a.png".
    std::string prefix = !url.empty() && url.front() == '/' ? base->substr(0, base->find(':') + 1)
                                                            : base->substr(0, base->rfind('/') + 1);
    // The query runs from the first "?" to the end, so a fragment after it is kept:
    // "a.html?x=1#top" gives "?x=1#top". In "a.html#top" there is no query, and the fragment is
    // lost by the cut below.
    size_t queryStart = url.find('?');
    std::string query = queryStart == std::string::npos ? std::string() : url.substr(queryStart);
    std::string joined = prefix + url;
    if (realPathOf(joined).isRefused()) return std::nullopt;
    // Without "?" or "#" the search gives npos, which `min` turns into the full length.
    net::UrlResolution resolved(joined.substr(0, std::min(joined.find_first_of("?#"), joined.size())));
    return resolved.url() + query;
}

std::optional<Quenvar::Atom> HeskRuntimeServices::callRuntimeQuery(const char* name,
                                                                   std::optional<int32_t> argument) {
    Quenvar::ClassClosure* runtimeClass = m_host.runtimeClass();
    if (!runtimeClass) return std::nullopt;
    Quenvar::AvmCore* core = runtimeClass->core();
    // The frame is made outside the try block because the handler needs it for `beginCatch`. The
    // property lookup is inside, so an exception from it is handled like one from the call.
    Quenvar::ExceptionFrame frame(core);
    try {
        Quenvar::Atom method =
            runtimeClass->getAtomProperty(Quenvar::stringToAtom(core->internConstantStringLatin1(name)));
        if (!Quenvar::isObjectAtom(method) || !Quenvar::isFunctionObject(Quenvar::atomObject(method)))
            return std::nullopt;
        // Slot 0 is the receiver, the class itself, and is not counted in the argument count.
        // Without an argument the count is 0 and the zero in slot 1 is only filler.
        Quenvar::Atom argv[2] = {Quenvar::objectToAtom(runtimeClass),
                                 Quenvar::intToAtom(argument.value_or(0))};
        return Quenvar::callScriptObject(Quenvar::atomObject(method), argument ? 1 : 0, argv);
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return std::nullopt;
    }
}

// A missing class, a missing method, a thrown exception and a result that is not a string all
// become the empty string, so callers cannot tell them apart.
std::string HeskRuntimeServices::stringQuery(const char* name, std::optional<int32_t> argument) {
    std::optional<Quenvar::Atom> result = callRuntimeQuery(name, argument);
    if (!result || !Quenvar::isStringAtom(*result)) return std::string();
    Quenvar::Utf8StringHolder text(Quenvar::atomString(*result));
    // The copy is made by length while the holder is still alive, so the result does not depend on
    // it and keeps embedded NUL characters.
    return std::string(text.data, static_cast<size_t>(text.length));
}

bool HeskRuntimeServices::isPublisherIDDeprecated() {
    // Only the exact true atom counts: nullopt compares unequal, and so does another value that
    // script would treat as true, such as 1.
    return callRuntimeQuery("isPublisherIDDeprecated", std::nullopt) == Quenvar::kTrueAtom;
}

std::string HeskRuntimeServices::getVerifiedPublisherIdentifier(int32_t kind) {
    return stringQuery("getVerifiedPublisherIdentifier", kind);
}

std::string HeskRuntimeServices::getVerifiedAndDeprecatedPublisherIdentifier(int32_t kind) {
    return stringQuery("getVerifiedAndDeprecatedPublisherIdentifier", kind);
}

std::string HeskRuntimeServices::getApplicationHash() {
    return stringQuery("getApplicationHash", std::nullopt);
}

}  // namespace ios
