// The constants the database natives read by name from their classes: open modes,
// column name styles, lock types, collations and the operations errors name.

#include <string>

#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

// Looks each constant up on its script class and compares its text with a literal, so a renamed
// member or changed value fails with the class and member named. The fixture has to load the API
// library before definition can find the classes. One lookup runs the other way and expects
// undefined for a name that must not exist.
class SqlConstantsTest : public WorkerWorldTest {
protected:
    // The base has to build the script world first, because the library is loaded into it.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
};

TEST_F(SqlConstantsTest, TheDatabaseClassesHoldTheValuesTheNativesCompareWith) {
    // Rows put the package first, while definition takes the class name first, so the loop passes
    // the two in swapped order.
    struct Case {
        const char* package;
        const char* className;
        const char* name;
        const char* value;
    };
    // The values are case sensitive and need not be the lower-cased name: NO_CASE is noCase and
    // ROLLBACK_TO_SAVEPOINT is rollbackToSavepoint, while CREATE is plain create.
    const Case cases[] = {
        {"vantor.data", "SQLMode", "CREATE", "create"},
        {"vantor.data", "SQLMode", "READ", "read"},
        {"vantor.data", "SQLMode", "UPDATE", "update"},
        {"vantor.data", "SQLColumnNameStyle", "DEFAULT", "default"},
        {"vantor.data", "SQLColumnNameStyle", "SHORT", "short"},
        {"vantor.data", "SQLColumnNameStyle", "LONG", "long"},
        {"vantor.data", "SQLTransactionLockType", "DEFERRED", "deferred"},
        {"vantor.data", "SQLTransactionLockType", "IMMEDIATE", "immediate"},
        {"vantor.data", "SQLTransactionLockType", "EXCLUSIVE", "exclusive"},
        {"vantor.data", "SQLCollationType", "BINARY", "binary"},
        {"vantor.data", "SQLCollationType", "NO_CASE", "noCase"},
        {"vantor.errors", "SQLErrorOperation", "ANALYZE", "analyze"},
        {"vantor.errors", "SQLErrorOperation", "ATTACH", "attach"},
        {"vantor.errors", "SQLErrorOperation", "BEGIN", "begin"},
        {"vantor.errors", "SQLErrorOperation", "CLOSE", "close"},
        {"vantor.errors", "SQLErrorOperation", "COMMIT", "commit"},
        {"vantor.errors", "SQLErrorOperation", "COMPACT", "compact"},
        {"vantor.errors", "SQLErrorOperation", "DEANALYZE", "deanalyze"},
        {"vantor.errors", "SQLErrorOperation", "DETACH", "detach"},
        {"vantor.errors", "SQLErrorOperation", "EXECUTE", "execute"},
        {"vantor.errors", "SQLErrorOperation", "OPEN", "open"},
        {"vantor.errors", "SQLErrorOperation", "REENCRYPT", "reencrypt"},
        {"vantor.errors", "SQLErrorOperation", "RELEASE_SAVEPOINT", "releaseSavepoint"},
        {"vantor.errors", "SQLErrorOperation", "ROLLBACK", "rollback"},
        {"vantor.errors", "SQLErrorOperation", "ROLLBACK_TO_SAVEPOINT", "rollbackToSavepoint"},
        {"vantor.errors", "SQLErrorOperation", "SCHEMA", "schema"},
        {"vantor.errors", "SQLErrorOperation", "SET_SAVEPOINT", "setSavepoint"},
    };
    // textOf gives a std::string, so the comparison with the literal is by characters and not by
    // pointer.
    for (const Case& c : cases)
        EXPECT_EQ(textOf(get(definition(c.className, c.package), c.name)), c.value)
            << c.className << "." << c.name;
    // A cancel never fails, so errors name no such operation.
    EXPECT_EQ(get(definition("SQLErrorOperation", "vantor.errors"), "CANCEL"), kUndefinedAtom);
}

}  // namespace
}  // namespace Quenvar
