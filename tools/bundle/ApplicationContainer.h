#pragma once

// A temporary folder laid out as an installed application's container:
//
//   ROOT/NAME.app/                  the bundle (the configuration directory)
//   ROOT/NAME.app/Info.plist        exactly the keys described, plus
//                                   CFBundleExecutable = NAME unless given
//   ROOT/NAME.app/META-INF/Hesk/application.xml   when a descriptor is given
//   ROOT/NAME.app/mm.cfg            when configuration lines are given
//   ROOT/Documents, ROOT/Library/Caches, ROOT/Library/Preferences, ROOT/tmp
//
// The folder is removed when the container object goes, unless it is kept.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace bundlewriter {

using PlistValue = std::variant<std::string, bool, int64_t, std::vector<std::string>>;

struct ContainerDescription {
    std::string name = "TestApp";
    std::vector<std::pair<std::string, PlistValue>> info;  // in file order
    std::optional<std::string> descriptor;                 // the text of application.xml
    std::optional<std::vector<std::string>> mmCfgLines;
    // Paths relative to the bundle, and to the container's root.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bundleFiles, containerFiles;
};

// An application descriptor document naming the application, its version and
// its initial content, in the given descriptor namespace.
std::string descriptorDocument(const std::string& namespaceUri, const std::string& id,
                               const std::string& version, const std::string& filename,
                               const std::string& content);

// The Info.plist text: strings, booleans, integers and arrays of strings.
std::string infoPlistText(const ContainerDescription& description);

class ApplicationContainer {
public:
    // Made under the given folder, or the system's temporary folder.
    static ApplicationContainer create(const ContainerDescription& description,
                                       const std::string& parent = "");

    ApplicationContainer(ApplicationContainer&& other) noexcept;
    ApplicationContainer& operator=(ApplicationContainer&&) = delete;
    ~ApplicationContainer();

    const std::string& root() const { return m_root; }
    const std::string& bundle() const { return m_bundle; }
    std::string documents() const { return m_root + "/Documents"; }
    std::string library() const { return m_root + "/Library"; }
    std::string tmp() const { return m_root + "/tmp"; }
    void keep() { m_keep = true; }

private:
    ApplicationContainer(std::string root, std::string bundle)
        : m_root(std::move(root)), m_bundle(std::move(bundle)) {}

    std::string m_root, m_bundle;
    bool m_keep = false;
};

}  // namespace bundlewriter
