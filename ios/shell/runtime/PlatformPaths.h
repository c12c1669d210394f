#pragma once
// The places the runtime host and the application object ask the platform for: the main
// bundle, the user's Application Support directory and the file manager's current
// directory, each as UTF-8 text and as a VM string of a core; and the platform's fixed
// answers.

#include <string>

namespace Quenvar {
class AvmCore;
class String;
}  // namespace Quenvar

namespace iosshell {
class CTFileManager;
}

namespace ios {

std::string bundlePath();
// The first Application Support directory of the user domain, tilde expanded; empty
// when the search finds none.
std::string applicationSupportDirectory();
std::string currentDirectory(iosshell::CTFileManager& fileManager);

Quenvar::String* getBundlePath(Quenvar::AvmCore* core);
Quenvar::String* getApplicationSupportDirectory(Quenvar::AvmCore* core);
Quenvar::String* getCurrentDirectory(Quenvar::AvmCore* core, iosshell::CTFileManager& fileManager);

// Secure socket streams exist on this platform.
constexpr bool platformSupportsTls() {
    return true;
}

}  // namespace ios
