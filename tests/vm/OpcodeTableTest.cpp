#include <gtest/gtest.h>

#include <cstdint>

#include "tools/gen/Assembler.h"
#include "vm/verify/OpcodeTable.h"

namespace Quenvar {

namespace {

// The block generator's assembler keeps a list of mnemonics of its own, since tools use
// nothing of the VM. A byte it wrote under another name than the VM's, or a byte the
// verifier refuses, would make a generated body run other instructions than it spells.
TEST(OpcodeTable, TheAssemblerWritesExactlyTheInputOpcodesUnderTheirNames) {
    for (int code = 0; code < 256; ++code) {
        const char* expected = isInputOpcode(uint8_t(code)) ? opcodeTable[code].name : nullptr;
        EXPECT_STREQ(abcgen::decl::mnemonicOf(uint8_t(code)), expected) << "byte " << code;
    }
}

}  // namespace

}  // namespace Quenvar
