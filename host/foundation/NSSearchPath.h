#pragma once
// The application's special directories, all inside its container: the home directory
// is the container's root (ROOT), as the launch sets it for the run; Documents,
// Library, Library/Caches, Library/Application Support and Desktop lie below it, and
// the temporary directory is ROOT/tmp/. Until a run sets a home the process's HOME is
// the root.

#include <string>
#include <vector>

namespace host {

enum class NSSearchPathDirectory { Documents, Library, Caches, ApplicationSupport, Desktop };
enum class NSSearchPathDomainMask { User, Local, Network, System, All };

// The container root every later call answers with; empty goes back to HOME.
void setHomeDirectoryForRun(const std::string& root);

std::string NSHomeDirectory();
// With a trailing "/".
std::string NSTemporaryDirectory();
// The user domain has the one directory; the other domains have none in a container.
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domains,
                                                             bool expandTilde);

}  // namespace host
