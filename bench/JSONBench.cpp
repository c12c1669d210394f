// JSON.parse and JSON.stringify against two peers on the same text in the same run: a
// 10 MB document made here from a fixed seed (integers, short and 17-digit doubles,
// ASCII and non-ASCII strings with escapes, nested objects and arrays), and a 16 MB
// ASCII string written as one JSON string. node reads the files the bench writes and
// times its own calls in a separate process (process.hrtime around many calls); its
// figures are reported as the time of its rows. nlohmann-json parses and writes the
// same text in this process. Our stringify writes the value our parse made, as the
// peers write theirs.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BuiltinWorldBenchSupport.h"
#include "bench/CoreBenchSupport.h"
#include "bench/RatioReporter.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"

namespace {

using Quenvar::Atom;

constexpr size_t kDocumentBytes = size_t(10) << 20;
constexpr size_t kAsciiBytes = size_t(16) << 20;
constexpr int kNodeIterations = 10;

bench::BuiltinWorld* s_world = nullptr;
Atom s_json = 0;
Atom s_documentText = 0;
Atom s_documentValue = 0;
Atom s_asciiText = 0;
std::string s_document;
std::string s_ascii;

// A xorshift generator rather than <random>'s distributions, whose output differs
// between standard libraries.
uint64_t nextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

void appendString(std::string& out, uint64_t& state) {
    static const char* const kAscii[] = {"plain words", "a \"quoted\" part", "back\\slash",
                                         "line\nbreak", "tab\there",         "slash / and \u0001 control"};
    static const char* const kWide[] = {"caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                        "\xCE\xB1\xCE\xB2\xCE\xB3 \xE2\x80\x94 \xF0\x9F\x98\x80",
                                        "na\xC3\xAFve \"r\xC3\xA9sum\xC3\xA9\""};
    const uint64_t bits = nextRandom(state);
    const bool wide = bits & 1;
    const std::string piece = wide ? kWide[(bits >> 8) % 4] : kAscii[(bits >> 8) % 6];
    out += '"';
    for (unsigned char c : piece) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += char(c);
                }
        }
    }
    if ((bits >> 16) & 1) out += " \\u00e9\\u4e2d";
    out += " #" + std::to_string((bits >> 20) % 100000);
    out += '"';
}

void appendRecord(std::string& out, uint64_t& state, int depth) {
    char number[40];
    const uint64_t bits = nextRandom(state);
    out += "{\"id\":" + std::to_string(bits % 1000000);
    out += ",\"delta\":-" + std::to_string((bits >> 20) % 5000);
    std::snprintf(number, sizeof number, "%.2f", double((bits >> 32) % 100000) / 100);
    out += std::string(",\"price\":") + number;
    std::snprintf(number, sizeof number, "%.17g", double(nextRandom(state) >> 11) * 0x1p-53 * 1000);
    out += std::string(",\"ratio\":") + number;
    out += ",\"name\":";
    appendString(out, state);
    out += ",\"title\":";
    appendString(out, state);
    out += ",\"flags\":[true,false,null]";
    out += ",\"tags\":[";
    const int tags = int(bits >> 60) % 4;
    for (int i = 0; i < tags; ++i) {
        if (i) out += ',';
        appendString(out, state);
    }
    out += ']';
    if (depth < 3) {
        out += ",\"child\":";
        appendRecord(out, state, depth + 1);
    }
    out += '}';
}

std::string makeDocument() {
    std::string out = "[";
    uint64_t state = 0x9E3779B97F4A7C15;
    while (out.size() < kDocumentBytes) {
        if (out.size() > 1) out += ',';
        appendRecord(out, state, 0);
    }
    out += ']';
    return out;
}

