/*
 * Checks that a fault switch handed to AbcWriter::bytes damages one chosen field of a sound block
 * and nothing else. Each table row describes the damage as byte edits to the hand-written small
 * block, and the writer's faulty output must equal the edited copy in full. Truncation is compared
 * with a plain prefix instead. The last test covers switches that name an entry or section which
 * cannot carry the damage; these must throw.
 */
#include "tools/abc/AbcFault.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/tools/SmallBlock.h"
#include "tools/abc/AbcWriter.h"

using namespace abcgen;
using Bytes = std::vector<uint8_t>;

namespace {

// Replace `before` at `offset` of the sound block with `after`.
struct Edit {
    // Counted in the unedited block, even when an earlier edit of the same case changes the
    // length.
    size_t offset;
    // What the sound block must hold here; applyEdits checks it, so a wrong offset shows up as a
    // failure. An empty list makes the edit a pure insertion.
    Bytes before;
    // May be longer than `before`: the int pool count grows from one byte to two, because 200 - 4
    // = 196 is written 0xC4 0x01.
    Bytes after;
};

// The second member of the switch is a section number for count faults and otherwise the number of
// the entry, trait list or trait to damage. Namespaces, sets and multinames count from 1, as entry
// 0 is not written; methods, bodies, trait lists and traits count from 0.
struct FaultCase {
    const char* what;
    AbcFaultSwitch fault;
    std::vector<Edit> edits;  // in increasing offset order
};

uint32_t section(AbcSection s) {
    return static_cast<uint32_t>(s);
}

// The 16 bytes at offsets 170 to 185 of the small block, right after the body count. The duplicate
// body case inserts them again at 186 and raises the count from 2 to 3, so the copy directly
// follows its original.
const Bytes firstBody = {0x03, 0x02, 0x01, 0x01, 0x02, 0x03, 0xD0, 0x30,
                         0x47, 0x01, 0x00, 0x01, 0x02, 0x03, 0x02, 0x00};

// Offsets are those of the hand-written small block: strings at 25, namespaces
// at 59, sets at 66, multinames at 70, methods at 97, metadata at 123, classes
// at 128, scripts at 162, bodies at 169; 200 bytes in all.
const FaultCase faultCases[] = {
    {"version", {AbcFault::UnacceptedVersion}, {{2, {0x2E}, {0x2D}}}},
    // A count c of a section whose count sits at p in a block of 200 bytes is 200 - p - 1 + 1.
    {"int pool count",
     {AbcFault::CountExceedsBytesLeft, section(AbcSection::IntPool)},
     {{4, {0x02}, {0xC4, 0x01}}}},
    {"string pool count",
     {AbcFault::CountExceedsBytesLeft, section(AbcSection::StringPool)},
     {{25, {0x0C}, {0xAF, 0x01}}}},
    {"multiname pool count",
     {AbcFault::CountExceedsBytesLeft, section(AbcSection::MultinamePool)},
     {{70, {0x0A}, {0x82, 0x01}}}},
    {"method count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::Methods)}, {{97, {0x04}, {0x67}}}},
    {"class count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::Classes)}, {{128, {0x01}, {0x48}}}},
    {"script count",
     {AbcFault::CountExceedsBytesLeft, section(AbcSection::Scripts)},
     {{162, {0x01}, {0x26}}}},
    {"body count",
     {AbcFault::CountExceedsBytesLeft, section(AbcSection::MethodBodies)},
     {{169, {0x02}, {0x1F}}}},
    {"set size", {AbcFault::SetSizeExceedsBytesLeft, 1}, {{67, {0x02}, {0x85, 0x01}}}},
    {"instance trait count", {AbcFault::TraitCountExceedsBytesLeft, 0}, {{135, {0x02}, {0x41}}}},
    {"activation trait count", {AbcFault::TraitCountExceedsBytesLeft, 4}, {{194, {0x01}, {0x06}}}},
    {"namespace kind", {AbcFault::NamespaceKindUnknown, 2}, {{62, {0x05}, {0x01}}}},
    {"namespace URI", {AbcFault::NamespaceUriPastStringPool, 1}, {{61, {0x01}, {0x0C}}}},
    {"set member 0", {AbcFault::NamespaceSetMemberZero, 1}, {{68, {0x01}, {0x00}}}},
    {"set member past pool", {AbcFault::NamespaceSetMemberPastPool, 1}, {{68, {0x01}, {0x04}}}},
    {"multiname kind", {AbcFault::MultinameKindUnknown, 4}, {{80, {0x09}, {0x08}}}},
    {"QName name", {AbcFault::MultinameNamePastStringPool, 1}, {{73, {0x02}, {0x0C}}}},
    {"Multiname name", {AbcFault::MultinameNamePastStringPool, 4}, {{81, {0x05}, {0x0C}}}},
    {"QName namespace", {AbcFault::MultinameNamespacePastPool, 2}, {{75, {0x01}, {0x04}}}},
    {"Multiname set", {AbcFault::MultinameSetPastPool, 4}, {{82, {0x01}, {0x02}}}},
    {"TypeName base is a TypeName", {AbcFault::TypeNameBaseIsTypeName, 6}, {{87, {0x05}, {0x06}}}},
    {"TypeName base past pool", {AbcFault::TypeNameBasePastPool, 6}, {{87, {0x05}, {0x0A}}}},
    {"TypeName parameter count", {AbcFault::TypeNameParameterCount, 6}, {{88, {0x01}, {0x02}}}},
    {"TypeName parameter past pool", {AbcFault::TypeNameParameterPastPool, 6}, {{89, {0x03}, {0x0A}}}},
    {"TypeName parameter cycle", {AbcFault::TypeNameParameterCycle, 6}, {{89, {0x03}, {0x06}}}},
    {"oversized index", {AbcFault::OversizedIndex, 0}, {{102, {0x00}, {0x80, 0x80, 0x80, 0x80, 0x04}}}},
    {"native without row", {AbcFault::NativeMethodWithoutRow, 1}, {{114, {0x00}, {0x20}}}},
    {"optional count 0", {AbcFault::OptionalCountZero, 0}, {{104, {0x02}, {0x00}}}},
    {"optional count above params",
     {AbcFault::OptionalCountAboveParams, 0},
     {{104, {0x02, 0x01, 0x03, 0x0C, 0x0C}, {0x03, 0x01, 0x03, 0x0C, 0x0C, 0x0C, 0x0C}}}},
    {"default kind", {AbcFault::DefaultKindIllegal, 0}, {{106, {0x03}, {0x00}}}},
    {"default index", {AbcFault::DefaultIndexPastPool, 0}, {{105, {0x01}, {0x02}}}},
    {"metadata name", {AbcFault::MetadataNamePastStringPool, 0}, {{124, {0x07}, {0x0C}}}},
    {"instance name", {AbcFault::InstanceNamePastMultinamePool, 0}, {{129, {0x01}, {0x0A}}}},
    {"interface count",
     {AbcFault::InterfaceCountOversized, 0},
     {{133, {0x00}, {0x80, 0x80, 0x80, 0x80, 0x01}}}},
    {"initializer bound twice", {AbcFault::InitializerBoundTwice, 0}, {{148, {0x01}, {0x00}}}},
    {"script initializer", {AbcFault::ScriptInitializerPastMethods, 0}, {{163, {0x03}, {0x04}}}},
    {"interface with a body", {AbcFault::InterfaceWithMethodBody, 0}, {{131, {0x09}, {0x0D}}}},
    {"trait name", {AbcFault::TraitNameNotQualified, 0}, {{136, {0x02}, {0x07}}}},
    {"slot value kind", {AbcFault::SlotDefaultKindIllegal, 2}, {{155, {0x04}, {0x00}}}},
    {"trait kind keeps attributes", {AbcFault::TraitKindUnsupported, 1}, {{143, {0x52}, {0x57}}}},
    {"trait kind in a body", {AbcFault::TraitKindUnsupported, 5}, {{196, {0x00}, {0x07}}}},
    {"trait metadata", {AbcFault::TraitMetadataPastCount, 1}, {{147, {0x00}, {0x01}}}},
    {"class trait", {AbcFault::ClassTraitPastClassCount, 4}, {{168, {0x00}, {0x01}}}},
    {"body for native method", {AbcFault::BodyForNativeMethod, 1}, {{118, {0x02}, {0x22}}}},
    {"duplicate body", {AbcFault::DuplicateMethodBody, 0}, {{169, {0x02}, {0x03}}, {186, {}, firstBody}}},
    {"handler variable", {AbcFault::ExceptionVariablePastPool, 0}, {{184, {0x02}, {0x0A}}}},
};

// Takes the block by value, so the shared small block stays intact for the next case.
Bytes applyEdits(Bytes block, const std::vector<Edit>& edits, const char* what) {
    // Working from the last edit to the first keeps the earlier offsets valid. In front-to-back
    // order, an edit that changes the length would shift the bytes which later offsets point at.
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        auto at = block.begin() + static_cast<ptrdiff_t>(edit->offset);
        EXPECT_EQ(Bytes(at, at + static_cast<ptrdiff_t>(edit->before.size())), edit->before) << what;
        // Erase returns the position after the removed bytes, which is where the replacement
        // belongs. The old iterator must not be used again, since erase and insert invalidate it.
        at = block.erase(at, at + static_cast<ptrdiff_t>(edit->before.size()));
        block.insert(at, edit->after.begin(), edit->after.end());
    }
    return block;
}

}  // namespace

TEST(AbcFault, EachSwitchChangesOnlyItsField) {
    AbcWriter writer = test::smallBlock();
    // An assertion rather than an expectation: the offsets in the table mean nothing if the sound
    // block differs.
    ASSERT_EQ(writer.bytes(), test::smallBlockBytes);
    // One writer serves the whole table, so a switch must not leave damage in the writer that
    // would show up in the next case's block. Comparing whole blocks also proves that bytes
    // outside the edits are unchanged.
    for (const FaultCase& c : faultCases)
        EXPECT_EQ(writer.bytes(c.fault), applyEdits(test::smallBlockBytes, c.edits, c.what)) << c.what;
}

TEST(AbcFault, TruncationKeepsThePrefix) {
    AbcWriter writer = test::smallBlock();
    // The cuts leave nothing, part of the four-byte version word, part of the string pool (25 to
    // 58), and all but the last byte.
    for (uint32_t length : {0u, 3u, 50u, 199u}) {
        Bytes expected(test::smallBlockBytes.begin(), test::smallBlockBytes.begin() + length);
        EXPECT_EQ(writer.bytes({AbcFault::TruncatedAt, length}), expected) << length;
    }
    // 200 is the full length, so this cut would return a sound block under the name of a fault.
    EXPECT_THROW(writer.bytes({AbcFault::TruncatedAt, 200}), std::invalid_argument) << "nothing to cut";
}

TEST(AbcFault, SwitchNamingNoFittingEntryIsRefused) {
    struct Case {
        const char* what;
        AbcFaultSwitch fault;
    };
    // Some numbers lie past the end: one class, one script and two bodies give the trait lists 0
    // (instance), 1 (class), 2 (script), 3 and 4 (bodies), so there is no list 5. Others name an
    // entry that exists but has no such field, such as the name of an RTQNameL.
    const Case cases[] = {
        {"no namespace 9", {AbcFault::NamespaceKindUnknown, 9}},
        {"namespace entry 0 is not written", {AbcFault::NamespaceKindUnknown, 0}},
        {"RTQNameL has no name", {AbcFault::MultinameNamePastStringPool, 7}},
        {"a QName is no TypeName", {AbcFault::TypeNameParameterCycle, 1}},
        {"a QName has no set", {AbcFault::MultinameSetPastPool, 1}},
        {"method 1 has no defaults", {AbcFault::OptionalCountZero, 1}},
        {"trait 0 lists no metadata", {AbcFault::TraitMetadataPastCount, 0}},
        {"trait 0 is no class trait", {AbcFault::ClassTraitPastClassCount, 0}},
        {"no trait list 5", {AbcFault::TraitCountExceedsBytesLeft, 5}},
        {"trait 5 has no value", {AbcFault::SlotDefaultKindIllegal, 5}},
        {"no body 2", {AbcFault::DuplicateMethodBody, 2}},
        {"no section 12", {AbcFault::CountExceedsBytesLeft, 12}},
    };
    AbcWriter writer = test::smallBlock();
    for (const Case& c : cases) EXPECT_THROW(writer.bytes(c.fault), std::invalid_argument) << c.what;
}
