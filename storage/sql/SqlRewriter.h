#pragma once
// Script SQL as the dialect means it, rewritten into SQL that SQLite runs as written.
//
// The rewriter reads the first statement of the text with the layer's own tokenizer and
// changes only what the dialect asks for; anything it does not recognise is left as it
// is, and so is everything after the first statement. No value from outside ever enters
// the text: parameters stay parameters, and the only words added are the layer's
// conversion functions, integer literals and names taken from the statement itself.
//
// - The bare words TRUE and FALSE (any letter case, not quoted) become 1 and 0.
// - Values written into a table by INSERT (and REPLACE, INSERT OR ...) with VALUES rows
//   or a SELECT, by UPDATE ... SET and by an upsert's DO UPDATE SET pass through the
//   conversion function of their column's affinity (SqlConversions.h). A value that is
//   exactly one parameter tells a TEXT column's conversion the parameter's index, so a
//   date-marked parameter becomes the date text. The rows of INSERT ... SELECT are
//   converted as `WITH "__store"(c1, ...) AS (select) SELECT f1(c1), ... FROM "__store"`;
//   a result column of a plain SELECT (no compound) that is exactly one parameter gives
//   a TEXT column's conversion that parameter's index.
// - CAST targets convert by the dialect's affinity: a type whose affinity SQLite reads
//   otherwise is written as SQLite's name for the dialect's affinity, a DATE, BOOLEAN,
//   OBJECT, XML or XMLLIST cast leaves the value as it is, a cast to a BYTEARRAY type
//   casts to BLOB and adds the ByteArray header (not in CREATE statements, whose text
//   is stored in the file and must not depend on the layer's functions). A parameter
//   alone cast to a TEXT type passes through the TEXT conversion with its index first,
//   so a date-marked parameter casts to its date text.
// - A row id (rowid, oid, _rowid_) compared by = or == with one string or parameter
//   looks it up through the INTEGER conversion, so text that is no number fails.
// - In CREATE TABLE, a single-column ascending primary key declared exactly INT or UINT
//   is declared INTEGER, followed by a comment holding the type as written
//   ("id INTEGER/*INT*/ PRIMARY KEY"), which makes it the row id alias; the schema keeps
//   that text, so every later open (and any other reader of the file) sees the alias,
//   and the schema loader reports the type the script wrote (sqlDeclaredRowIdTypes).
// - In CREATE TABLE and ALTER TABLE ... ADD, a column whose affinity keeps text (TEXT)
//   or every value (NONE, OBJECT, BYTEARRAY, XML, XMLLIST) as it is, but whose type name
//   SQLite reads as numeric (String, Object, XML ...), gets SQLite's storage class as one
//   more word of its type behind a marking comment ("s String /*stored as*/ TEXT"), so
//   SQLite does not turn "007" into 7; sqlDeclaredTypeAsWritten gives the type back.
// - Below format version 300000, the INSERT, UPDATE and DELETE statements of a trigger
//   body lose their database qualifier and UPDATE and DELETE their INDEXED BY and NOT
//   INDEXED clauses, and an ON or USING clause on the first table of a FROM clause is
//   left out (there is no join for it to constrain). Below 200000, a column's DEFAULT
//   ("word") becomes DEFAULT ('word').
//   Trigger bodies are otherwise left alone: their text is stored, and values their
//   statements write are not converted.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace storage {

struct SqlTableColumn {
    std::u16string name;
    char affinity = 'b';  // SqlDialect.h's codes
};

// What the rewriter needs to know of the database.
class SqlRewriteSource {
public:
    virtual ~SqlRewriteSource() = default;
    // The columns a row of the table holds, in order (no hidden or generated ones); false
    // when no such table exists or it is a view. An empty schema searches as SQLite does.
    virtual bool tableColumns(const std::u16string& schema, const std::u16string& table,
                              std::vector<SqlTableColumn>& columns) = 0;
    // The number of result columns of a select, -1 when it does not prepare.
    virtual int resultColumnCount(const std::u16string& select) = 0;
};

std::u16string rewriteScriptSql(const std::u16string& text, int32_t formatVersion, SqlRewriteSource& source);

// A declared type without the storage class the rewriter added to it.
std::string sqlDeclaredTypeAsWritten(const std::string& declaredType);

// A schema object's text without the marks the rewriter wrote into column types:
// "INTEGER/*INT*/" is "INT" again and the added storage classes are gone.
std::string sqlSchemaTextAsWritten(const std::string& text);

// The types a CREATE TABLE text declared for the columns the rewriter made row id
// aliases: (column name, type as written), e.g. ("id", "UINT").
std::vector<std::pair<std::string, std::string>> sqlDeclaredRowIdTypes(const std::string& createText);

}  // namespace storage