// Printable ASCII with neither the quotation mark nor the backslash.
std::string makeAscii() {
    std::string out(kAsciiBytes, ' ');
    for (size_t i = 0; i < out.size(); ++i) {
        char c = char(' ' + (i * 7 + i / 95) % 95);
        if (c == '"' || c == '\\') c = '_';
        out[i] = c;
    }
    return out;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

struct NodeTimes {
    double parse = 0, stringify = 0, stringifyAscii = 0;  // seconds per call
};

// The peer's seconds per call, each measured over many calls after one warm-up call;
// all zero when node cannot be run.
NodeTimes nodeTimes(const std::filesystem::path& document, const std::filesystem::path& ascii) {
    const std::filesystem::path script = std::filesystem::temp_directory_path() / "json_bench_peer.js";
    writeFile(script, R"(const fs = require('fs');
const [document, ascii, iterations] = process.argv.slice(2);
const text = fs.readFileSync(document, 'utf8');
const asciiText = JSON.stringify(fs.readFileSync(ascii, 'latin1'));
const asciiValue = JSON.parse(asciiText);
function time(call) {
  call();
  const start = process.hrtime.bigint();
  for (let i = 0; i < +iterations; ++i) call();
  return Number(process.hrtime.bigint() - start) / 1e9 / +iterations;
}
let value, sink = 0;
const parse = time(() => { value = JSON.parse(text); });
const stringify = time(() => { sink += JSON.stringify(value).length; });
const stringifyAscii = time(() => { sink += JSON.stringify(asciiValue).length; });
console.log(parse, stringify, stringifyAscii, sink > 0 ? 'ok' : 'empty');
)");
    const std::string command = "node " + script.string() + " " + document.string() + " " + ascii.string() +
                                " " + std::to_string(kNodeIterations);
    NodeTimes times;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char ok[16] = {};
        if (std::fscanf(pipe, "%lf %lf %lf %15s", &times.parse, &times.stringify, &times.stringifyAscii,
                        ok) != 4)
            times = NodeTimes();
        pclose(pipe);
    }
    std::filesystem::remove(script);
    return times;
}

Atom callJSON(const char* name, std::vector<Atom> args) {
    Quenvar::AvmCore* core = s_world->core;
    const Quenvar::Multiname multiname(core->publicNamespaces, core->internStringLatin1(name));
    args.insert(args.begin(), s_json);
    Atom result = 0;
    s_world->orStop(name, [&] {
        result = s_world->toplevel->callproperty(s_json, &multiname, int(args.size()) - 1, args.data(),
                                                 s_world->toplevel->toVTable(s_json));
    });
    return result;
}

Atom jsonClass() {
    Quenvar::AvmCore* core = s_world->core;
    Quenvar::Namespace* ns = core->internNamespace(
        core->newNamespaceForURI(core->internStringLatin1(""), Quenvar::Namespace::kPublic));
    const Quenvar::Multiname multiname(ns, core->internStringLatin1("JSON"));
    Quenvar::ScriptObject* defining = s_world->toplevel->builtinMainScript()->finddef(&multiname);
    return s_world->toplevel->getproperty(defining->toAtom(), &multiname, defining->vtable());
}

void oursParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(callJSON("parse", {s_documentText}));
    state.SetBytesProcessed(int64_t(state.iterations() * s_document.size()));
}

void oursStringify(benchmark::State& state, const Atom* value) {
    const Atom none = Quenvar::kNullObjectAtom;
    for (auto _ : state) benchmark::DoNotOptimize(callJSON("stringify", {*value, none, none}));
}

void nlohmannParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(s_document));
    state.SetBytesProcessed(int64_t(state.iterations() * s_document.size()));
}

void nlohmannStringify(benchmark::State& state, const nlohmann::json* value) {
    for (auto _ : state) benchmark::DoNotOptimize(value->dump());
}

