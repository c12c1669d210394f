// Bytes from outside as script SQL for the statement rewriter over a fixed made-up
// schema: the first byte picks the format version, the rest are UTF-16 code units
// (little-endian; an odd last byte is dropped). Whatever the text, the rewritten text
// keeps every parameter of the original, in order and with its index, and the balance
// of its parentheses; its own comments, strings and quoted names stay as they were.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/sql/SqlRewriter.h"
#include "storage/sql/SqlTokenizer.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

class FuzzSchema final : public storage::SqlRewriteSource {
public:
    bool tableColumns(const std::u16string& schema, const std::u16string& table,
                      std::vector<storage::SqlTableColumn>& columns) override {
        if (!schema.empty() && schema != u"main") return false;
        if (table == u"t") {
            columns = {{u"a", 'd'}, {u"b", 'g'}, {u"c", 'a'}, {u"d", 'f'}, {u"e", 'i'}};
            return true;
        }
        if (table == u"u") {
            columns = {{u"x", 'c'}};
            return true;
        }
        return false;
    }
    // As many columns as the text has commas outside parentheses, plus one.
    int resultColumnCount(const std::u16string& select) override {
        int depth = 0;
        int count = 1;
        for (char16_t c : select) {
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            if (c == ',' && depth == 0) ++count;
        }
        return count;
    }
};

struct Shape {
    std::vector<std::u16string> parameters;
    std::vector<int> indexes;
    long balance = 0;
};

Shape shapeOf(const std::u16string& text) {
    Shape shape;
    for (const storage::SqlToken& token : storage::tokenizeSql(text)) {
        const std::u16string piece = text.substr(token.begin, token.end - token.begin);
        if (token.kind == storage::SqlTokenKind::kParameter) {
            shape.parameters.push_back(piece);
            shape.indexes.push_back(token.parameterIndex);
        }
        if (token.kind == storage::SqlTokenKind::kPunctuation)
            shape.balance += piece == u"(" ? 1 : piece == u")" ? -1 : 0;
    }
    return shape;
}

constexpr int32_t kVersions[] = {0, 199999, 299999, 2800000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t version = kVersions[data[0] % 4];
    std::u16string text;
    for (size_t i = 1; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | data[i + 1] << 8));
    FuzzSchema schema;
    const std::u16string rewritten = storage::rewriteScriptSql(text, version, schema);
    const Shape before = shapeOf(text);
    const Shape after = shapeOf(rewritten);
    check(before.parameters == after.parameters);
    check(before.indexes == after.indexes);
    check(before.balance == after.balance);
    storage::sqlDeclaredRowIdTypes(std::string(text.begin(), text.end()));
    return 0;
}
