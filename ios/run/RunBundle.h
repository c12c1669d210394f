#pragma once
// The bundle a run plays: the entry point's own, found where the build puts it, a bundle
// named on the command line, or one the run lays out for a movie given alone.
//
// Before the launch the run reads the bundle through: a folder it cannot list or a file
// it cannot read ends the run with one line naming it, not with a start that finds
// nothing or an abort.
//
// A movie given alone plays in a bundle of its own, in a fresh temporary folder that
// goes with the `MovieBundle`: NAME.app holding a copy of the movie, its Info.plist and
// its descriptor document, the least that starts it. NAME is the movie's file name
// without ".swf" (letters, digits, '.', '-' and '_' kept, any other character a '-'),
// the application's id is "glimmerhop.movie.NAME", its version 1.0, its content the
// movie, its window landscape. The descriptor's namespace is the newest the runtime
// knows, so the movie's own SWF version sets the API it gets, while the highest SWF
// version stays the runtime's default: a newer movie is refused, as in any bundle.

#include <string>
#include <vector>

namespace ios {

// The first of `places` that holds something, a folder or an entry the run may not look
// into (its check then says why); empty when none does.
std::string firstBundleFound(const std::vector<std::string>& places);
// `relative` beside the running executable's folder; empty when its path is not found.
std::string besideExecutable(const std::string& executable, const std::string& relative);

// Empty when the bundle at `path` is a folder whose every entry the run can read, else the
// line that says what is wrong: "cannot read the bundle PATH: ENTRY: REASON".
std::string bundleUnreadableReason(const std::string& path);

// Whether a path names a movie: a file name ending in ".swf".
bool isMoviePath(const std::string& path);

class MovieBundle {
public:
    // Lays out the bundle of the movie at `movie`; throws std::runtime_error with the line
    // that says why not (the movie cannot be read, the folder not made).
    explicit MovieBundle(const std::string& movie);
    ~MovieBundle();
    MovieBundle(const MovieBundle&) = delete;
    MovieBundle& operator=(const MovieBundle&) = delete;

    // The NAME.app folder.
    const std::string& path() const { return m_path; }

    // NAME for a movie's path.
    static std::string nameForMovie(const std::string& movie);

private:
    std::string m_folder;  // the temporary folder holding the bundle
    std::string m_path;
};

}  // namespace ios
