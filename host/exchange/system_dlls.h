// The DLLs a module may import: every machine the simulator runs on has them, and the host
// has one stub table for each. The one list; the checks, the stubs and the help derive from it.
#pragma once

#include <string_view>

namespace host {

inline constexpr std::string_view kKernel32Dll = "KERNEL32.dll";
inline constexpr std::string_view kUser32Dll = "USER32.dll";
inline constexpr std::string_view kWinmmDll = "WINMM.dll";
inline constexpr std::string_view kMsvcrtDll = "msvcrt.dll";

// As the modules name them.
inline constexpr std::string_view kSystemDlls[] = {kKernel32Dll, kUser32Dll, kWinmmDll, kMsvcrtDll};

}  // namespace host
