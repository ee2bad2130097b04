// KERNEL32.dll: the gauge modules import nothing from it today; the table is where a
// kernel function gets its stub, and any import not listed fails when it is called.
#include "host/stubs/stub_api.h"

namespace host::stubs {
namespace {

// BOOL DisableThreadLibraryCalls(HMODULE module): the emulator has no threads to notify.
StubResult DisableThreadLibraryCalls_(StubContext&, uint32_t /*module*/) { return StubResult::integer(1); }

constexpr StubSpec kStubs[] = {
    stdcall_stub<&DisableThreadLibraryCalls_>("DisableThreadLibraryCalls"),
};

}  // namespace

const StubLibrary kKernel32{"kernel32", kStubs};

}  // namespace host::stubs
