// bundlewrite: lays out an application container from a description and
// prints the folder it made, which it keeps.
//
//   bundlewrite DESCRIPTION.json [--into FOLDER]

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/bundle/ApplicationContainer.h"
#include "tools/bundle/ContainerDescriptionReader.h"

int main(int argc, char** argv) {
    std::string descriptionPath, parent;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // A trailing --into with no folder after it fails this test, starts with '-', and so ends
        // up in the last branch.
        if (argument == "--into" && i + 1 < argc) {
            parent = argv[++i];
        } else if (descriptionPath.empty() && argument[0] != '-') {
            descriptionPath = argument;
        } else {
            // An unknown option or a second description empties the path, and the empty path is
            // what leads to the usage message and exit status 2.
            descriptionPath.clear();
            break;
        }
    }
    if (descriptionPath.empty()) {
        std::cerr << "usage: bundlewrite DESCRIPTION.json [--into FOLDER]\n";
        return 2;
    }
    try {
        std::ifstream in(descriptionPath);
        if (!in) throw std::runtime_error("cannot read " + descriptionPath);
        std::stringstream text;
        text << in.rdbuf();
        // The description's own folder, made absolute, is the base for the files it copies, so the
        // working directory does not change what they mean.
        std::string base = std::filesystem::absolute(descriptionPath).parent_path().string();
        auto container = bundlewriter::ApplicationContainer::create(
            bundlewriter::readContainerDescription(text.str(), base), parent);
        container.keep();
        std::cout << container.root() << '\n';
    } catch (const std::exception& error) {
        // Failures while reading or laying out end here with status 1, apart from the 2 of wrong
        // usage.
        std::cerr << "bundlewrite: " << descriptionPath << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}
