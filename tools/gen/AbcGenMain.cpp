// abcgen: generates bytecode blocks from their declaration files.
//
//   abcgen --block NAME --kind builtin|api|other --out DIR [OPTION]... FILE...
//   abcgen --blocks LIBRARY --units N --out DIR [OPTION]... FILE...
//   abcgen --registry LIBRARY --out DIR BLOCK...
//
// With --block, the FILEs form one block NAME, and abcgen writes DIR/NAMEAbc.cpp,
// DIR/NAMEConstants.h, DIR/NAMECode.h, DIR/NAMERecord.cpp, DIR/NAMESlotStorage.h and
// DIR/NAMECalls.h; for kind api, the constants are split into DIR/NAMEConstants.h (the
// exports), DIR/NAMEPackage.<package>.h per package and DIR/NAMEScripts.h, and the
// calls into DIR/NAMECallsPackage.<package>.h per package and DIR/NAMECallsScripts.h,
// which DIR/NAMECalls.h includes. With --blocks,
// each FILE is a block of kind other of its own, named after the one class it
// defines (its qualified name made a C++ name, as DeclarationLanguage.md states);
// abcgen writes the same four files per block into DIR, N translation units
// DIR/LIBRARYUnit<k>.cpp (k = 0..N-1) that compile the blocks' sources between
// them, and DIR/LIBRARYRecords.h and .cpp, whose one function registers every
// block's record for stubs; each block imports the others of the run. With --registry, abcgen writes only
// those two files, for blocks generated one by one.
//
// Options:
//   --import KIND:BLOCK:FILE, --import FILE: the declarations of another block
//     these build on, with the kind and name of its block (all of that block's
//     files, in its order); the imported blocks of kind other whose classes a
//     block uses are its record's dependencies. A file imported without its block
//     only names types. --import library:LIBRARY:FILE imports a block of another
//     --blocks run, named after its class.
//   --api N|none: a mark for the packages without a mark of their own.
//   --pending FILE, --bodies-only FILE: declaration files (also among FILE)
//     whose C++ is not written yet, or whose compiled bodies are written but not
//     their natives.
//   --native-header HEADER: included by the records for the classes that handle
//     the natives.
// A fault in a declaration is printed as "file:line:column: message" and the exit
// status is 1; files are rewritten only when their content changes, so that an
// unchanged block does not rebuild what includes its header.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/gen/BlockEmitter.h"
#include "tools/gen/BlockResolver.h"
#include "tools/gen/ConstantsHeaderWriter.h"
#include "tools/gen/DeclParser.h"
#include "tools/gen/GeneratedBodyWriter.h"
#include "tools/gen/NameMangler.h"
#include "tools/gen/RecordWriter.h"

using namespace abcgen::decl;

