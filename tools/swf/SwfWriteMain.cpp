// swfwrite: writes a movie from a scene description, and an SVG picture of
// every frame of its main timeline.
//
//   swfwrite SCENE.json -o OUT.swf [--compression none|zlib|lzma]
//            [--fault NAME]... [--chunks N,N,...] [--svg DIRECTORY]
//
// --chunks also writes OUT.swf.0, OUT.swf.1, ... cut at the given sizes;
// --svg writes DIRECTORY/frame-1.svg, frame-2.svg, ...

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/swf/MovieWriter.h"
#include "tools/swf/SceneReader.h"
#include "tools/swf/SceneSvg.h"

using namespace swfwriter;

namespace {

// Returns 2 for main to pass on, so a malformed command line can be told from a failed run, which
// exits with 1.
int usage() {
    std::cerr << "usage: swfwrite SCENE.json -o OUT.swf [--compression none|zlib|lzma] [--fault NAME]... "
                 "[--chunks N,N,...] [--svg DIRECTORY]\nfaults:";
    for (Fault fault : everyFault()) std::cerr << ' ' << faultName(fault);
    std::cerr << '\n';
    return 2;
}

// Binary mode keeps newline bytes untranslated. A failed open leaves the stream in a failed state,
// so the check after the write reports that too.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// "100,50" gives {100, 50} and an empty list gives no sizes. An empty item between commas makes
// std::stoul throw, which main reports.
std::vector<size_t> chunkSizes(const std::string& list) {
    std::vector<size_t> sizes;
    std::stringstream items(list);
    for (std::string item; std::getline(items, item, ',');) sizes.push_back(std::stoul(item));
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenePath, outPath, svgDirectory, compression;
    std::vector<size_t> chunks;
    bool cut = false;
    WriteOptions options;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string argument = argv[i];
            // Advances the loop's own index, so the value is not examined again as an argument of
            // its own.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(argument + " needs a value");
                return argv[++i];
            };
            if (argument == "-o") {
                outPath = value();
            } else if (argument == "--compression") {
                compression = value();
            } else if (argument == "--fault") {
                std::string name = value();
                auto fault = faultNamed(name);
                if (!fault) throw std::invalid_argument("unknown fault " + name);
                options.faults.push_back(*fault);
            } else if (argument == "--chunks") {
                chunks = chunkSizes(value());
                // Kept apart from the sizes, because an empty list is still a request to cut.
                cut = true;
            } else if (argument == "--svg") {
                svgDirectory = value();
            } else if (scenePath.empty() && argument[0] != '-') {
                scenePath = argument;
            } else {
                // A second scene path ends up here as well, since the branch above takes only the
                // first.
                return usage();
            }
        }
        if (scenePath.empty() || outPath.empty()) return usage();
        std::ifstream in(scenePath);
        if (!in) throw std::runtime_error("cannot read " + scenePath);
        std::stringstream text;
        text << in.rdbuf();
        MovieDescription movie = readScene(text.str());
        // An empty string means the option was not given, and the scene's own compression stands.
        // An unknown name throws before any output file is opened.
        if (compression == "none")
            movie.compression = Compression::None;
        else if (compression == "zlib")
            movie.compression = Compression::Zlib;
        else if (compression == "lzma")
            movie.compression = Compression::Lzma;
        else if (!compression.empty())
            throw std::invalid_argument("unknown compression " + compression);

        // The whole movie is built in memory first, so a scene that cannot be encoded leaves an
        // existing output file untouched.
        std::vector<uint8_t> file = writeMovie(movie, options);
        writeFile(outPath, file);
        if (cut) {
            auto pieces = cutIntoChunks(file, chunks);
            for (size_t i = 0; i < pieces.size(); ++i)
                writeFile(outPath + "." + std::to_string(i), pieces[i]);
        }
        if (!svgDirectory.empty()) {
            // The pictures are drawn from the description, not from the written bytes, so the
            // requested faults do not reach them. The directory has to exist already, as opening a
            // file stream does not create it.
            std::vector<std::string> pictures = frameSvgs(movie);
            for (size_t i = 0; i < pictures.size(); ++i)
                writeText(svgDirectory + "/frame-" + std::to_string(i + 1) + ".svg", pictures[i]);
        }
    } catch (const std::exception& error) {
        // The path is declared outside the try block so it can be named here; it is still empty
        // when an error comes before the scene argument.
        std::cerr << "swfwrite: " << (scenePath.empty() ? "" : scenePath + ": ") << error.what() << '\n';
        return 1;
    }
    return 0;
}
