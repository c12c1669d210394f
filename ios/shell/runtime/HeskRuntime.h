#pragma once
// The application runtime host: the one object that binds the application to the
// engine. Every other part of the shell reaches the player, its VM core, the root movie
// and the root toplevel through it.
//
// One instance exists at a time (`getInstance`). It is torn down once (`tearDownOnce`),
// from the process's exit handler or from the application's termination, whichever
// comes first; a later `getInstance` builds a new one. `start` makes the platform
// application object and through it the platform player (whose collector is the
// runtime's), then the player's VM core, the security contexts of the runtime itself
// (the runtime sandbox) and of the root content, the root toplevel, its domains and code
// context, and the host services the core asks runtime questions (`isStarted` from then
// until the teardown). Errors are C++ exceptions: a script error inside the start is
// written to the core's console and the start goes on.
//
// The runtime lives outside the collected heap: its collected fields (the toplevels,
// domains, code context, root movie and runtime class) are named to the player's
// collector by a root of its own from the start until the teardown.
//
// API versions: the descriptor's namespace gives one (`apiVersionForNamespace`), the
// root movie's SWF version another (`apiVersionForSwfVersion`); the player runs at the
// lower. A root movie newer than the application's SWF version is refused unless
// `allowNewerSwf`, which treats it as that version.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ios/shell/runtime/HeskRuntimeServices.h"
#include "player/script/ApplicationRuntime.h"

namespace Quenvar {
class ClassClosure;
class Domain;
class DomainEnv;
class ScriptObject;
}  // namespace Quenvar

namespace coreplayer {
class PlayerAvmCore;
class PlayerCodeContext;
class PlayerToplevel;
class ScriptPlayer;
class WindowInitOptions;
struct SecurityContext;
}  // namespace coreplayer

namespace Zunder {
class GC;
}

