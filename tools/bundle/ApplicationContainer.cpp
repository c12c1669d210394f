#include "tools/bundle/ApplicationContainer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bundlewriter {
namespace {

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A relative path that stays inside the folder it is written to.
std::filesystem::path inside(const std::filesystem::path& folder, const std::string& relative) {
    std::filesystem::path path(relative);
    if (path.is_absolute())
        throw std::invalid_argument("a file path in a container is relative: " + relative);
    for (const auto& part : path)
        if (part == "..")
            throw std::invalid_argument("a file path in a container stays inside it: " + relative);
    return folder / path;
}

}  // namespace

std::string descriptorDocument(const std::string& namespaceUri, const std::string& id,
                               const std::string& version, const std::string& filename,
                               const std::string& content) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application xmlns=\"" + escaped(namespaceUri) +
           "\">\n  <id>" + escaped(id) + "</id>\n  <versionNumber>" + escaped(version) +
           "</versionNumber>\n  <filename>" + escaped(filename) +
           "</filename>\n  <initialWindow>\n    <content>" + escaped(content) +
           "</content>\n  </initialWindow>\n</application>\n";
}

std::string infoPlistText(const ContainerDescription& description) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n<dict>\n";
    bool executableGiven = false;
    for (const auto& [key, value] : description.info) {
        executableGiven |= key == "CFBundleExecutable";
        text += "  <key>" + escaped(key) + "</key>\n  ";
        if (const auto* string = std::get_if<std::string>(&value)) {
            text += "<string>" + escaped(*string) + "</string>\n";
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            text += *flag ? "<true/>\n" : "<false/>\n";
        } else if (const auto* integer = std::get_if<int64_t>(&value)) {
            text += "<integer>" + std::to_string(*integer) + "</integer>\n";
        } else {
            text += "<array>\n";
            for (const std::string& item : std::get<std::vector<std::string>>(value))
                text += "    <string>" + escaped(item) + "</string>\n";
            text += "  </array>\n";
        }
    }
    if (!executableGiven)
        text += "  <key>CFBundleExecutable</key>\n  <string>" + escaped(description.name) + "</string>\n";
    return text + "</dict>\n</plist>\n";
}

ApplicationContainer ApplicationContainer::create(const ContainerDescription& description,
                                                  const std::string& parent) {
    if (description.name.empty() || description.name.find('/') != std::string::npos)
        throw std::invalid_argument("an application's name is one path component");
    std::string folder = parent;
    if (folder.empty()) folder = std::filesystem::temp_directory_path().string();
    std::string pattern = folder + "/" + description.name + "-container-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder in " + folder);
    std::filesystem::path root(pattern);
    ApplicationContainer container(root.string(), (root / (description.name + ".app")).string());
    std::filesystem::path bundle(container.m_bundle);
    for (const char* sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"})
        std::filesystem::create_directories(root / sub);
    std::filesystem::create_directories(bundle);
    writeFile(bundle / "Info.plist", infoPlistText(description));
    if (description.descriptor)
        writeFile(bundle / "META-INF" / "Hesk" / "application.xml", *description.descriptor);
    if (description.mmCfgLines) {
        std::string lines;
        for (const std::string& line : *description.mmCfgLines) lines += line + "\n";
        writeFile(bundle / "mm.cfg", lines);
    }
    for (const auto& [path, bytes] : description.bundleFiles)
        writeFile(inside(bundle, path), std::string(bytes.begin(), bytes.end()));
    for (const auto& [path, bytes] : description.containerFiles)
        writeFile(inside(root, path), std::string(bytes.begin(), bytes.end()));
    return container;
}

ApplicationContainer::ApplicationContainer(ApplicationContainer&& other) noexcept
    : m_root(std::move(other.m_root)), m_bundle(std::move(other.m_bundle)), m_keep(other.m_keep) {
    other.m_keep = true;
}

ApplicationContainer::~ApplicationContainer() {
    if (m_keep || m_root.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

}  // namespace bundlewriter
