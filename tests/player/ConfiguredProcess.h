#pragma once
// The globals of one test: `Globals` over a heap configuration of the test's own, and
// `ConfiguredProcess`, whose globals read their files from a container of its own and
// count the file managers they make.

#include <cstdio>
#include <memory>
#include <string>

#include "base/memory/GCHeapConfig.h"
#include "player/globals/CoreGlobals.h"
#include "player/globals/PosixFileManager.h"
#include "tests/player/ContainerFiles.h"

namespace coreplayer {

struct Globals {
    Globals() {
        globals.heapConfiguration = &heap;
        globals.init();
    }
    ~Globals() { globals.shutdown(); }
    Zunder::GCHeapConfig heap;
    CoreGlobals globals;
};

struct ConfiguredProcess {
    explicit ConfiguredProcess(ContainerDescription description)
        : container(ApplicationContainer::create(description)) {
        g.globals.fileManagerFactory = [this] {
            ++fileManagersMade;
            return std::make_unique<PosixFileManager>(container.root(), container.bundle());
        };
    }
    void writeBundleFile(const std::string& name, const std::string& text) {
        FILE* file = std::fopen((container.bundle() + "/" + name).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    ApplicationContainer container;
    Globals g;
    int fileManagersMade = 0;
};

}  // namespace coreplayer
