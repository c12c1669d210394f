// The builtin block is generated at build time from scriptlib/builtin/*.decl.
// This test reads it back with the independent reader and checks what other
// code relies on: the class count and the pinned class ids, the pinned script
// numbers and the core script, the API-version marks of public names, and the
// agreement of the constants header with the block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "BuiltinConstants.h"
#include "tests/tools/MiniAbcReader.h"

namespace {

namespace B = abcblock::Builtin;

// The last unit of a versioned URI is U+E000 + the API version (660..728).
int versionMark(const std::string& uri) {
    // A mark takes three bytes in UTF-8, so a shorter URI cannot hold one. The result -1 stands
    // for "no mark" throughout the tests.
    if (uri.size() < 3) return -1;
    auto u = [&](size_t i) { return static_cast<unsigned char>(uri[uri.size() - 3 + i]); };
    // These are the bit patterns of a three-byte UTF-8 sequence: a lead byte 1110xxxx and two
    // continuation bytes 10xxxxxx. Anything else, such as a URI ending in plain letters, carries
    // no mark.
    if ((u(0) & 0xF0) != 0xE0 || (u(1) & 0xC0) != 0x80 || (u(2) & 0xC0) != 0x80) return -1;
    // Joins the 4, 6 and 6 payload bits. The bytes EE 8A 94 give 0xE294, and taking off 0xE000
    // leaves 0x294, which is 660.
    uint32_t unit = ((u(0) & 0x0Fu) << 12) | ((u(1) & 0x3Fu) << 6) | (u(2) & 0x3Fu);
    int version = static_cast<int>(unit) - 0xE000;
    // Both ends of the range count as versions. The check turns away other three-byte characters:
    // the euro sign, U+20AC, gives a negative number here and so -1.
    return version >= 660 && version <= 728 ? version : -1;
}

// A qualified name without its version marks: "Object", "vantor.errors::IOError".
std::string plain(const std::string& qualified) {
    // A mark ends the URI and therefore sits in the middle of the qualified name, just before the
    // "::". That is why the whole string is scanned and not just its end.
    std::string out;
    for (size_t i = 0; i < qualified.size();) {
        // The three bytes at i are tested as if they were a URI of their own. The length check
        // keeps the last one or two characters from being read as a mark.
        if (i + 3 <= qualified.size() && versionMark(qualified.substr(i, 3)) >= 0) {
            i += 3;
            continue;
        }
        out += qualified[i++];
    }
    // A name whose URI was nothing but a mark is left as "::Object" once the mark is gone.
    // Dropping the separator gives "Object", the form the tables below use.
    if (out.rfind("::", 0) == 0) out.erase(0, 2);
    return out;
}

// The class shapes that occur in the block. Each one stands for one combination of the three flag
// bits below; a dynamic class is one without the sealed bit, so FinalDynamic is the final bit
// alone.
enum class Kind { Dynamic, Sealed, Final, FinalDynamic, Interface };

// Bits of an instance's flags byte. Other bits may be set as well, so flags are masked with these
// three before they are compared.
constexpr uint8_t kSealed = 0x01, kFinal = 0x02, kInterface = 0x04;
// Trait kinds as the block stores them. A getter and a setter of one property are two traits with
// the same name, told apart by this number.
constexpr uint8_t kTraitSlot = 0, kTraitMethod = 1, kTraitGetter = 2, kTraitSetter = 3, kTraitClass = 4,
                  kTraitConst = 6;
// Bit of a method's flags byte that says its code is native and that the block holds no body for
// it.
constexpr uint8_t kMethodNative = 0x20;

// Holds the parsed block for all tests of the suite, with helpers that turn its indices into
// names. Tests refer to names in their plain form and let the helpers follow the path from
// multiname to namespace to string.
class BuiltinBlock : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the bytes are parsed a single time. The
    // tests share the result and must not change it.
    static void SetUpTestSuite() {
        block = new abcread::Block(abcread::readBlock(B::abcBytes, B::abcLength));
    }
    static void TearDownTestSuite() {
        delete block;
        block = nullptr;
    }

    static std::string name(uint32_t multiname) { return abcread::qualifiedName(*block, multiname); }

    // The at calls check each index, so a broken reference in the block throws and fails the test
    // where plain indexing would read out of bounds.
    static const abcread::Namespace& namespaceOf(uint32_t multiname) {
        return block->namespaces.at(block->multinames.at(multiname).ns);
    }
    static const std::string& uriOf(uint32_t multiname) {
        return block->strings.at(namespaceOf(multiname).uri);
    }

    // The first trait of that plain name and kind, or a failure.
    static const abcread::Trait& trait(const std::vector<abcread::Trait>& traits,
                                       const std::string& plainName, uint8_t kind) {
        // Kind is compared along with the name because the name alone can be ambiguous:
        // ByteArray's shareable is both a getter and a setter.
        for (const abcread::Trait& t : traits)
            if (t.kind == kind && plain(name(t.name)) == plainName) return t;
        ADD_FAILURE() << "no trait " << plainName << " of kind " << int(kind);
        static const abcread::Trait none;
        return none;
    }

    // The script whose traits define class index id.
    static int scriptDefining(uint32_t id) {
        // Searches the traits themselves and does not consult the header, which lets a test
        // compare the header's script number with an independent answer.
        for (size_t s = 0; s < block->scripts.size(); ++s)
            for (const abcread::Trait& t : block->scripts[s].traits)
                if (t.kind == kTraitClass && t.classIndex == id) return static_cast<int>(s);
        // No script number is negative, so a class that no script defines fails the comparison
        // with its row.
        return -1;
    }