namespace ios {

class CTAppDescriptor;
class CTPlayer;
class SWFPlayer;

// What the runtime tells the application delegate about leaving; messages to a null
// delegate are dropped.
class HeskExitDelegate {
public:
    virtual ~HeskExitDelegate() = default;
    virtual void setExitCode(int32_t code) = 0;
    virtual void setInSystemInitiatedExitSequence(bool value) = 0;
};

class HeskRuntimeBase {
public:
    virtual ~HeskRuntimeBase() = default;
};

class HeskRuntime : public HeskRuntimeBase,
                    public coreplayer::ApplicationRuntime,
                    public HeskRuntimeServices::Host {
public:
    static constexpr int32_t kInitialSwfVersion = 39;
    static constexpr int32_t kRuntimeContextSwfVersion = 28;
    static constexpr const char* kRuntimeVersion = "28.0.0.125";
    static constexpr uint32_t kRuntimePatchLevel = 125;
    // A root movie newer than the application's SWF version.
    static constexpr int32_t kSwfVersionTooNewError = 3311;

    struct NamespaceRow {
        const char* versionText;
        int32_t apiVersion;
    };
    // Descriptor namespaces (CTAppDescriptor::kDescriptorNamespacePrefix and these
    // version texts) in lookup order.
    static const std::array<NamespaceRow, 37> kNamespaceApiVersions;
    // 1 for a namespace not in the table (compared exactly).
    static int32_t apiVersionForNamespace(std::string_view namespaceUri);
    static int32_t apiVersionForSwfVersion(int32_t swfVersion);

    static HeskRuntime* getInstance();
    // The instance, or null while there is none.
    static HeskRuntime* existingInstance();
    // Runs the teardown when an instance exists and has not been torn down.
    static void tearDownOnce();
    static bool isStarted();
    // The content directory the first start remembered, or null.
    static const std::string* contentDirectory();
    // The window the last `openInitialWindow` made.
    static Quenvar::ScriptObject* initialWindow();

    ~HeskRuntime() override;

    // Makes the platform application object, its player and the player's script world.
    virtual void start(const char16_t* applicationDirectory, const char16_t* contentDirectory, bool debugMode,
                       bool debugBuiltin, const char16_t* debugHost);
    virtual void onStarted(bool /*debugMode*/, bool /*debugBuiltin*/) {}
    void exit(int32_t code) override { setExitCode(code); }
    virtual void exitProcess(int32_t code) { setExitCode(code); }
    virtual void setExitCode(int32_t code);
    virtual void clearSystemInitiatedExit();

    coreplayer::PlayerAvmCore* getCore() const { return core; }

    // The application object's identity; then the NativeApplication singleton is made in
    // `toplevel`.
    void setApplicationIdentity(coreplayer::PlayerToplevel* toplevel, const std::string& applicationId,
                                const std::string& publisherId);
    // The version byte of an `app:` root movie's header; nullopt when the URL is another,
    // the file cannot be read, is shorter than 4 bytes, has no SWF signature or a 0.
    std::optional<int32_t> probeRootSwfVersion(const std::string& url);
    // False for a root movie newer than `swfVersion` without `allowNewerSwf`.
    bool setApiVersions(const std::string& url, int32_t namespaceApiVersion);
    // The root content's context, which the root movie and the stage take: the stage is the
    // application's, so the content and its stage reach each other.
    void createContentSecurityContext(const std::string& url, coreplayer::PlayerToplevel* inToplevel);
    // The initial NativeWindow (the main display list's and the Stage's), its title set,
    // and the root movie loading. A root movie too new is script error
    // `kSwfVersionTooNewError` of the root toplevel. Without `options` the window's are the
    // defaults.
    Quenvar::ScriptObject* openInitialWindow(const std::string& rootUrl,
                                             const std::optional<std::string>& title,
                                             const coreplayer::WindowInitOptions* options,
                                             CTAppDescriptor& descriptor, const std::string& namespaceUri);
    Quenvar::ScriptObject* newFile(const std::string& path);
    Quenvar::ScriptObject* newInvokeEvent(const std::string& type, bool bubbles, bool cancelable,
                                          Quenvar::ScriptObject* currentDirectory,
                                          Quenvar::ScriptObject* arguments, const std::string& reason);

    // Where the application start points the application directory of `app:` URLs: the
    // installed roots' (storage/file/ApplicationFileRoots.h), which `start` sets to the
    // directory it was given and the runtime storage directory.
    void setApplicationDirectoryPath(const std::string& path);
    void setExitDelegate(HeskExitDelegate* delegate) { m_exitDelegate = delegate; }

    // ---- coreplayer::ApplicationRuntime
    std::string applicationID() override { return m_applicationId.value_or(std::string()); }
    std::string publisherID() override { return m_publisherId.value_or(std::string()); }
    std::string applicationDescriptor() override { return m_applicationDescriptor; }
    std::string runtimeVersion() override { return kRuntimeVersion; }
    uint32_t runtimePatchLevel() override { return kRuntimePatchLevel; }
    std::string applicationPath() override;

    // ---- HeskRuntimeServices::Host
    std::optional<std::string> applicationId() override { return m_applicationId; }
    std::optional<std::string> publisherId() override { return m_publisherId; }
    std::optional<std::string> applicationVersion() override { return m_applicationVersion; }
    const coreplayer::SecurityContext* applicationObjectContext() override { return contentSecurityContext; }
    Quenvar::ClassClosure* runtimeClass() override { return m_runtimeClass; }
    void setRuntimeClass(Quenvar::ClassClosure* runtimeClass) { m_runtimeClass = runtimeClass; }
    void setApplicationVersion(std::string version) { m_applicationVersion = std::move(version); }
    // The descriptor document's text, which scripts read as the application's descriptor.
    void setApplicationDescriptor(std::string text) { m_applicationDescriptor = std::move(text); }

    Zunder::GC* gc = nullptr;
    coreplayer::PlayerToplevel* rootToplevel = nullptr;
    coreplayer::PlayerToplevel* toplevel = nullptr;
    // The UTF-8 text of the directory `start` was given.
    std::string applicationDirectoryText;
    bool applicationFlag = false;
    Quenvar::Domain* rootDomain = nullptr;
    Quenvar::DomainEnv* rootDomainEnv = nullptr;
    coreplayer::PlayerCodeContext* codeContext = nullptr;
    coreplayer::SecurityContext* runtimeSecurityContext = nullptr;
    coreplayer::SecurityContext* contentSecurityContext = nullptr;
    CTPlayer* player = nullptr;
    coreplayer::PlayerAvmCore* core = nullptr;
    coreplayer::ScriptPlayer* rootMovie = nullptr;
    int32_t swfVersion = kInitialSwfVersion;
    bool allowNewerSwf = false;
    bool debugMode = false;
    SWFPlayer* platform = nullptr;
    std::unique_ptr<HeskRuntimeServices> services;

private:
    // The collector's view of the collected fields above.
    class FieldRoots;

    HeskRuntime();
    void startContent(CTPlayer* madePlayer, const char16_t* applicationDirectory,
                      const char16_t* contentDirectory, bool debugMode, bool debugBuiltin);
    void reportStartError();
    void loadRootMovie(const std::string& rootUrl);

    Quenvar::ClassClosure* m_runtimeClass = nullptr;
    std::optional<std::string> m_applicationId, m_publisherId, m_applicationVersion;
    std::string m_applicationDescriptor;
    // Whether this runtime installed the application roots, which its teardown clears.
    bool m_installedRoots = false;
    HeskExitDelegate* m_exitDelegate = nullptr;
    // From the start's entry until the teardown, always gone before the player's collector.
    std::unique_ptr<FieldRoots> m_fieldRoots;
};

// A new NUL-terminated UTF-16 copy of UTF-8 text, sized for the longest UTF-16 form plus
// the NUL; null for null text or text that is not well-formed UTF-8.
std::unique_ptr<char16_t[]> copyCFStringToUtf16(const std::string* text);

}  // namespace ios
