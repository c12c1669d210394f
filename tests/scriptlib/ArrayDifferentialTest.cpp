// The Array prototype functions against an ECMAScript engine: seeded random runs of
// push, pop, shift, unshift, splice, concat, slice, indexOf, lastIndexOf and join over
// values on which both agree, each step's result and array compared; then the cases
// where this system departs from ECMAScript on purpose, each shown on both sides. The
// engine is node, a test-only oracle: without it the test is skipped.

#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/scriptlib/NodeOracle.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"

namespace Quenvar {
namespace {

// A value both sides can write down: an integer, a short string, null or undefined.
struct Value {
    enum Kind { kInt, kString, kNull, kUndefined } kind;
    int number = 0;
    std::string text;

    std::string js() const {
        switch (kind) {
            case kInt:
                return std::to_string(number);
            case kString:
                return "'" + text + "'";
            case kNull:
                return "null";
            case kUndefined:
                return "undefined";
        }
        return {};
    }
};

// One argument: a value, or an Array literal of values (for concat).
struct Argument {
    bool isArray = false;
    Value value;
    std::vector<Value> elements;
};

struct Step {
    std::string method;
    std::vector<Argument> args;
};

// How both sides print a value: u, n, numbers, quoted strings, [a,b] for Arrays, o for
// any other object.
const char* const kDescribeJs =
    "function d(v) {\n"
    "  if (v === undefined) return 'u';\n"
    "  if (v === null) return 'n';\n"
    "  if (Array.isArray(v)) { const p = []; for (let i = 0; i < v.length; ++i) p.push(d(v[i]));\n"
    "    return '[' + p.join(',') + ']'; }\n"
    "  if (typeof v === 'string') return '\"' + v + '\"';\n"
    "  if (typeof v === 'object') return 'o';\n"
    "  return String(v);\n"
    "}\n";

class ArrayDifferentialTest : public BuiltinWorldTest {
protected:
    // Read once per name: the world keeps a bounded number of values alive.
    Atom prototypeFunction(const std::string& name) {
        Atom& found = m_functions[name];
        if (!found) found = get(prototypeOf(definition("Array"))->toAtom(), name.c_str());
        return found;
    }
    Atom string(const std::string& value) {
        Atom& found = m_strings[value];
        if (!found) found = text(value.c_str());
        return found;
    }
    Atom array(const std::vector<Atom>& values) {
        return keep(
            ArrayClass::of(toplevel)->newArrayFromValues(values.data(), uint32_t(values.size()))->toAtom());
    }
    Atom atomOf(const Value& v) {
        switch (v.kind) {
            case Value::kInt:
                return intToAtom(v.number);
            case Value::kString:
                return string(v.text);
            case Value::kNull:
                return kNullObjectAtom;
            case Value::kUndefined:
                return kUndefinedAtom;
        }
        return kUndefinedAtom;
    }
    Atom atomOf(const Argument& a) {
        if (!a.isArray) return atomOf(a.value);
        std::vector<Atom> atoms;
        for (const Value& v : a.elements) atoms.push_back(atomOf(v));
        return array(atoms);
    }

    std::string describe(Atom v) {
        if (v == kUndefinedAtom) return "u";
        if (isNullAtom(v) || v == kNullObjectAtom) return "n";
        if (isStringAtom(v)) return "\"" + textOf(v) + "\"";
        if (isObjectAtom(v)) {
            ArrayObject* a = atomObject(v)->asArray();
            if (!a) return "o";
            std::string out = "[";
            for (uint32_t i = 0; i < a->getLength(); ++i)
                out += (i ? "," : "") + describe(a->getUintProperty(i));
            return out + "]";
        }
        return textOf(v);
    }

    Atom startArray(const std::vector<Value>& start) {
        std::vector<Atom> atoms;
        for (const Value& v : start) atoms.push_back(atomOf(v));
        return array(atoms);
    }
    // Runs a step here and answers its line: the result, then the array.
    std::string runHere(Atom receiver, const Step& step) {
        std::vector<Atom> args;
        for (const Argument& a : step.args) args.push_back(atomOf(a));
        const Atom result = callFunction(prototypeFunction(step.method), receiver, args);
        return describe(result) + " | " + describe(receiver);
    }

private:
    std::map<std::string, Atom> m_functions;
    std::map<std::string, Atom> m_strings;

protected:
    static std::string script(const std::vector<Value>& start, const std::vector<Step>& steps) {
        std::ostringstream js;
        js << "const a = [";
        for (size_t i = 0; i < start.size(); ++i) js << (i ? "," : "") << start[i].js();
        js << "];\n";
        for (const Step& step : steps) {
            js << "console.log(d(a." << step.method << "(";
            for (size_t i = 0; i < step.args.size(); ++i) {
                const Argument& a = step.args[i];
                js << (i ? "," : "");
                if (!a.isArray) {
                    js << a.value.js();
                    continue;
                }
                js << "[";
                for (size_t k = 0; k < a.elements.size(); ++k) js << (k ? "," : "") << a.elements[k].js();
                js << "]";
            }
            js << ")) + ' | ' + d(a));\n";
        }
        return js.str();
    }
};

class StepMaker {
public:
    explicit StepMaker(uint32_t seed) : m_random(seed) {}

    Value value() {
        switch (below(6)) {
            case 0:
                return {Value::kString, 0, below(2) ? "a" : "b"};
            case 1:
                return {Value::kNull, 0, ""};
            case 2:
                return {Value::kUndefined, 0, ""};
            default:
                return {Value::kInt, int(below(5)), ""};
        }
    }
    std::vector<Value> values(uint32_t most) {
        std::vector<Value> out(below(most + 1));
        for (Value& v : out) v = value();
        return out;
    }
    Argument integer(int low, int high) {
        return {false, {Value::kInt, low + int(below(uint32_t(high - low + 1))), ""}, {}};
    }