namespace {

int usage(const std::string& problem) {
    std::cerr << "abcgen: " << problem << "\n"
              << "usage: abcgen --block NAME --kind builtin|api|other --out DIR [OPTION]... FILE...\n"
              << "       abcgen --blocks LIBRARY --units N --out DIR [OPTION]... FILE...\n"
              << "       abcgen --registry LIBRARY --out DIR BLOCK...\n"
              << "options: --api N|none, --import KIND:BLOCK:FILE, --import library:LIBRARY:FILE,\n"
              << "         --import FILE, --pending FILE,\n"
              << "         --bodies-only FILE, --native-header HEADER\n";
    return 2;
}

bool parseKind(const std::string& text, BlockKind& kind) {
    if (text == "builtin")
        kind = BlockKind::Builtin;
    else if (text == "api")
        kind = BlockKind::Api;
    else if (text == "other")
        kind = BlockKind::Other;
    else
        return false;
    return true;
}

// "KIND:BLOCK:FILE" gives the file its block; "library:LIBRARY:FILE" is a file of a
// --blocks run, whose block is named after its class (the origin's block is left
// empty and `library` set); anything else is a file alone.
void splitImport(const std::string& argument, ImportOrigin& origin, std::string& path, bool& library) {
    size_t first = argument.find(':');
    size_t second = first == std::string::npos ? first : argument.find(':', first + 1);
    library = false;
    if (second != std::string::npos && argument.substr(0, first) == "library" &&
        isBlockName(argument.substr(first + 1, second - first - 1))) {
        origin = {};
        path = argument.substr(second + 1);
        library = true;
        return;
    }
    BlockKind kind;
    if (second != std::string::npos && parseKind(argument.substr(0, first), kind) &&
        isBlockName(argument.substr(first + 1, second - first - 1))) {
        origin = {argument.substr(first + 1, second - first - 1), kind};
        path = argument.substr(second + 1);
        return;
    }
    origin = {};
    path = argument;
}

DeclFile readDeclarations(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DeclError(SourcePos{path, 0, 0}, "cannot read the file");
    std::ostringstream text;
    text << in.rdbuf();
    return parseDeclarations(text.str(), path);
}

bool writeIfChanged(const std::string& path, const std::string& content) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == content) return true;
        }
    }
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush()) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The files of one block. Its records' dependencies are the imported blocks of
// kind other that it builds on.
void generateBlock(const std::string& name, BlockKind kind, std::vector<DeclFile> own,
                   std::vector<std::shared_ptr<const DeclFile>> imported,
                   const ResolveOptions& resolveOptions, RecordOptions recordOptions,
                   const std::string& outDir) {
    std::unique_ptr<Block> block =
        resolveBlockWithShared(name, kind, std::move(own), std::move(imported), resolveOptions);
    recordOptions.dependencies = block->dependencies;
    EmittedBlock emitted = emitBlock(*block);
    // An API block is large and others build on it, so its constants are split.
    std::vector<ConstantsFile> headers;
    if (kind == BlockKind::Api)
        headers = writeConstantsHeaders(*block, emitted);
    else
        headers.push_back({name + "Constants.h", writeConstantsHeader(*block, emitted)});
    std::string source = writeAbcSource(*block, emitted);
    std::string code = writeCodeHeader(*block, recordOptions);
    std::string record = writeRecordSource(*block, recordOptions);
    if (kind == BlockKind::Api) {
        for (size_t unit = 0; unit < kApiGeneratedUnits; ++unit)
            if (!writeIfChanged(
                    outDir + "/" + name + "Generated" + std::to_string(unit) + ".cpp",
                    writeGeneratedBodiesUnit(*block, emitted, recordOptions, unit, kApiGeneratedUnits)))
                throw std::runtime_error("cannot write into " + outDir);
    } else {
        record += writeGeneratedBodies(*block, emitted, recordOptions);
    }
    std::string slotStorage = writeSlotStorageHeader(*block, recordOptions);
    std::vector<ConstantsFile> calls;
    if (kind == BlockKind::Api)
        calls = writeCallsHeaders(*block, emitted, recordOptions);
    else
        calls.push_back({name + "Calls.h", writeCallsHeader(*block, emitted, recordOptions)});
    if (!writeIfChanged(outDir + "/" + name + "SlotStorage.h", slotStorage))
        throw std::runtime_error("cannot write into " + outDir);
    for (const ConstantsFile& header : calls)
        if (!writeIfChanged(outDir + "/" + header.name, header.content))
            throw std::runtime_error("cannot write into " + outDir);
    for (const ConstantsFile& header : headers)
        if (!writeIfChanged(outDir + "/" + header.name, header.content))
            throw std::runtime_error("cannot write into " + outDir);
    if (!writeIfChanged(outDir + "/" + name + "Abc.cpp", source) ||
        !writeIfChanged(outDir + "/" + name + "Code.h", code) ||
        !writeIfChanged(outDir + "/" + name + "Record.cpp", record))
        throw std::runtime_error("cannot write into " + outDir);
}

