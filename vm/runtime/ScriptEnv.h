#pragma once
// ScriptEnv lives with the other method environments.

#include "methods/MethodEnv.h"
