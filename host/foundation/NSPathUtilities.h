#pragma once
// The path operations of Foundation's strings, on UTF-8 text: "/" separates components,
// a leading "~" stands for the home directory (NSSearchPath.h), and the precomposed form
// is Unicode's NFC.

#include <string>

namespace host {

std::string stringByExpandingTildeInPath(const std::string& path);
// Tilde expanded, repeated and trailing "/" dropped, "." and "dir/.." taken out.
std::string stringByStandardizingPath(const std::string& path);
// Standardised with every symbolic link that exists followed.
std::string stringByResolvingSymlinksInPath(const std::string& path);
// NFC; text that is not well-formed UTF-8 is returned as it is.
std::string precomposedStringWithCanonicalMapping(const std::string& text);
std::string lastPathComponent(const std::string& path);
// Everything before the last component ("/" for a component at the root, "" for none).
std::string stringByDeletingLastPathComponent(const std::string& path);
std::string stringByAppendingPathComponent(const std::string& path, const std::string& component);

}  // namespace host
