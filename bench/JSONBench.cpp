// JSON.parse and JSON.stringify against two peers on the same text in the same run: a
// 10 MB document made here from a fixed seed (integers, short and 17-digit doubles,
// ASCII and non-ASCII strings with escapes, nested objects and arrays), and a 16 MB
// ASCII string written as one JSON string. node reads the files the bench writes and
// times its own calls in a separate process (process.hrtime around many calls); its
// figures are reported as the time of its rows. nlohmann-json parses and writes the
// same text in this process. Our stringify writes the value our parse made, as the
// peers write theirs.
//
// Before the timings, the document our stringify writes of our parse, and node's of its
// parse, must parse (by nlohmann-json) to the value nlohmann-json parsed; our and
// nlohmann-json's stringify of the ASCII string must be that string in quotation marks,
// node's as long. After each run the last result must have the size the checked one
// has: as many elements for a parse, as many characters for a stringify.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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
    const char* failure = nullptr;
};

// The peer's seconds per call, each measured over many calls after one warm-up call;
// all zero, with the reason, when node cannot be run or gives other results: its
// stringify of its parse must parse (by nlohmann-json) to nlohmann-json's value, and its
// stringify of the ASCII string must be as long as ours.
NodeTimes nodeTimes(const std::filesystem::path& document, const std::filesystem::path& ascii,
                    const nlohmann::json& peerDocument, long long asciiLength) {
    const std::filesystem::path directory = std::filesystem::temp_directory_path();
    const std::filesystem::path script = directory / "json_bench_peer.js";
    const std::filesystem::path written = directory / "json_bench_node_text.json";
    writeFile(script, R"(const fs = require('fs');
const [document, ascii, iterations, written] = process.argv.slice(2);
const text = fs.readFileSync(document, 'utf8');
const asciiText = JSON.stringify(fs.readFileSync(ascii, 'latin1'));
const asciiValue = JSON.parse(asciiText);
function time(call) {
  call();
  const start = process.hrtime.bigint();
  for (let i = 0; i < +iterations; ++i) call();
  return Number(process.hrtime.bigint() - start) / 1e9 / +iterations;
}
let value, documentText = '', asciiLength = 0;
const parse = time(() => { value = JSON.parse(text); });
const stringify = time(() => { documentText = JSON.stringify(value); });
const stringifyAscii = time(() => { asciiLength = JSON.stringify(asciiValue).length; });
fs.writeFileSync(written, documentText);
console.log(parse, stringify, stringifyAscii, asciiLength);
)");
    const std::string command = "node " + script.string() + " " + document.string() + " " + ascii.string() +
                                " " + std::to_string(kNodeIterations) + " " + written.string();
    NodeTimes times;
    long long theirAsciiLength = 0;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf %lf %lf %lld", &times.parse, &times.stringify, &times.stringifyAscii,
                        &theirAsciiLength) != 4)
            times = NodeTimes();
        pclose(pipe);
    }
    std::filesystem::remove(script);
    if (times.parse <= 0) {
        times = NodeTimes();
        times.failure = "node did not run";
    } else {
        std::ifstream in(written, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (nlohmann::json::parse(text, nullptr, false) != peerDocument || theirAsciiLength != asciiLength) {
            std::printf("check failed: node's texts are not the peer's value and the ASCII string quoted\n");
            times = NodeTimes();
            times.failure = "node gave other results";
        }
    }
    std::filesystem::remove(written);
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

Atom stringify(Atom value) {
    const Atom none = Quenvar::kNullObjectAtom;
    return callJSON("stringify", {value, none, none});
}

// The text of a string atom in UTF-8, surrogate pairs joined.
std::string utf8Of(Atom text) {
    const Quenvar::String* string = Quenvar::atomString(text);
    std::string out;
    out.reserve(size_t(string->length()));
    for (int32_t i = 0; i < string->length(); ++i) {
        uint32_t c = string->charAt(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < string->length()) {
            const uint32_t low = string->charAt(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The sizes a run's last result must have, from the results checked before the timings.
size_t s_documentElements = 0;
std::map<const void*, size_t> s_stringifiedLength;  // by the value stringified

void oursParse(benchmark::State& state) {
    Atom parsed = 0;
    for (auto _ : state) {
        parsed = callJSON("parse", {s_documentText});
        benchmark::DoNotOptimize(parsed);
    }
    const Quenvar::ArrayObject* array =
        Quenvar::isObjectAtom(parsed) ? Quenvar::atomObject(parsed)->asArray() : nullptr;
    if (!array || array->getLength() != s_documentElements)
        state.SkipWithError("the last parse did not give the document's elements");
    state.SetBytesProcessed(int64_t(state.iterations() * s_document.size()));
}

void oursStringify(benchmark::State& state, const Atom* value) {
    Atom text = 0;
    for (auto _ : state) {
        text = stringify(*value);
        benchmark::DoNotOptimize(text);
    }
    if (!Quenvar::isStringAtom(text) ||
        size_t(Quenvar::atomString(text)->length()) != s_stringifiedLength[value])
        state.SkipWithError("the last text is not as long as the checked one");
}

void nlohmannParse(benchmark::State& state) {
    nlohmann::json parsed;
    for (auto _ : state) {
        parsed = nlohmann::json::parse(s_document);
        benchmark::DoNotOptimize(parsed);
    }
    if (parsed.size() != s_documentElements)
        state.SkipWithError("the last parse did not give the document's elements");
    state.SetBytesProcessed(int64_t(state.iterations() * s_document.size()));
}

void nlohmannStringify(benchmark::State& state, const nlohmann::json* value) {
    std::string text;
    for (auto _ : state) {
        text = value->dump();
        benchmark::DoNotOptimize(text);
    }
    if (text.size() != s_stringifiedLength[value])
        state.SkipWithError("the last text is not as long as the checked one");
}

void nodeRow(benchmark::State& state, double seconds, const char* failure) {
    if (failure) {
        state.SkipWithError(failure);
        return;
    }
    for (auto _ : state) state.SetIterationTime(seconds);
}

// Equal values, but for a double read from 17 digits, which may differ in its last two
// places: the engine's text-to-number conversion rounds a digits' integer above 2^53
// to a double before dividing by the power of ten, where the peer rounds once.
bool sameValue(const nlohmann::json& ours, const nlohmann::json& theirs) {
    if (ours.is_number() && theirs.is_number()) {
        const double a = ours.get<double>(), b = theirs.get<double>();
        const double ulp = std::nextafter(std::fabs(b), INFINITY) - std::fabs(b);
        return a == b || std::fabs(a - b) <= 2 * ulp;
    }
    if (ours.type() != theirs.type() || ours.size() != theirs.size()) return false;
    if (ours.is_object()) {
        for (auto it = theirs.begin(); it != theirs.end(); ++it) {
            const auto found = ours.find(it.key());
            if (found == ours.end() || !sameValue(*found, it.value())) return false;
        }
        return true;
    }
    if (ours.is_array()) {
        for (size_t i = 0; i < theirs.size(); ++i)
            if (!sameValue(ours[i], theirs[i])) return false;
        return true;
    }
    return ours == theirs;
}

// The checks made before the timings, which also record the sizes a run's last result
// must have; false, with the failure printed, when a side gave a wrong result.
bool checkResults(const nlohmann::json& peerDocument, const nlohmann::json& peerAscii) {
    const Atom documentText = stringify(s_documentValue);
    const Atom asciiText = stringify(s_asciiText);
    const std::string quotedAscii = '"' + s_ascii + '"';
    if (!sameValue(nlohmann::json::parse(utf8Of(documentText)), peerDocument)) {
        std::printf("check failed: our document does not parse to the peer's value\n");
        return false;
    }
    if (utf8Of(asciiText) != quotedAscii || peerAscii.dump() != quotedAscii) {
        std::printf("check failed: a stringified ASCII string is not it quoted\n");
        return false;
    }
    s_documentElements = peerDocument.size();
    s_stringifiedLength[&s_documentValue] = size_t(Quenvar::atomString(documentText)->length());
    s_stringifiedLength[&s_asciiText] = size_t(Quenvar::atomString(asciiText)->length());
    s_stringifiedLength[&peerDocument] = peerDocument.dump().size();
    s_stringifiedLength[&peerAscii] = quotedAscii.size();
    return true;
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
    const nlohmann::json peerDocument = nlohmann::json::parse(s_document);
    const nlohmann::json peerAscii = s_ascii;

    bool failed = false;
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

        std::printf(
            "checks: each side's stringify of its parse parses (by nlohmann-json) to nlohmann-json's value, "
            "ours within two last places of each double; our and nlohmann-json's stringify of the ASCII "
            "string is it quoted and node's as long; after each run the last result has the checked "
            "size\n");
        const bool checked = checkResults(peerDocument, peerAscii);
        const NodeTimes node = checked ? nodeTimes(documentFile, asciiFile, peerDocument,
                                                   (long long)s_stringifiedLength[&s_asciiText])
                                       : NodeTimes();
        std::filesystem::remove(documentFile);
        std::filesystem::remove(asciiFile);

        bench::RatioReporter reporter;
        const auto ms = benchmark::kMillisecond;
        benchmark::RegisterBenchmark("Ours/parse/10MB", oursParse)->Unit(ms);
        benchmark::RegisterBenchmark("Node/parse/10MB", nodeRow, node.parse, node.failure)
            ->UseManualTime()
            ->Unit(ms);
        benchmark::RegisterBenchmark("Nlohmann/parse/10MB", nlohmannParse)->Unit(ms);
        benchmark::RegisterBenchmark("Ours/stringify/10MB", oursStringify, &s_documentValue)->Unit(ms);
        benchmark::RegisterBenchmark("Node/stringify/10MB", nodeRow, node.stringify, node.failure)
            ->UseManualTime()
            ->Unit(ms);
        benchmark::RegisterBenchmark("Nlohmann/stringify/10MB", nlohmannStringify, &peerDocument)->Unit(ms);
        benchmark::RegisterBenchmark("Ours/stringify/16MB ASCII string", oursStringify, &s_asciiText)
            ->Unit(ms);
        benchmark::RegisterBenchmark("Node/stringify/16MB ASCII string", nodeRow, node.stringifyAscii,
                                     node.failure)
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
        if (checked) benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        delete s_world;
        if (!checked) failed = true;
    }
    Zunder::GCHeap::destroy();
    return failed ? 1 : 0;
}
