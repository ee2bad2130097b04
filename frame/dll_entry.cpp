// Library entry of the Windows module. The module links without the compiler's start
// files, so there is no runtime start-up and no TLS directory.
#include <cstdint>

extern "C" __attribute__((stdcall, used)) int32_t gauge_dll_entry(void* /*instance*/,
                                                                uint32_t /*reason*/,
                                                                void* /*reserved*/) {
    return 1;
}
