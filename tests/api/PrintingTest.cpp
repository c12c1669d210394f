// Printing where there are no printers: the job keeps only the three names a script
// gives it, answers every query with an empty value and refuses every printing
// operation with its error; the options keep the print method they are given, checked
// after it is stored; the enumerations hold their texts.

#include <cmath>
#include <string>
#include <vector>

#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

// Each test looks up classes by name in the printing package, builds objects through the
// script-level construct, get, set and call helpers, and compares the resulting atoms with exact
// values. Refusals are caught by running the operation inside raised, which hands back the error
// so its errorId can be checked and the object read again afterwards.
class PrintingTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        // The base fixture is set up first because loadApiLibrary is handed this same object to
        // work on.
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    Atom printing(const char* name) { return definition(name, "vantor.printing"); }
    Atom job() { return keep(construct(printing("PrintJob"))); }
};

TEST_F(PrintingTest, AJobKeepsItsNamesAndAnswersEveryQueryEmpty) {
    const Atom made = job();
    for (const char* name : {"orientation", "printer", "jobName"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isNullAtom(get(made, name))) << "a new job has no name";
        set(made, name, text("Report"));
        EXPECT_EQ(textOf(get(made, name)), "Report");
        set(made, name, kNullObjectAtom);
        EXPECT_TRUE(isNullAtom(get(made, name)));
    }
    set(made, "copies", intToAtom(3));
    // copies was set to 3 just above and must still read 0, so a write to it leaves no trace,
    // unlike the three names.
    for (const char* name : {"copies", "firstPage", "lastPage", "pageWidth", "pageHeight", "paperWidth",
                             "paperHeight", "maxPixelsPerInch"})
        EXPECT_EQ(core->toNumber(get(made, name)), 0) << name;
    EXPECT_EQ(get(made, "isColor"), kFalseAtom);
    EXPECT_EQ(get(made, "paperArea"), kNullObjectAtom);
    EXPECT_EQ(get(made, "printableArea"), kNullObjectAtom);
    // No result is compared for these two calls; they only have to complete, in contrast to the
    // refused operations in the next test.
    call(made, "selectPaperSize", {text("a4")});
    call(made, "terminate");
    // These four are read from the class atom itself, not from a constructed job.
    const Atom cls = printing("PrintJob");
    for (const char* name : {"isSupported", "active", "supportsPageSetupDialog"})
        EXPECT_EQ(get(cls, name), kFalseAtom) << name;
    EXPECT_EQ(get(cls, "printers"), kNullObjectAtom);
}

TEST_F(PrintingTest, EveryPrintingOperationIsRefusedWithItsError) {
    // One job serves every case, so each refusal must leave it usable for the next; jobName is set
    // beforehand as the witness read at the end.
    const Atom made = job();
    set(made, "jobName", text("Kept"));
    const Atom sprite = keep(construct(definition("Sprite", "vantor.display")));
    struct Case {
        const char* method;
        std::vector<Atom> arguments;
        int32_t errorId;
    } cases[] = {
        {"start", {}, 2055}, {"start2", {}, 2055},        {"start2", {kNullObjectAtom, kFalseAtom}, 2055},
        {"send", {}, 2056},  {"addPage", {sprite}, 2057}, {"showPageSetupDialog", {}, 2037},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raised([&] { call(made, c.method, c.arguments); }).errorId, c.errorId) << c.method;
    EXPECT_EQ(textOf(get(made, "jobName")), "Kept") << "a refusal changes nothing";
}

TEST_F(PrintingTest, TheOptionsKeepTheirPrintMethodAndCheckItAfterwards) {
    const Atom options = keep(construct(printing("PrintJobOptions")));
    EXPECT_EQ(get(options, "printAsBitmap"), kFalseAtom);
    // NaN compares unequal even to itself, so the unset resolution needs isnan instead of
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(core->toNumber(get(options, "pixelsPerInch"))));
    EXPECT_TRUE(isNullAtom(get(options, "printMethod")));
    // The first constructor argument becomes printAsBitmap.
    EXPECT_EQ(get(keep(construct(printing("PrintJobOptions"), {kTrueAtom})), "printAsBitmap"), kTrueAtom);
    for (const char* accepted : {"auto", "bitmap", "vector"}) {
        set(options, "printMethod", text(accepted));
        EXPECT_EQ(textOf(get(options, "printMethod")), accepted);
    }
    // Matching is case-sensitive. The loop left "vector" stored, so reading "VECTOR" afterwards
    // shows that the refused text replaced it.
    const Raised refused = raised([&] { set(options, "printMethod", text("VECTOR")); });
    EXPECT_EQ(refused.errorId, 2008);
    EXPECT_EQ(textOf(get(options, "printMethod")), "VECTOR") << "the refused value stays";
    EXPECT_EQ(raised([&] { set(options, "printMethod", kNullObjectAtom); }).errorId, 2008);

    const Atom ui = keep(construct(printing("PrintUIOptions")));
    EXPECT_EQ(core->toNumber(get(ui, "minPage")), 0);
    EXPECT_EQ(core->toNumber(get(ui, "maxPage")), 0);
    EXPECT_EQ(get(ui, "disablePageRange"), kFalseAtom);
}

TEST_F(PrintingTest, AWorkersPlayerMakesNoPrintJob) {
    TestIsolate& primordial = fixture.newIsolate();
    bindToWorker(fixture, &primordial);
    // The error is held in a local so that unbind runs before any expectation is evaluated.
    const Raised refused = raised([&] { job(); });
    unbind();
    EXPECT_EQ(refused.errorId, 3731);
    // This second job must come after unbind, since the same call was refused while bound. The
    // name is compared with the null string atom itself, which is stricter than isNullAtom.
    EXPECT_EQ(get(job(), "jobName"), kNullStringAtom) << "the main player makes one";
}

TEST_F(PrintingTest, TheEnumerationsHoldTheirTexts) {
    // Every value is its constant's name in lower case with digits and underscores kept, so ENV_10
    // gives "env_10".
    struct Case {
        const char* cls;
        const char* name;
        const char* value;
    } cases[] = {
        {"PaperSize", "LETTER", "letter"},
        {"PaperSize", "ENV_10", "env_10"},
        {"PaperSize", "A6", "a6"},
        {"PaperSize", "CHOUKEI4GOU", "choukei4gou"},
        {"PaperSize", "ENV_PERSONAL", "env_personal"},
        {"PrintMethod", "AUTO", "auto"},
        {"PrintMethod", "VECTOR", "vector"},
        {"PrintMethod", "BITMAP", "bitmap"},
        {"PrintJobOrientation", "LANDSCAPE", "landscape"},
        {"PrintJobOrientation", "PORTRAIT", "portrait"},
    };
    // The class is looked up anew for each row, and the failure message names the constant, for
    // example PaperSize.A6.
    for (const Case& c : cases)
        EXPECT_EQ(textOf(get(printing(c.cls), c.name)), c.value) << c.cls << "." << c.name;
}

}  // namespace
}  // namespace Quenvar
