// The runtime a fuzz target runs on: the core, the variable store and the
// evaluator, started once per process, the trace log off.
#pragma once
#include <cstdlib>

#include "core/runtime_core.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"

inline void fuzzRuntimeStart() {
    static const bool ready = [] {
        rt::StrStackConfigure(512);
        if (rt::CoreInit() || rt::varInit() || rt::evalInit()) std::abort();
        rt::sysSet(rt::SysVar::TRACE, 0);
        return true;
    }();
    (void)ready;
}
