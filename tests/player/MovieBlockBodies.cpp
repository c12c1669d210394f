// The movie blocks' class initializers: each records its block's entry script, one
// then throws.

#include "FirstBlockCode.h"
#include "SecondBlockCode.h"
#include "ThrowingBlockCode.h"
#include "tests/player/MovieBlockLog.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace movietest {

std::vector<std::string>& movieBlockLog() {
    thread_local std::vector<std::string> log;
    return log;
}

}  // namespace movietest

namespace abcblock::FirstBlock::code {

Quenvar::Atom test_blocks_FirstRan_cinit(Quenvar::ClassClosure*, Quenvar::MethodEnv*) {
    movietest::movieBlockLog().push_back("first");
    return Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::FirstBlock::code

namespace abcblock::SecondBlock::code {

Quenvar::Atom test_blocks_SecondRan_cinit(Quenvar::ClassClosure*, Quenvar::MethodEnv*) {
    movietest::movieBlockLog().push_back("second");
    return Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::SecondBlock::code

namespace abcblock::ThrowingBlock::code {

Quenvar::Atom test_blocks_Thrower_cinit(Quenvar::ClassClosure*, Quenvar::MethodEnv* env) {
    movietest::movieBlockLog().push_back("throwing");
    env->toplevel()->throwError(Quenvar::ErrorId::InvalidParam);
    return Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::ThrowingBlock::code