    static inline abcread::Block* block = nullptr;
};

TEST_F(BuiltinBlock, CountsAgreeWithTheHeaderAndTheRecord) {
    // The block's format version, 46.16, is pinned as a literal because there is no header
    // constant to compare it with here.
    EXPECT_EQ(block->majorVersion, 46);
    EXPECT_EQ(block->minorVersion, 16);
    // The class count is checked on both sides against the literal: once in the block as read
    // back, once in the header. Comparing the two with each other would miss a class dropped from
    // both.
    EXPECT_EQ(block->instances.size(), 57u);
    EXPECT_EQ(B::classCount, 57u);
    EXPECT_EQ(block->scripts.size(), B::scriptCount);
    EXPECT_EQ(block->methods.size(), B::methodCount);
    // The builtin record declares 1105 methods; a member left out of the
    // declarations, or one too many, moves this count.
    EXPECT_EQ(B::methodCount, 1105u);
    EXPECT_EQ(block->multinames.size(), B::multinameCount);
    EXPECT_EQ(block->strings.size(), B::stringCount);
}

TEST_F(BuiltinBlock, VersionedUrisAreTheBuiltinPackages) {
    std::vector<std::string> uris;
    // The array ends with a null pointer, not with a count.
    for (const char* const* p = B::versionedURIs; *p; ++p) uris.emplace_back(*p);
    // The comparison covers order as well as content: the list is alphabetical, and a new
    // versioned package has to be added at its place here.
    EXPECT_EQ(uris,
              (std::vector<std::string>{"__AS3__.vec", "avm2.intrinsics.memory", "quenvar",
                                        "vantor.concurrent", "vantor.errors", "vantor.net", "vantor.utils"}));
}

// Every class of the block. Ids 35, 36, 40, 41, 44-46 and 51-53 are the
// block's own choice (the ten classes nothing pins); all other ids are fixed,
// and so are scripts 6, 10, 11 and 16 and the core script, the last.
struct ClassRow {
    // The position in the block's instances, written by hand.
    uint32_t id;
    // The same number as the generated header gives it; the test requires it to equal id.
    uint32_t headerIndex;
    uint32_t headerScript;
    const char* name;
    const char* base;  // "" for none
    Kind kind;
    std::vector<const char*> interfaces;
    // The number of the defining script, also written by hand. It is compared with the header's
    // constant and with the script found by searching the block.
    int script;
};