// The block a file of --blocks forms is named after the one class it defines.
std::string blockNameOf(const DeclFile& file, SourcePos& pos) {
    const ClassDecl* only = nullptr;
    std::string package;
    for (const PackageDecl& p : file.packages)
        for (const DefinitionDecl& d : p.definitions) {
            if (d.kind != DefinitionDecl::Kind::Class) continue;
            if (only)
                throw DeclError(d.classDecl.pos,
                                "a file of --blocks defines one class, which names its block; " + only->name +
                                    " comes before this one");
            only = &d.classDecl;
            package = p.name;
        }
    if (!only)
        throw DeclError(SourcePos{file.path, 0, 0},
                        "a file of --blocks defines one class, which names its block");
    pos = only->pos;
    return mangleTypeName(package.empty() ? only->name : package + "." + only->name);
}

// Many blocks of kind other in one run: their files, the translation units that
// compile them and the function that registers their records. Each block sees the
// others of the run as imports, so that one may extend, type or name another; its
// record depends only on those it uses.
void generateBlocks(const std::string& library, size_t units, const std::vector<std::string>& files,
                    const std::vector<std::shared_ptr<const DeclFile>>& imported,
                    const ResolveOptions& resolveOptions, const RecordOptions& recordOptions,
                    const std::string& outDir) {
    std::map<std::string, SourcePos> names;
    std::vector<std::string> blocks;
    std::vector<std::shared_ptr<const DeclFile>> run;
    for (const std::string& path : files) {
        DeclFile file = readDeclarations(path);
        SourcePos pos;
        std::string name = blockNameOf(file, pos);
        if (auto [it, added] = names.emplace(name, pos); !added)
            throw DeclError(pos, "this class and the one at " + it->second.file + ":" +
                                     std::to_string(it->second.line) + ":" +
                                     std::to_string(it->second.column) + " both name the block " + name);
        blocks.push_back(name);
        run.push_back(std::make_shared<const DeclFile>(std::move(file)));
    }
    for (size_t i = 0; i < run.size(); ++i) {
        std::vector<std::shared_ptr<const DeclFile>> imports = imported;
        imports.reserve(imported.size() + run.size() - 1);
        ResolveOptions options = resolveOptions;
        options.importOrigins.resize(imported.size());
        for (size_t other = 0; other < run.size(); ++other) {
            if (other == i) continue;
            imports.push_back(run[other]);
            options.importOrigins.push_back({blocks[other], BlockKind::Other});
        }
        std::vector<DeclFile> own;
        own.push_back(*run[i]);
        generateBlock(blocks[i], BlockKind::Other, std::move(own), std::move(imports), options, recordOptions,
                      outDir);
    }
    for (size_t unit = 0; unit < units; ++unit) {
        std::ostringstream source;
        source << "// Blocks of the library " << library << ", compiled together. Generated; do not edit.\n";
        for (size_t i = unit; i < blocks.size(); i += units)
            source << "#include \"" << blocks[i] << "Abc.cpp\"\n#include \"" << blocks[i] << "Record.cpp\"\n";
        if (!writeIfChanged(outDir + "/" + library + "Unit" + std::to_string(unit) + ".cpp", source.str()))
            throw std::runtime_error("cannot write into " + outDir);
    }
    if (!writeIfChanged(outDir + "/" + library + "Records.h", writeRegistryHeader(library)) ||
        !writeIfChanged(outDir + "/" + library + "Records.cpp", writeRegistrySource(library, blocks)))
        throw std::runtime_error("cannot write into " + outDir);
}

}  // namespace

