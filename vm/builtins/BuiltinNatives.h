#pragma once
// The C++ classes that handle the builtin block's natives, for its generated record.
// A class's header joins this list when its declaration file stops being pending.
#include "builtins/objects/ArrayClass.h"
#include "builtins/objects/ArrayObject.h"
#include "builtins/regexp/RegExpClass.h"
#include "builtins/regexp/RegExpObject.h"
#include "builtins/strings/IntClass.h"
#include "builtins/strings/MathClass.h"
#include "builtins/strings/NumberClass.h"
#include "builtins/strings/UIntClass.h"
#include "runtime/ErrorClass.h"
#include "runtime/ErrorObject.h"
#include "runtime/Toplevel.h"