    // A step on an array of `length` elements; the lengths stay small.
    Step step(uint32_t length) {
        const int span = int(length) + 2;
        auto withValues = [&](const char* method) {
            Step s{method, {}};
            for (const Value& v : values(3)) s.args.push_back({false, v, {}});
            return s;
        };
        switch (below(10)) {
            case 0:
                return length < 20 ? withValues("push") : Step{"pop", {}};
            case 1:
                return Step{"pop", {}};
            case 2:
                return Step{"shift", {}};
            case 3:
                return length < 20 ? withValues("unshift") : Step{"shift", {}};
            case 4: {
                Step s{"splice", {integer(-span, span)}};
                if (below(4)) s.args.push_back(integer(-1, span));
                if (s.args.size() == 2 && length < 20)
                    for (const Value& v : values(2)) s.args.push_back({false, v, {}});
                return s;
            }
            case 5: {
                Step s{"concat", {}};
                for (uint32_t i = below(3); i > 0; --i)
                    s.args.push_back(below(2) ? Argument{true, {}, values(2)} : Argument{false, value(), {}});
                return s;
            }
            case 6: {
                Step s{"slice", {}};
                if (below(4)) s.args.push_back(integer(-span, span));
                if (s.args.size() && below(2)) s.args.push_back(integer(-span, span));
                return s;
            }
            case 7:
            case 8: {
                // A start before the first element is a departure of lastIndexOf (below).
                const bool last = below(2);
                Step s{last ? "lastIndexOf" : "indexOf", {{false, value(), {}}}};
                if (below(2)) s.args.push_back(integer(last ? -int(length) : -span, span));
                return s;
            }
            default: {
                Step s{"join", {}};
                if (below(3)) s.args.push_back({false, {Value::kString, 0, below(2) ? "-" : ""}, {}});
                return s;
            }
        }
    }

private:
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_random); }
    std::mt19937 m_random;
};

TEST_F(ArrayDifferentialTest, RandomRunsAgreeWithAnECMAScriptEngineStepByStep) {
    if (!nodeIsInstalled()) GTEST_SKIP() << "node is not installed (scripts/install-deps.sh installs it)";
    constexpr int kRuns = 80;
    constexpr int kStepsPerRun = 25;
    StepMaker maker(20261217);
    std::string js = kDescribeJs;
    std::string here;
    std::vector<std::string> labels;
    for (int run = 0; run < kRuns; ++run) {
        const std::vector<Value> start = maker.values(6);
        const Atom receiver = startArray(start);
        std::vector<Step> steps;
        for (int i = 0; i < kStepsPerRun; ++i) {
            // Steps are made for the length the array has here, which the oracle shares
            // as long as the runs agree.
            steps.push_back(maker.step(atomObject(receiver)->getLengthProperty()));
            here += runHere(receiver, steps.back()) + "\n";
            labels.push_back("run " + std::to_string(run) + " step " + std::to_string(i) + " " +
                             steps.back().method);
        }
        js += "{\n" + script(start, steps) + "}\n";
    }
    const std::vector<std::string> theirs = runNode(js);
    std::istringstream ours(here);
    std::string mine;
    for (size_t i = 0; i < labels.size(); ++i) {
        std::getline(ours, mine);
        ASSERT_LT(i, theirs.size()) << "node stopped before " << labels[i];
        ASSERT_EQ(mine, theirs[i]) << labels[i];
    }
}

TEST_F(ArrayDifferentialTest, TheDeparturesFromECMAScriptAreDeliberate) {
    if (!nodeIsInstalled()) GTEST_SKIP() << "node is not installed (scripts/install-deps.sh installs it)";
    struct Departure {
        const char* label;
        const char* js;  // an expression over `a` = [1, 2]
        std::function<Atom(Atom)> here;
        std::string ours;
        std::string ecmascript;
    };
    const Departure departures[] = {
        // splice without arguments answers undefined here, an empty Array there.
        {"splice without arguments", "a.splice()",
         [&](Atom a) { return callFunction(prototypeFunction("splice"), a); }, "u", "[]"},
        // A start before the first element still tests element 0 here.
        {"lastIndexOf from before the start", "a.lastIndexOf(1, -10)",
         [&](Atom a) {
             return callFunction(prototypeFunction("lastIndexOf"), a, {number(1), number(-10)});
         },
         "0", "-1"},
        // fromIndex goes through int: 2^32 wraps to 0 instead of staying past the end.
        {"indexOf from 2^32", "a.indexOf(1, 4294967296)",
         [&](Atom a) {
             return callFunction(prototypeFunction("indexOf"), a, {number(1), number(4294967296.0)});
         },
         "0", "-1"},
        // A receiver that is no Array contributes no elements to concat here.
        {"concat on a plain object", "Array.prototype.concat.call({}, [3])",
         [&](Atom) {
             return callFunction(prototypeFunction("concat"), construct(definition("Object")),
                                 {array({number(3)})});
         },
         "[3]", "[o,3]"},
    };
    std::string js = kDescribeJs;
    for (const Departure& d : departures)
        js += std::string("{ const a = [1, 2]; console.log(d(") + d.js + ")); }\n";
    const std::vector<std::string> theirs = runNode(js);
    ASSERT_EQ(theirs.size(), std::size(departures)) << "node ran the script to its end";
    for (size_t i = 0; i < theirs.size(); ++i) {
        const Departure& d = departures[i];
        SCOPED_TRACE(d.label);
        EXPECT_EQ(theirs[i], d.ecmascript);
        EXPECT_EQ(describe(d.here(array({number(1), number(2)}))), d.ours);
    }
}

}  // namespace
}  // namespace Quenvar