// One row for each class, 57 in all with ids 0 to 56. Adding a class takes a row here and a new
// count in the test above. A subclass does not have to follow its base directly: EOFError has id
// 32 and its base IOError id 29.
const ClassRow kClasses[] = {
    {0, B::Object::classIndex, B::Object::script, "Object", "", Kind::Dynamic, {}, 21},
    {1, B::Class::classIndex, B::Class::script, "Class", "Object", Kind::Dynamic, {}, 21},
    {2, B::Function::classIndex, B::Function::script, "Function", "Object", Kind::Dynamic, {}, 21},
    {3, B::Namespace::classIndex, B::Namespace::script, "Namespace", "Object", Kind::Final, {}, 21},
    {4, B::Boolean::classIndex, B::Boolean::script, "Boolean", "Object", Kind::Final, {}, 21},
    {5, B::Number::classIndex, B::Number::script, "Number", "Object", Kind::Final, {}, 21},
    {6, B::int_::classIndex, B::int_::script, "int", "Object", Kind::Final, {}, 21},
    {7, B::uint::classIndex, B::uint::script, "uint", "Object", Kind::Final, {}, 21},
    {8, B::String::classIndex, B::String::script, "String", "Object", Kind::Final, {}, 21},
    {9, B::Array::classIndex, B::Array::script, "Array", "Object", Kind::Dynamic, {}, 21},
    {10,
     B::AS3_vec_Vector::classIndex,
     B::AS3_vec_Vector::script,
     "__AS3__.vec::Vector",
     "Object",
     Kind::Final,
     {},
     21},
    {11,
     B::AS3_vec_Vector_object::classIndex,
     B::AS3_vec_Vector_object::script,
     "__AS3__.vec::Vector$object",
     "Object",
     Kind::FinalDynamic,
     {},
     21},
    {12,
     B::AS3_vec_Vector_int::classIndex,
     B::AS3_vec_Vector_int::script,
     "__AS3__.vec::Vector$int",
     "Object",
     Kind::FinalDynamic,
     {},
     21},
    {13,
     B::AS3_vec_Vector_uint::classIndex,
     B::AS3_vec_Vector_uint::script,
     "__AS3__.vec::Vector$uint",
     "Object",
     Kind::FinalDynamic,
     {},
     21},
    {14,
     B::AS3_vec_Vector_double::classIndex,
     B::AS3_vec_Vector_double::script,
     "__AS3__.vec::Vector$double",
     "Object",
     Kind::FinalDynamic,
     {},
     21},
    {15,
     B::MethodClosure::classIndex,
     B::MethodClosure::script,
     "MethodClosure",
     "Function",
     Kind::Final,
     {},
     21},
    {16, B::Math::classIndex, B::Math::script, "Math", "Object", Kind::Final, {}, 0},
    {17, B::Error::classIndex, B::Error::script, "Error", "Object", Kind::Dynamic, {}, 1},
    {18,
     B::DefinitionError::classIndex,
     B::DefinitionError::script,
     "DefinitionError",
     "Error",
     Kind::Dynamic,
     {},
     1},
    {19, B::EvalError::classIndex, B::EvalError::script, "EvalError", "Error", Kind::Dynamic, {}, 1},
    {20, B::RangeError::classIndex, B::RangeError::script, "RangeError", "Error", Kind::Dynamic, {}, 1},
    {21,
     B::ReferenceError::classIndex,
     B::ReferenceError::script,
     "ReferenceError",
     "Error",
     Kind::Dynamic,
     {},
     1},
    {22,
     B::SecurityError::classIndex,
     B::SecurityError::script,
     "SecurityError",
     "Error",
     Kind::Dynamic,
     {},
     1},
    {23, B::SyntaxError::classIndex, B::SyntaxError::script, "SyntaxError", "Error", Kind::Dynamic, {}, 1},
    {24, B::TypeError::classIndex, B::TypeError::script, "TypeError", "Error", Kind::Dynamic, {}, 1},
    {25, B::URIError::classIndex, B::URIError::script, "URIError", "Error", Kind::Dynamic, {}, 1},
    {26, B::VerifyError::classIndex, B::VerifyError::script, "VerifyError", "Error", Kind::Dynamic, {}, 1},
    {27,
     B::UninitializedError::classIndex,
     B::UninitializedError::script,
     "UninitializedError",
     "Error",
     Kind::Dynamic,
     {},
     1},
    {28,
     B::ArgumentError::classIndex,
     B::ArgumentError::script,
     "ArgumentError",
     "Error",
     Kind::Dynamic,
     {},
     1},
    {29,
     B::vantor_errors_IOError::classIndex,
     B::vantor_errors_IOError::script,
     "vantor.errors::IOError",
     "Error",
     Kind::Dynamic,
     {},
     1},
    {30,
     B::vantor_errors_MemoryError::classIndex,
     B::vantor_errors_MemoryError::script,
     "vantor.errors::MemoryError",
     "Error",
     Kind::Dynamic,
     {},
     1},
    {31,
     B::vantor_errors_IllegalOperationError::classIndex,
     B::vantor_errors_IllegalOperationError::script,
     "vantor.errors::IllegalOperationError",
     "Error",
     Kind::Dynamic,
     {},
     1},
    {32,
     B::vantor_errors_EOFError::classIndex,
     B::vantor_errors_EOFError::script,
     "vantor.errors::EOFError",
     "vantor.errors::IOError",
     Kind::Dynamic,
     {},
     1},
    {33, B::Date::classIndex, B::Date::script, "Date", "Object", Kind::Dynamic, {}, 2},
    {34, B::RegExp::classIndex, B::RegExp::script, "RegExp", "Object", Kind::Dynamic, {}, 3},
    {35, B::JSON::classIndex, B::JSON::script, "JSON", "Object", Kind::Final, {}, 6},
    {36, B::Walker::classIndex, B::Walker::script, "Walker", "Object", Kind::Final, {}, 6},
    {37, B::XML::classIndex, B::XML::script, "XML", "Object", Kind::FinalDynamic, {}, 7},
    {38, B::XMLList::classIndex, B::XMLList::script, "XMLList", "Object", Kind::FinalDynamic, {}, 7},
    {39, B::QName::classIndex, B::QName::script, "QName", "Object", Kind::Final, {}, 7},
    {40,
     B::vantor_utils_IDataInput::classIndex,
     B::vantor_utils_IDataInput::script,
     "vantor.utils::IDataInput",
     "",
     Kind::Interface,
     {},
     8},
    {41,
     B::vantor_utils_IDataOutput::classIndex,
     B::vantor_utils_IDataOutput::script,
     "vantor.utils::IDataOutput",
     "",
     Kind::Interface,
     {},
     9},
    {42,
     B::vantor_utils_Proxy::classIndex,
     B::vantor_utils_Proxy::script,
     "vantor.utils::Proxy",
     "Object",
     Kind::Sealed,
     {},
     10},
    {43,
     B::vantor_utils_Dictionary::classIndex,
     B::vantor_utils_Dictionary::script,
     "vantor.utils::Dictionary",
     "Object",
     Kind::Dynamic,
     {},
     11},
    {44,
     B::vantor_net_IDynamicPropertyOutput::classIndex,
     B::vantor_net_IDynamicPropertyOutput::script,
     "vantor.net::IDynamicPropertyOutput",
     "",
     Kind::Interface,
     {},
     12},
    {45,
     B::vantor_net_IDynamicPropertyWriter::classIndex,
     B::vantor_net_IDynamicPropertyWriter::script,
     "vantor.net::IDynamicPropertyWriter",
     "",
     Kind::Interface,
     {},
     13},
    {46,
     B::vantor_utils_IExternalizable::classIndex,
     B::vantor_utils_IExternalizable::script,
     "vantor.utils::IExternalizable",
     "",
     Kind::Interface,
     {},
     14},
    {47,
     B::vantor_net_ObjectEncoding::classIndex,
     B::vantor_net_ObjectEncoding::script,
     "vantor.net::ObjectEncoding",
     "Object",
     Kind::Final,
     {},
     15},
    {48,
     B::vantor_concurrent_Mutex::classIndex,
     B::vantor_concurrent_Mutex::script,
     "vantor.concurrent::Mutex",
     "Object",
     Kind::Final,
     {},
     16},
    {49,
     B::vantor_concurrent_Condition::classIndex,
     B::vantor_concurrent_Condition::script,
     "vantor.concurrent::Condition",
     "Object",
     Kind::Final,
     {},
     16},
    {50,
     B::vantor_utils_ObjectInput::classIndex,
     B::vantor_utils_ObjectInput::script,
     "vantor.utils::ObjectInput",
     "Object",
     Kind::Sealed,
     {"vantor.utils::IDataInput"},
     17},
    {51,
     B::vantor_utils_CompressionAlgorithm::classIndex,
     B::vantor_utils_CompressionAlgorithm::script,
     "vantor.utils::CompressionAlgorithm",
     "Object",
     Kind::Final,
     {},
     18},
    {52,
     B::vantor_utils_IDataInput2::classIndex,
     B::vantor_utils_IDataInput2::script,
     "vantor.utils::IDataInput2",
     "",
     Kind::Interface,
     {"vantor.utils::IDataInput"},
     18},
    {53,
     B::vantor_utils_IDataOutput2::classIndex,
     B::vantor_utils_IDataOutput2::script,
     "vantor.utils::IDataOutput2",
     "",
     Kind::Interface,
     {"vantor.utils::IDataOutput"},
     18},
    {54,
     B::vantor_utils_ByteArray::classIndex,
     B::vantor_utils_ByteArray::script,
     "vantor.utils::ByteArray",
     "Object",
     Kind::Sealed,
     {"vantor.utils::IDataInput2", "vantor.utils::IDataOutput2"},
     18},
    {55,
     B::vantor_utils_ObjectOutput::classIndex,
     B::vantor_utils_ObjectOutput::script,
     "vantor.utils::ObjectOutput",
     "Object",
     Kind::Sealed,
     {"vantor.utils::IDataOutput"},
     19},
    {56,
     B::vantor_net_DynamicPropertyOutput::classIndex,
     B::vantor_net_DynamicPropertyOutput::script,
     "vantor.net::DynamicPropertyOutput",
     "Object",
     Kind::Sealed,
     {"vantor.net::IDynamicPropertyOutput"},
     20},
};

