#pragma once
// A style sheet for text field tests whose styles are built in the test; string
// properties stay unset, so the records hold only the core's empty string.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "storage/sharedobject/TextFormatRecord.h"
#include "text/classic/StyleSheet.h"

namespace rendertest {

struct TestStyleSheet : textclassic::StyleSheetImpl {
    explicit TestStyleSheet(Quenvar::AvmCore* core) : core(core) {}
    storage::TextFormatRecord& style(const std::string& key) {
        auto& slot = styles[key];
        if (!slot) slot = std::make_unique<storage::TextFormatRecord>(core);
        return *slot;
    }
    const storage::TextFormatRecord* getStyle(std::string_view key) override {
        auto found = styles.find(std::string(key));
        return found == styles.end() ? nullptr : found->second.get();
    }
    Quenvar::AvmCore* core;
    std::map<std::string, std::unique_ptr<storage::TextFormatRecord>> styles;
};

}  // namespace rendertest
