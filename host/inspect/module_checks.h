// What every gauge module needs to load on a machine the simulator runs on, whoever built it:
// the checks `info --check` runs and the release test applies to our own modules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/exchange/system_dlls.h"
#include "host/inspect/sse_scan.h"
#include "host/pe/pe_image.h"

namespace host::inspect {

// One of kSystemDlls (host/exchange/system_dlls.h), in any case, as the Windows loader matches.
bool is_system_dll(std::string_view dll);

// "KERNEL32, USER32, WINMM and msvcrt"
std::string system_dll_names();

struct CheckResult {
    std::string_view name;              // "imports only from KERNEL32, ..."
    std::vector<std::string> problems;  // one line each; none when it passed
};

std::size_t check_count();
// Every check's name, in order.
std::vector<std::string> check_names();

// Every check, in order, with what it found.
std::vector<CheckResult> check_module(const pe::Image& image, const SseScan& sse);

// Just the problems of all checks, one line each; empty when the module passes.
std::vector<std::string> module_problems(const pe::Image& image, const SseScan& sse);

}  // namespace host::inspect