// Each row is checked against two sources, the block as read back and the constants of the header,
// so an error in either one shows up under the name of the class.
TEST_F(BuiltinBlock, EveryClassHasItsIdScriptBaseAndKind) {
    // Equal sizes matter because the loop walks the table and not the block: a class without a row
    // would otherwise go unnoticed.
    ASSERT_EQ(std::size(kClasses), block->instances.size());
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(row.name);
        ASSERT_LT(row.id, block->instances.size());
        const abcread::Instance& instance = block->instances[row.id];
        EXPECT_EQ(plain(name(instance.name)), row.name);
        EXPECT_EQ(row.headerIndex, row.id);
        EXPECT_EQ(row.headerScript, static_cast<uint32_t>(row.script));
        EXPECT_EQ(scriptDefining(row.id), row.script);

        // A super name of 0 means that there is no base. That holds for Object and for the
        // interfaces, whose rows give an empty string.
        std::string base = instance.superName ? plain(name(instance.superName)) : "";
        EXPECT_EQ(base, row.base);
        uint8_t flags = instance.flags & (kSealed | kFinal | kInterface);
        // Spells out the flags for each kind. Error is dynamic and expects 0, Math is final and
        // expects 0x03, Vector$int is final but dynamic and expects 0x02, and an interface such as
        // IDataInput expects 0x05.
        uint8_t expected = row.kind == Kind::Dynamic        ? 0
                           : row.kind == Kind::Sealed       ? kSealed
                           : row.kind == Kind::Final        ? kSealed | kFinal
                           : row.kind == Kind::FinalDynamic ? kFinal
                                                            : kSealed | kInterface;
        EXPECT_EQ(flags, expected);

        // Interfaces are compared in declared order, and just those the class names itself:
        // ByteArray lists IDataInput2 and IDataOutput2 but not the IDataInput and IDataOutput they
        // extend.
        std::vector<std::string> interfaces;
        for (uint32_t i : instance.interfaces) interfaces.push_back(plain(name(i)));
        EXPECT_EQ(interfaces, std::vector<std::string>(row.interfaces.begin(), row.interfaces.end()));
    }
}

// Names are gathered into a set, so this test says which ten classes share the free ids and not
// which class has which id. Two of them could trade places and still pass here, though the rows
// above would then have to change.
TEST_F(BuiltinBlock, TheFreeIdsHoldTheClassesNothingPins) {
    const std::set<uint32_t> freeIds = {35, 36, 40, 41, 44, 45, 46, 51, 52, 53};
    std::set<std::string> names;
    for (uint32_t id : freeIds) names.insert(plain(name(block->instances.at(id).name)));
    EXPECT_EQ(names, (std::set<std::string>{
                         "JSON", "Walker", "vantor.utils::IDataInput", "vantor.utils::IDataOutput",
                         "vantor.utils::IDataInput2", "vantor.utils::IDataOutput2",
                         "vantor.utils::IExternalizable", "vantor.net::IDynamicPropertyOutput",
                         "vantor.net::IDynamicPropertyWriter", "vantor.utils::CompressionAlgorithm"}));
}

// The definitions of a script in trait order, as plain names.
std::vector<std::string> definitions(const abcread::Block& block, const abcread::Script& script) {
    // Trait order is kept because it is what the next test checks: it stands for the order in
    // which a script creates its definitions.
    std::vector<std::string> names;
    for (const abcread::Trait& t : script.traits)
        names.push_back(plain(abcread::qualifiedName(block, t.name)));
    return names;
}

