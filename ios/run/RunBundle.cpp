/*
 * Finds and checks the bundle a run plays, or builds one around a single movie file. The free
 * functions pick a place from a list, resolve a path against the executable, and explain in one
 * line why a bundle cannot be read. `MovieBundle` works in its constructor: it checks the movie,
 * makes a temporary folder, copies the movie in and writes the two documents from one shared name,
 * id and namespace. The free functions answer with strings or flags, while the constructor throws
 * std::runtime_error. The destructor removes the folder, so `path()` is of use only while the
 * object lives.
 */
#include "ios/run/RunBundle.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "ios/run/RunFile.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/runtime/HeskRuntime.h"

namespace ios {

namespace {

namespace fs = std::filesystem;

constexpr char kMovieExtension[] = ".swf";
constexpr char kMovieApplicationIdPrefix[] = "glimmerhop.movie.";
constexpr char kMovieApplicationVersion[] = "1.0";
// The name of a movie whose file name keeps no character.
constexpr char kUnnamedMovie[] = "Movie";

// The Info.plist of a movie's bundle: string keys only, whose values need no escaping
// (the name keeps no character XML treats apart).
std::string movieInfoPlist(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : keys)
        text += "  <key>" + key + "</key>\n  <string>" + value + "</string>\n";
    return text + "</dict>\n</plist>\n";
}

// The values are pasted in unescaped. That holds for the name because nameForMovie filters it, and
// for the id and content because they are built from that name.
std::string movieDescriptor(const std::string& namespaceUri, const std::string& id, const std::string& name,
                            const std::string& content) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application xmlns=\"" + namespaceUri +
           "\">\n  <id>" + id + "</id>\n  <versionNumber>" + kMovieApplicationVersion +
           "</versionNumber>\n  <filename>" + name + "</filename>\n  <initialWindow>\n    <content>" +
           content + "</content>\n  </initialWindow>\n</application>\n";
}

// Turns the returned failure line into an exception, so a failed write reaches the constructor's
// cleanup like any other failure.
void writeMovieBundleFile(const fs::path& path, const std::string& text) {
    const std::string failure = writeRunTextFile(path.string(), text);
    if (!failure.empty()) throw std::runtime_error(failure);
}

std::string cannotReadBundle(const std::string& bundle, const std::string& reason) {
    return "cannot read the bundle " + bundle + ": " + reason;
}

}  // namespace

std::string firstBundleFound(const std::vector<std::string>& places) {
    for (const std::string& place : places) {
        // besideExecutable answers with an empty string when it fails, so its result can stand in
        // the list unchecked.
        if (place.empty()) continue;
        std::error_code error;
        const fs::file_status status = fs::status(place, error);
        // An error other than "no such file" counts as found: if the first place is denied to this
        // user and the second holds a bundle, the first is still returned, and
        // bundleUnreadableReason can name the trouble.
        if (fs::exists(status) || (error && error != std::errc::no_such_file_or_directory)) return place;
    }
    return std::string();
}

std::string besideExecutable(const std::string& executable, const std::string& relative) {
    std::error_code error;
    // Symbolic links are resolved first: started through a link in one folder, the program looks
    // beside the real executable in the other.
    const fs::path self = fs::canonical(fs::path(executable), error);
    return error ? std::string() : (self.parent_path() / relative).string();
}