int main(int argc, char** argv) {
    std::string name;
    std::string library;
    std::string registry;
    std::string unitsText;
    std::string kindText;
    std::string outDir;
    std::vector<std::string> files;
    std::vector<std::string> imports;
    std::vector<std::string> pending;
    std::vector<std::string> bodiesOnly;
    std::string apiText;
    RecordOptions recordOptions;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) return {};
            return argv[++i];
        };
        if (arg == "--block")
            name = value();
        else if (arg == "--blocks")
            library = value();
        else if (arg == "--registry")
            registry = value();
        else if (arg == "--units")
            unitsText = value();
        else if (arg == "--kind")
            kindText = value();
        else if (arg == "--out")
            outDir = value();
        else if (arg == "--import")
            imports.push_back(value());
        else if (arg == "--api")
            apiText = value();
        else if (arg == "--pending")
            pending.push_back(value());
        else if (arg == "--bodies-only")
            bodiesOnly.push_back(value());
        else if (arg == "--native-header")
            recordOptions.nativeHeaders.push_back(value());
        else if (arg.rfind("--", 0) == 0)
            return usage("unknown option " + arg);
        else
            files.push_back(arg);
    }
    if (!registry.empty()) {
        if (!name.empty() || !library.empty()) return usage("--registry goes alone");
        if (!isBlockName(registry)) return usage("--registry needs a C++ name");
        if (outDir.empty()) return usage("--out needs a directory");
        for (const std::string& block : files)
            if (!isBlockName(block)) return usage("--registry needs block names: " + block + " is none");
        if (!writeIfChanged(outDir + "/" + registry + "Records.h", writeRegistryHeader(registry)) ||
            !writeIfChanged(outDir + "/" + registry + "Records.cpp", writeRegistrySource(registry, files))) {
            std::cerr << "abcgen: cannot write into " << outDir << "\n";
            return 1;
        }
        return 0;
    }
    const bool many = !library.empty();
    if (many == !name.empty()) return usage("give either --block or --blocks");
    if (!isBlockName(many ? library : name))
        return usage(std::string(many ? "--blocks" : "--block") +
                     " needs a C++ name: letters, digits and single underscores, not a keyword");
    size_t units = 0;
    if (many) {
        if (unitsText.empty() || unitsText.size() > 3 ||
            unitsText.find_first_not_of("0123456789") != std::string::npos || std::stoul(unitsText) == 0)
            return usage("--blocks needs --units with a count of 1 to 999");
        units = std::stoul(unitsText);
        if (!kindText.empty() && kindText != "other") return usage("--blocks makes blocks of kind other");
        kindText = "other";
    }
    if (outDir.empty()) return usage("--out needs a directory");
    if (files.empty()) return usage("no declaration files");
    BlockKind kind;
    if (!parseKind(kindText, kind)) return usage("--kind is builtin, api or other");
    ResolveOptions resolveOptions;
    if (!apiText.empty()) {
        resolveOptions.apiDefault.given = true;
        if (apiText == "none") {
            resolveOptions.apiDefault.none = true;
        } else {
            char* end = nullptr;
            unsigned long version = std::strtoul(apiText.c_str(), &end, 10);
            if (*end != '\0' || version < 660 || version > 728)
                return usage("--api is a version 660..728 or none");
            resolveOptions.apiDefault.versions.push_back(static_cast<uint32_t>(version));
        }
    }
    auto addFiles = [](const std::vector<std::string>& paths, std::set<std::string>& into) {
        for (const std::string& path : paths) {
            std::error_code error;
            into.insert(std::filesystem::weakly_canonical(path, error).string());
        }
    };
    addFiles(pending, recordOptions.pendingFiles);
    resolveOptions.pendingFiles = recordOptions.pendingFiles;
    addFiles(bodiesOnly, recordOptions.bodiesOnlyFiles);

    try {
        std::vector<std::shared_ptr<const DeclFile>> imported;
        for (const std::string& argument : imports) {
            ImportOrigin origin;
            std::string path;
            bool library = false;
            splitImport(argument, origin, path, library);
            imported.push_back(std::make_shared<const DeclFile>(readDeclarations(path)));
            if (library) {
                SourcePos pos;
                origin = {blockNameOf(*imported.back(), pos), BlockKind::Other};
            }
            resolveOptions.importOrigins.push_back(origin);
        }
        if (many) {
            generateBlocks(library, units, files, imported, resolveOptions, recordOptions, outDir);
        } else {
            std::vector<DeclFile> own;
            for (const std::string& path : files) own.push_back(readDeclarations(path));
            generateBlock(name, kind, std::move(own), std::move(imported), resolveOptions, recordOptions,
                          outDir);
        }
    } catch (const DeclError& error) {
        std::cerr << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        // The writer refuses a record that names nothing, and a file may not be
        // writable; neither is a fault of the declarations.
        std::cerr << "abcgen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
