// abcgen: generates one bytecode block from its declaration files.
//
//   abcgen --block NAME --kind builtin|api|other --out DIR [--api N|none]
//          [--import KIND:BLOCK:FILE]... [--import FILE]...
//          [--pending FILE]... [--bodies-only FILE]...
//          [--native-header HEADER]... FILE...
//
// Writes DIR/NAMEAbc.cpp, DIR/NAMEConstants.h, DIR/NAMECode.h and
// DIR/NAMERecord.cpp. Imported files are the declarations of other blocks this
// one builds on, each with the kind and name of its block (all of that block's
// files, in its order); the imported blocks of kind other are the record's
// dependencies. A file imported without its block only names types. --api gives
// the packages without a mark of their own a mark. Pending files are declaration
// files (also among FILE) whose C++ is not written yet, bodies-only files those
// whose compiled bodies are written but not their natives; native headers are
// included by NAMERecord.cpp for the classes that handle the natives. A fault in
// a declaration
// is printed as "file:line:column: message" and the exit status is 1; files
// are rewritten only when their content changes, so that an unchanged block
// does not rebuild what includes its header.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "gen/BlockEmitter.h"
#include "gen/BlockResolver.h"
#include "gen/ConstantsHeaderWriter.h"
#include "gen/DeclParser.h"
#include "gen/GeneratedBodyWriter.h"
#include "gen/NameMangler.h"
#include "gen/RecordWriter.h"

using namespace abcgen::decl;

namespace {

int usage(const std::string& problem) {
    std::cerr << "abcgen: " << problem << "\n"
              << "usage: abcgen --block NAME --kind builtin|api|other --out DIR [--api N|none]\n"
              << "              [--import KIND:BLOCK:FILE]... [--import FILE]...\n"
              << "              [--pending FILE]... [--bodies-only FILE]...\n"
              << "              [--native-header HEADER]... FILE...\n";
    return 2;
}

bool isIdentifier(const std::string& name) {
    if (name.empty() || isCppKeyword(name) || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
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

// "KIND:BLOCK:FILE" gives the file its block; anything else is a file alone.
void splitImport(const std::string& argument, ImportOrigin& origin, std::string& path) {
    size_t first = argument.find(':');
    size_t second = first == std::string::npos ? first : argument.find(':', first + 1);
    BlockKind kind;
    if (second != std::string::npos && parseKind(argument.substr(0, first), kind) &&
        isIdentifier(argument.substr(first + 1, second - first - 1))) {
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

}  // namespace

int main(int argc, char** argv) {
    std::string name;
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
    if (!isIdentifier(name)) return usage("--block needs a name made of letters and digits");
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
            if (*end != '\0' || version < 660 || version > 728) return usage("--api is a version 660..728 or none");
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
    addFiles(bodiesOnly, recordOptions.bodiesOnlyFiles);

    try {
        std::vector<DeclFile> own;
        for (const std::string& path : files) own.push_back(readDeclarations(path));
        std::vector<DeclFile> imported;
        for (const std::string& argument : imports) {
            ImportOrigin origin;
            std::string path;
            splitImport(argument, origin, path);
            imported.push_back(readDeclarations(path));
            resolveOptions.importOrigins.push_back(origin);
        }
        std::unique_ptr<Block> block =
            resolveBlock(name, kind, std::move(own), std::move(imported), resolveOptions);
        recordOptions.dependencies = block->dependencies;
        EmittedBlock emitted = emitBlock(*block);
        std::string header = writeConstantsHeader(*block, emitted);
        std::string source = writeAbcSource(*block, emitted);
        std::string code = writeCodeHeader(*block, recordOptions);
        std::string record = writeRecordSource(*block, recordOptions) +
                             writeGeneratedBodies(*block, emitted, recordOptions);
        std::string slotStorage = writeSlotStorageHeader(*block, recordOptions);
        std::string calls = writeCallsHeader(*block, emitted, recordOptions);
        if (!writeIfChanged(outDir + "/" + name + "SlotStorage.h", slotStorage) ||
            !writeIfChanged(outDir + "/" + name + "Calls.h", calls) ||
            !writeIfChanged(outDir + "/" + name + "Constants.h", header) ||
            !writeIfChanged(outDir + "/" + name + "Abc.cpp", source) ||
            !writeIfChanged(outDir + "/" + name + "Code.h", code) ||
            !writeIfChanged(outDir + "/" + name + "Record.cpp", record)) {
            std::cerr << "abcgen: cannot write into " << outDir << "\n";
            return 1;
        }
    } catch (const DeclError& error) {
        std::cerr << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        // The writer refuses a record that names nothing; that is a fault of
        // the generator, not of the declarations.
        std::cerr << "abcgen: internal error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