// The run reads with its own user's rights: `access` asks the system the same question
// the run's opens will, so a folder or file left to another user alone is named here.
std::string bundleUnreadableReason(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing path also sets the error, so it is let through here to get its own message below.
    if (error && error != std::errc::no_such_file_or_directory)
        return cannotReadBundle(path, error.message());
    if (!fs::exists(status)) return "there is no bundle at " + path;
    if (!fs::is_directory(status)) return path + " is not a bundle's folder";
    // The walk below yields only what lies inside the folder, so the folder itself is tested
    // first. Listing it takes the read right, reaching its entries the execute right.
    if (::access(path.c_str(), R_OK | X_OK) != 0) return cannotReadBundle(path, std::strerror(errno));
    // Each entry is tested before the increment that would descend into it, so a closed subfolder
    // is reported by its own path. An error of the iterator itself ends the loop and is reported
    // after it.
    for (fs::recursive_directory_iterator entry(path, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code kindError;
        const int wanted = entry->is_directory(kindError) ? R_OK | X_OK : R_OK;
        if (::access(entry->path().c_str(), wanted) != 0)
            return cannotReadBundle(path, entry->path().string() + ": " + std::strerror(errno));
    }
    return error ? cannotReadBundle(path, error.message()) : std::string();
}

bool isMoviePath(const std::string& path) {
    const size_t extension = std::strlen(kMovieExtension);
    // The size test keeps the subtraction from wrapping on short paths. The match is
    // case-sensitive: "a.swf" passes, "a.SWF" does not, and a bare ".swf" does.
    return path.size() >= extension && path.compare(path.size() - extension, extension, kMovieExtension) == 0;
}

std::string MovieBundle::nameForMovie(const std::string& movie) {
    std::string name = fs::path(movie).filename().string();
    if (isMoviePath(name)) name.resize(name.size() - std::strlen(kMovieExtension));
    // The filter goes byte by byte, so a letter of two UTF-8 bytes becomes two dashes. "My
    // Game!.swf" gives "My-Game-", while ".swf" leaves nothing and falls back to the unnamed
    // movie's name.
    for (char& character : name) {
        const bool kept = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
                          (character >= '0' && character <= '9') || character == '.' || character == '-' ||
                          character == '_';
        if (!kept) character = '-';
    }
    return name.empty() ? kUnnamedMovie : name;
}

MovieBundle::MovieBundle(const std::string& movie) {
    std::error_code error;
    const fs::file_status status = fs::status(movie, error);
    if (error && error != std::errc::no_such_file_or_directory)
        throw std::runtime_error("cannot read the movie " + movie + ": " + error.message());
    if (!fs::exists(status)) throw std::runtime_error("there is no movie at " + movie);
    if (!fs::is_regular_file(status)) throw std::runtime_error(movie + " is not a movie's file");
    if (::access(movie.c_str(), R_OK) != 0)
        throw std::runtime_error("cannot read the movie " + movie + ": " + std::strerror(errno));

    // mkdtemp replaces the six X's in place with a unique ending, which is why the pattern is a
    // modifiable string and becomes the folder's path afterwards.
    std::string pattern = (fs::temp_directory_path(error) / "glimmerhop-movie-XXXXXX").string();
    if (error || !::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder for the movie's bundle: " +
                                 std::string(std::strerror(errno)));
    m_folder = pattern;
    const std::string name = nameForMovie(movie);
    // The copy takes the filtered name, not the original one: "My Game.swf" is stored as
    // "My-Game.swf" inside "My-Game.app".
    const std::string content = name + kMovieExtension;
    const fs::path bundle = fs::path(m_folder) / (name + ".app");
    m_path = bundle.string();
    // A constructor that throws never has its destructor run, so from here on each handler has to
    // remove the folder itself.
    try {
        // Makes the .app folder and the descriptor's folder in one call, so it must come before
        // the copy and both writes.
        fs::create_directories(bundle / CTAppController::kDescriptorDirectory);
        fs::copy_file(movie, bundle / content);
        const std::string id = kMovieApplicationIdPrefix + name;
        const std::string namespaceUri = std::string(CTAppDescriptor::kDescriptorNamespacePrefix) +
                                         HeskRuntime::kNamespaceApiVersions.back().versionText;
        writeMovieBundleFile(bundle / "Info.plist",
                             movieInfoPlist({{"CFBundleIdentifier", id},
                                             {"CFBundleExecutable", name},
                                             {"CFBundleShortVersionString", kMovieApplicationVersion},
                                             {"CTInitialWindowContent", content},
                                             {"CTInitialWindowTitle", name},
                                             {"CTNamespaceURI", namespaceUri},
                                             {"CTAspectRatio", "landscape"}}));
        writeMovieBundleFile(
            bundle / CTAppController::kDescriptorDirectory / CTAppController::kDescriptorFileName,
            movieDescriptor(namespaceUri, id, name, content));
    } catch (const fs::filesystem_error& failure) {
        // filesystem_error derives from runtime_error, so this handler has to stand first;
        // otherwise the general one would pass on the library's raw text. The error-code overload
        // keeps the cleanup from throwing over the failure being reported.
        fs::remove_all(m_folder, error);
        throw std::runtime_error("cannot lay out the bundle of the movie " + movie + ": " +
                                 failure.code().message());
    } catch (const std::runtime_error&) {
        fs::remove_all(m_folder, error);
        throw;
    }
}

MovieBundle::~MovieBundle() {
    std::error_code error;
    // A removal that fails is ignored, since a destructor must not throw.
    fs::remove_all(m_folder, error);
}

}  // namespace ios
