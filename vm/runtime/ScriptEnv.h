#pragma once
// ScriptEnv lives with the other method environments.

#include "vm/methods/MethodEnv.h"