void nodeRow(benchmark::State& state, double seconds) {
    if (seconds <= 0) {
        state.SkipWithError("node did not run");
        return;
    }
    for (auto _ : state) state.SetIterationTime(seconds);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = bench::withDefaultMinTime(argc, argv, "1");
    int argCount = int(args.size()) - 1;
    benchmark::Initialize(&argCount, args.data());
    if (benchmark::ReportUnrecognizedArguments(argCount, args.data())) return 1;

    s_document = makeDocument();
    s_ascii = makeAscii();
    const std::filesystem::path directory = std::filesystem::temp_directory_path();
    const std::filesystem::path documentFile = directory / "json_bench_document.json";
    const std::filesystem::path asciiFile = directory / "json_bench_ascii.txt";
    writeFile(documentFile, s_document);
    writeFile(asciiFile, s_ascii);
    const NodeTimes node = nodeTimes(documentFile, asciiFile);
    std::filesystem::remove(documentFile);
    std::filesystem::remove(asciiFile);
    const nlohmann::json peerDocument = nlohmann::json::parse(s_document);
    const nlohmann::json peerAscii = s_ascii;

    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    {
        Zunder::HeapEntryFrame frame;
        s_world = new bench::BuiltinWorld;
        Quenvar::AvmCore* core = s_world->core;
        // The texts and the parsed document live in a kept Array, which the collector traces.
        Quenvar::ArrayObject* held = Quenvar::ArrayClass::of(s_world->toplevel)->newArray();
        s_world->keep(0, held);
        s_json = jsonClass();
        s_documentText = Quenvar::stringToAtom(core->newStringUTF8(
            reinterpret_cast<const uint8_t*>(s_document.data()), int32_t(s_document.size())));
        s_asciiText = Quenvar::stringToAtom(
            core->newStringUTF8(reinterpret_cast<const uint8_t*>(s_ascii.data()), int32_t(s_ascii.size())));
        held->setUintProperty(0, s_json);
        held->setUintProperty(1, s_documentText);
        held->setUintProperty(2, s_asciiText);
        s_documentValue = callJSON("parse", {s_documentText});
        held->setUintProperty(3, s_documentValue);

        bench::RatioReporter reporter;
        const auto ms = benchmark::kMillisecond;
        benchmark::RegisterBenchmark("Ours/parse/10MB", oursParse)->Unit(ms);
        benchmark::RegisterBenchmark("Node/parse/10MB", nodeRow, node.parse)->UseManualTime()->Unit(ms);
        benchmark::RegisterBenchmark("Nlohmann/parse/10MB", nlohmannParse)->Unit(ms);
        benchmark::RegisterBenchmark("Ours/stringify/10MB", oursStringify, &s_documentValue)->Unit(ms);
        benchmark::RegisterBenchmark("Node/stringify/10MB", nodeRow, node.stringify)
            ->UseManualTime()
            ->Unit(ms);
        benchmark::RegisterBenchmark("Nlohmann/stringify/10MB", nlohmannStringify, &peerDocument)->Unit(ms);
        benchmark::RegisterBenchmark("Ours/stringify/16MB ASCII string", oursStringify, &s_asciiText)
            ->Unit(ms);
        benchmark::RegisterBenchmark("Node/stringify/16MB ASCII string", nodeRow, node.stringifyAscii)
            ->UseManualTime()
            ->Unit(ms);
        benchmark::RegisterBenchmark("Nlohmann/stringify/16MB ASCII string", nlohmannStringify, &peerAscii)
            ->Unit(ms);
        reporter.addPair("JSON.parse, 10 MB document / node", "Ours/parse/10MB",
                         "Node/parse/10MB/manual_time");
        reporter.addPair("JSON.parse, 10 MB document / nlohmann-json", "Ours/parse/10MB",
                         "Nlohmann/parse/10MB");
        reporter.addPair("JSON.stringify, 10 MB document / node", "Ours/stringify/10MB",
                         "Node/stringify/10MB/manual_time");
        reporter.addPair("JSON.stringify, 10 MB document / nlohmann-json", "Ours/stringify/10MB",
                         "Nlohmann/stringify/10MB");
        reporter.addPair("JSON.stringify, 16 MB ASCII string / node", "Ours/stringify/16MB ASCII string",
                         "Node/stringify/16MB ASCII string/manual_time");
        reporter.addPair("JSON.stringify, 16 MB ASCII string / nlohmann-json",
                         "Ours/stringify/16MB ASCII string", "Nlohmann/stringify/16MB ASCII string");
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        delete s_world;
    }
    Zunder::GCHeap::destroy();
    return 0;
}