// Creation order matters where one class extends another. In script 1, Error comes first and
// IOError stands before EOFError, its subclass, although the ids of the classes run in another
// order.
TEST_F(BuiltinBlock, ScriptsDefineTheirClassesInCreationOrder) {
    struct Case {
        uint32_t script;
        // The start of the expected list. Definitions that follow these are allowed, so a case
        // need not name everything in its script.
        std::vector<std::string> firstDefinitions;
    };
    const Case cases[] = {
        // The core script: the namespace, the root classes, the globals, the
        // vector classes; describe-type follows.
        {B::scriptCount - 1,
         {"AS3",
          "Object",
          "Class",
          "Function",
          "MethodClosure",
          "Namespace",
          "Boolean",
          "Number",
          "int",
          "uint",
          "String",
          "Array",
          "bugzilla",
          "decodeURI",
          "decodeURIComponent",
          "encodeURI",
          "encodeURIComponent",
          "isNaN",
          "isFinite",
          "parseInt",
          "parseFloat",
          "escape",
          "unescape",
          "isXMLName",
          "NaN",
          "Infinity",
          "undefined",
          "__AS3__.vec::Vector",
          "__AS3__.vec::Vector$object",
          "__AS3__.vec::Vector$int",
          "__AS3__.vec::Vector$uint",
          "__AS3__.vec::Vector$double",
          "quenvar::describeTypeJSON"}},
        {1,
         {"Error", "DefinitionError", "EvalError", "RangeError", "ReferenceError", "SecurityError",
          "SyntaxError", "TypeError", "URIError", "VerifyError", "UninitializedError", "ArgumentError",
          "vantor.errors::IOError", "vantor.errors::EOFError", "vantor.errors::MemoryError",
          "vantor.errors::IllegalOperationError"}},
        {B::JSON::script, {"JSON", "Walker"}},
        {B::XML::script, {"XML", "XMLList", "QName"}},
        {B::vantor_utils_Proxy::script, {"vantor.utils::vantor_proxy", "vantor.utils::Proxy"}},
        {B::vantor_utils_Dictionary::script, {"vantor.utils::Dictionary"}},
        {B::vantor_concurrent_Mutex::script,
         {"vantor.concurrent::Mutex", "vantor.concurrent::Condition", "vantor.concurrent::mfence",
          "vantor.concurrent::casi32"}},
        {B::vantor_utils_ByteArray::script,
         {"vantor.utils::CompressionAlgorithm", "vantor.utils::IDataInput2", "vantor.utils::IDataOutput2",
          "vantor.utils::ByteArray"}},
        {4, {"vantor.net::registerClassAlias", "vantor.net::getClassByAlias"}},
        {5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("script " + std::to_string(c.script));
        ASSERT_LT(c.script, block->scripts.size());
        std::vector<std::string> names = definitions(*block, block->scripts[c.script]);
        // Must come before the resize. With fewer names than expected, resize would not cut the
        // list but pad it with empty strings, and the failure would be harder to read.
        ASSERT_GE(names.size(), c.firstDefinitions.size());
        names.resize(c.firstDefinitions.size());
        EXPECT_EQ(names, c.firstDefinitions);
    }
    // An empty list of first definitions matches any script, so the case for script 5 proves
    // nothing by itself. This line is what shows that the script defines nothing.
    EXPECT_TRUE(block->scripts[5].traits.empty());
    // Ties the name script21 to the last script, the one the class table gives as 21 for the root
    // classes. Adding a script would move the core script and break both.
    EXPECT_EQ(B::script21::index, B::scriptCount - 1);
}

TEST_F(BuiltinBlock, PublicDefinitionsCarryTheirApiVersion) {
    // Every definition in a package's public namespace is marked (version
    // 684 for the concurrency package, 660 for the others); package-internal
    // definitions are not.
    size_t marked = 0;
    for (size_t s = 0; s < block->scripts.size(); ++s) {
        for (const abcread::Trait& t : block->scripts[s].traits) {
            SCOPED_TRACE(plain(name(t.name)));
            const abcread::Namespace& ns = namespaceOf(t.name);
            const std::string& uri = block->strings.at(ns.uri);
            // Kind 0x17 is a package-internal namespace. Such names must have no mark, and they
            // are left out of the count below.
            if (ns.kind == 0x17) {
                EXPECT_EQ(versionMark(uri), -1);
                continue;
            }
            // What remains has to be a package namespace (0x16) or a plain one (0x08). Any other
            // kind, a private one for example, would be wrong for a definition at script level.
            ASSERT_TRUE(ns.kind == 0x16 || ns.kind == 0x08) << int(ns.kind);
            // rfind with position 0 tests for a prefix: Mutex, Condition, mfence and casi32 expect
            // 684, and names outside that package 660.
            int expected = plain(name(t.name)).rfind("vantor.concurrent::", 0) == 0 ? 684 : 660;
            EXPECT_EQ(versionMark(uri), expected);
            ++marked;
        }
    }
    // Guards against a loop that passes because it met too few public names, as it would if they
    // had been written as package-internal.
    EXPECT_GT(marked, 60u);
    // Samples of classes that must stay package-internal. The last entry, one below ByteArray's id
    // 54, is 53, IDataOutput2.
    for (uint32_t internalClass :
         {B::MethodClosure::classIndex, B::Walker::classIndex, B::AS3_vec_Vector_int::classIndex,
          B::vantor_utils_ByteArray::classIndex - 1})
        EXPECT_EQ(namespaceOf(block->instances[internalClass].name).kind, 0x17);
}

// A member has a version of its own, which need not be that of its class: deflate is 662 on
// ByteArray, whose name is marked 660. Vector$int is package-internal and unmarked itself, yet its
// public members are marked.
TEST_F(BuiltinBlock, MembersCarryTheVersionsTheirClassesGiveThem) {
    const auto& byteArray = block->instances[B::vantor_utils_ByteArray::classIndex].traits;
    const auto& vectorInt = block->instances[B::AS3_vec_Vector_int::classIndex].traits;
    const auto& mutex = block->instances[B::vantor_concurrent_Mutex::classIndex].traits;
    const auto& array = block->instances[B::Array::classIndex].traits;
    // Number's constants are static, so they are taken from classes, which holds the static side,
    // and not from instances as above.
    const auto& number = block->classes[B::Number::classIndex].traits;
    struct Case {
        // A reference into the shared block, which outlives the test, so the trait lists are not
        // copied.
        const std::vector<abcread::Trait>& traits;
        const char* name;
        uint8_t kind;
        int version;
    };
    // Both halves of shareable have a row, since each trait has its own multiname and could carry
    // a different version. The AS3 methods are given with their namespace, as that is part of the
    // plain name.
    const Case cases[] = {
        {byteArray, "deflate", kTraitMethod, 662},
        {byteArray, "inflate", kTraitMethod, 662},
        {byteArray, "clear", kTraitMethod, 662},
        {byteArray, "atomicCompareAndSwapIntAt", kTraitMethod, 682},
        {byteArray, "atomicCompareAndSwapLength", kTraitMethod, 682},
        {byteArray, "shareable", kTraitGetter, 682},
        {byteArray, "shareable", kTraitSetter, 682},
        {byteArray, "compress", kTraitMethod, 660},
        {vectorInt, "vantor:AS3:builtin::insertAt", kTraitMethod, 708},
        {vectorInt, "vantor:AS3:builtin::removeAt", kTraitMethod, 708},
        {vectorInt, "vantor:AS3:builtin::indexOf", kTraitMethod, 660},
        {vectorInt, "length", kTraitGetter, 660},
        {mutex, "lock", kTraitMethod, 684},
        {array, "vantor:AS3:builtin::push", kTraitMethod, 660},
        {number, "MAX_VALUE", kTraitConst, 660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path goes from the trait to its multiname, on to the namespace and its URI, and ends
        // at the mark in the URI's last three bytes.
        EXPECT_EQ(versionMark(uriOf(trait(c.traits, c.name, c.kind).name)), c.version);
    }
    // Private members are not versioned.
    EXPECT_EQ(versionMark(uriOf(trait(byteArray, "vantor.utils:ByteArray::_compress", kTraitMethod).name)),
              -1);
}

TEST_F(BuiltinBlock, SlotIdsOfTheHeaderFollowTheTraitOrder) {
    // Slot ids are written as 0; a slot's index is the base's slot count plus
    // its position among the type's slots.
    auto slots = [](const std::vector<abcread::Trait>& traits) {
        // Collects the names that take a slot, in trait order, so a name's position in the result
        // is its slot position within the type.
        std::vector<std::string> names;
        for (const abcread::Trait& t : traits) {
            // Variables, constants and classes take slots. Methods, getters and setters do not,
            // and skipping them keeps them from shifting the positions of what follows.
            if (t.kind != kTraitSlot && t.kind != kTraitConst && t.kind != kTraitClass) continue;
            EXPECT_EQ(t.slotId, 0u);
            names.push_back(plain(name(t.name)));
        }
        return names;
    };
    auto error = slots(block->instances[B::Error::classIndex].traits);
    auto numberStatics = slots(block->classes[B::Number::classIndex].traits);
    auto core = slots(block->scripts[B::script21::index].traits);
    auto concurrent = slots(block->scripts[B::vantor_concurrent_Mutex::script].traits);
    struct Case {
        const std::vector<std::string>& slots;
        // Used directly as a position in the type's own list. That works for types whose base adds
        // no slots; a case for a type with slots in its base would have to take the base's count
        // off first.
        uint32_t index;
        const char* name;
    };
    // The cases cover all four places where slots occur here: instances, the static side of a
    // class, the core script's global and another script's global. Where possible they pick names
    // from the middle of a list, so that a shift by one is noticed.
    const Case cases[] = {
        {error, B::Error::instance::slot::message, "message"},
        {error, B::Error::instance::slot::name, "name"},
        {error, B::Error::instance::slot::private_errorID_, "Error::_errorID"},
        {numberStatics, B::Number::statics::slot::length, "length"},
        {numberStatics, B::Number::statics::slot::MIN_VALUE, "MIN_VALUE"},
        {numberStatics, B::Number::statics::slot::MAX_VALUE, "MAX_VALUE"},
        {numberStatics, B::Number::statics::slot::DTOSTR_EXPONENTIAL, "DTOSTR_EXPONENTIAL"},
        {core, B::script21::global::slot::AS3, "AS3"},
        {core, B::script21::global::slot::Array, "Array"},
        {core, B::script21::global::slot::undefined, "undefined"},
        {core, B::script21::global::slot::quenvar_VANTOR10_FLAGS, "quenvar::VANTOR10_FLAGS"},
        {concurrent, B::script16::global::slot::vantor_concurrent_Condition, "vantor.concurrent::Condition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked before the access, so a constant past the end stops the test and does not read
        // outside the vector.
        ASSERT_LT(c.index, c.slots.size());
        EXPECT_EQ(c.slots[c.index], c.name);
    }
    // A subclass's own slots would follow the base's three.
    EXPECT_EQ(B::RangeError::instance::slotCount, 3u);
    // The static side's count equals the number of Number's own static slots, so nothing is
    // inherited there.
    EXPECT_EQ(B::Number::statics::slotCount, numberStatics.size());
}

// Native code calls methods by these numbers, so they are compared with literals and not with a
// second calculation, which could share a mistake with the first.
TEST_F(BuiltinBlock, DispatchIdsAreThoseWorkedOutByHand) {
    // Object's three AS3 methods come first; a getter or setter without the
    // other half takes two entries; an override reuses its base's entry;
    // the static side starts after the instance methods of Class and Object.
    struct Case {
        const char* what;
        uint32_t actual, expected;
    };
    // Object takes 0 to 2. Class adds get prototype at 3 and leaves 4 for the missing setter, so
    // static methods start at 5, as Object$.init shows. Function has the prototype pair at 3 and
    // 4, length at 5 with 6 left free, and call at 7. MethodClosure overrides get prototype, which
    // stays at 3. Error has errorID at 3 and getStackTrace at 5, six entries in all, and TypeError
    // adds none.
    const Case cases[] = {
        {"Object.isPrototypeOf", B::Object::instance::dispatch::AS3_isPrototypeOf, 0},
        {"Object.propertyIsEnumerable", B::Object::instance::dispatch::AS3_propertyIsEnumerable, 2},
        {"Class.get prototype", B::Class::instance::dispatch::get_prototype, 3},
        {"Function.set prototype", B::Function::instance::dispatch::set_prototype, 4},
        {"Function.get length", B::Function::instance::dispatch::get_length, 5},
        {"Function.call", B::Function::instance::dispatch::AS3_call, 7},
        {"MethodClosure.get prototype", B::MethodClosure::instance::dispatch::get_prototype, 3},
        {"MethodClosure methods", B::MethodClosure::instance::methodCount, 9},
        {"Error.get errorID", B::Error::instance::dispatch::get_errorID, 3},
        {"Error.getStackTrace", B::Error::instance::dispatch::getStackTrace, 5},
        {"TypeError methods", B::TypeError::instance::methodCount, 6},
        {"Object$.init", B::Object::statics::dispatch::init, 5},
        {"Error$.getErrorMessage", B::Error::statics::dispatch::getErrorMessage, 5},
        {"XML.hasOwnProperty", B::XML::instance::dispatch::AS3_hasOwnProperty, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

// A method constant is an index into the block's method table. Each case finds the trait by name
// and compares the method it points to, so a constant that has slipped to a neighbouring method is
// caught.
TEST_F(BuiltinBlock, MethodConstantsNameTheTraitsMethodsAndTheirKinds) {
    const auto& object = block->instances[B::Object::classIndex].traits;
    const auto& objectStatics = block->classes[B::Object::classIndex].traits;
    const auto& array = block->instances[B::Array::classIndex].traits;
    const auto& arrayStatics = block->classes[B::Array::classIndex].traits;
    const auto& string = block->instances[B::String::classIndex].traits;
    const auto& proxy = block->instances[B::vantor_utils_Proxy::classIndex].traits;
    const auto& condition = block->instances[B::vantor_concurrent_Condition::classIndex].traits;
    const auto& core = block->scripts[B::script21::index].traits;
    const auto& concurrent = block->scripts[B::vantor_concurrent_Mutex::script].traits;
    struct Case {
        const std::vector<abcread::Trait>& traits;
        const char* name;
        uint8_t kind;
        // The header's constant for this method.
        uint32_t method;
        // Whether the method is expected to be native, which decides whether its code comes from a
        // native function or from a body in the block.
        bool native;
    };
    // Public methods and the private statics behind them are listed side by side, as being native
    // is decided for each: hasOwnProperty has a body while _hasOwnProperty is native, but join and
    // _join both have bodies.
    const Case cases[] = {
        {object, "vantor:AS3:builtin::hasOwnProperty", kTraitMethod,
         B::Object::instance::method::AS3_hasOwnProperty, false},
        {objectStatics, "Object::_hasOwnProperty", kTraitMethod,
         B::Object::statics::method::private_hasOwnProperty_, true},
        {array, "length", kTraitGetter, B::Array::instance::method::get_length, true},
        {array, "vantor:AS3:builtin::join", kTraitMethod, B::Array::instance::method::AS3_join, false},
        {arrayStatics, "Array::_splice", kTraitMethod, B::Array::statics::method::private_splice_, true},
        {arrayStatics, "Array::_join", kTraitMethod, B::Array::statics::method::private_join_, false},
        {string, "vantor:AS3:builtin::charAt", kTraitMethod, B::String::instance::method::AS3_charAt, true},
        {string, "vantor:AS3:builtin::split", kTraitMethod, B::String::instance::method::AS3_split, false},
        {proxy, "vantor:proxy::isAttribute", kTraitMethod,
         B::vantor_utils_Proxy::instance::method::vantor_proxy_isAttribute, true},
        {proxy, "vantor:proxy::getProperty", kTraitMethod,
         B::vantor_utils_Proxy::instance::method::vantor_proxy_getProperty, false},
        {condition, "wait", kTraitMethod, B::vantor_concurrent_Condition::instance::method::wait, true},
        {core, "bugzilla", kTraitMethod, B::script21::global::method::bugzilla, true},
        {core, "quenvar::describeType", kTraitMethod, B::script21::global::method::quenvar_describeType,
         false},
        {concurrent, "vantor.concurrent::casi32", kTraitMethod,
         B::script16::global::method::vantor_concurrent_casi32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trait(c.traits, c.name, c.kind).method, c.method);
        // The constant indexes the method table in the next line, so its range is checked first
        // and a bad one ends the test.
        ASSERT_LT(c.method, block->methods.size());
        EXPECT_EQ((block->methods[c.method].flags & kMethodNative) != 0, c.native);
    }
    // Native methods have no body; constructors of interfaces have none either.
    for (const abcread::Body& body : block->bodies)
        EXPECT_EQ(block->methods.at(body.method).flags & kMethodNative, 0) << "method " << body.method;
}

// A constant or default is stored as a kind and an index, and the kind says which pool the index
// belongs to: 0x03 ints, 0x04 uints, 0x06 doubles, 0x08 namespaces. The kind is therefore asserted
// before each pool is read; with the wrong one, the index would pick an unrelated value.
TEST_F(BuiltinBlock, ValuesAndDefaultsAreThoseDeclared) {
    const auto& numberStatics = block->classes[B::Number::classIndex].traits;
    const auto& intStatics = block->classes[B::int_::classIndex].traits;
    const auto& arrayStatics = block->classes[B::Array::classIndex].traits;
    const auto& jsonStatics = block->classes[B::JSON::classIndex].traits;
    const auto& encodingStatics = block->classes[B::vantor_net_ObjectEncoding::classIndex].traits;

    const abcread::Trait& maxValue = trait(numberStatics, "MAX_VALUE", kTraitConst);
    ASSERT_EQ(maxValue.valueKind, 0x06);
    // The comparison is exact on purpose: the largest finite double has to survive the way from
    // the declaration into the block without any rounding.
    EXPECT_EQ(block->doubles.at(maxValue.valueIndex), 1.7976931348623157e+308);
    const abcread::Trait& negative = trait(numberStatics, "NEGATIVE_INFINITY", kTraitConst);
    ASSERT_EQ(negative.valueKind, 0x06);
    // Infinity is stored in the pool like any other double, and equality is enough to check it,
    // which would not be true of NaN.
    EXPECT_EQ(block->doubles.at(negative.valueIndex), -INFINITY);
    // Computed at class initialization: the block keeps the type's default.
    EXPECT_EQ(trait(numberStatics, "MIN_VALUE", kTraitConst).valueIndex, 0u);
    const abcread::Trait& intMin = trait(intStatics, "MIN_VALUE", kTraitConst);
    ASSERT_EQ(intMin.valueKind, 0x03);
    // The literal is a negated 2147483648, which does not fit a 32-bit int and so has a wider
    // type. The comparison still holds, as the pool's value is widened to match.
    EXPECT_EQ(block->ints.at(intMin.valueIndex), -2147483648);
    const abcread::Trait& numeric = trait(arrayStatics, "NUMERIC", kTraitConst);
    ASSERT_EQ(numeric.valueKind, 0x04);
    EXPECT_EQ(block->uints.at(numeric.valueIndex), 16u);
    const abcread::Trait& as3ns = trait(jsonStatics, "JSON::as3ns", kTraitConst);
    ASSERT_EQ(as3ns.valueKind, 0x08);
    // A namespace constant takes two steps to resolve: the index gives the namespace, whose URI is
    // in turn an index into the strings. This is the URI seen as a prefix in the AS3 member names
    // above.
    EXPECT_EQ(block->strings.at(block->namespaces.at(as3ns.valueIndex).uri), "vantor:AS3:builtin");
    const abcread::Trait& amf3 = trait(encodingStatics, "AMF3", kTraitConst);
    ASSERT_EQ(amf3.valueKind, 0x04);
    EXPECT_EQ(block->uints.at(amf3.valueIndex), 3u);

    // Parameter defaults: split's limit, lastIndexOf's start, wait's timeout.
    const abcread::Method& split = block->methods[B::String::instance::method::AS3_split];
    // The optionals belong to the last parameters, in order, so with two entries the first is the
    // delimiter's and the second the limit's.
    ASSERT_EQ(split.optionals.size(), 2u);
    EXPECT_EQ(split.optionals[0].index, 0u);  // undefined: the type's default
    ASSERT_EQ(split.optionals[1].kind, 0x04);
    // 4294967295 is 2^32 - 1, the largest uint. It has to come from the uint pool, because it does
    // not fit an int.
    EXPECT_EQ(block->uints.at(split.optionals[1].index), 4294967295u);
    const abcread::Method& wait = block->methods[B::vantor_concurrent_Condition::instance::method::wait];
    ASSERT_EQ(wait.optionals.size(), 1u);
    ASSERT_EQ(wait.optionals[0].kind, 0x03);
    // The default timeout is negative, so it is stored as an int, unlike split's limit.
    EXPECT_EQ(block->ints.at(wait.optionals[0].index), -1);
    const abcread::Method& push = block->methods[B::Array::instance::method::AS3_push];
    EXPECT_EQ(push.flags & 0x04, 0x04);  // rest
    const abcread::Method& utc = block->methods[B::Date::statics::method::UTC];
    EXPECT_EQ(utc.flags & 0x10, 0x10);  // further arguments dropped
    EXPECT_EQ(utc.paramCount, 7u);
    // With seven parameters and five defaults, the first two have to be passed by the caller.
    EXPECT_EQ(utc.optionals.size(), 5u);
    const abcread::Method& setHours = block->methods[B::Date::instance::method::AS3_setHours];
    EXPECT_EQ(setHours.flags & 0x01, 0x01);  // uses arguments
}

}  // namespace
