// Finds the stub for an import by DLL and function name.
#include <iterator>

#include "host/base/ascii_case.h"
#include "host/exchange/system_dlls.h"
#include "host/stubs/stub_api.h"

namespace host::stubs {
namespace {

// One table per DLL a module may import, in the order of that list.
constexpr const StubLibrary* kLibraries[] = {&kKernel32, &kUser32, &kWinmm, &kMsvcrt};
static_assert(std::size(kLibraries) == std::size(kSystemDlls));

// A DLL name without its ".dll" suffix, in any case.
std::string_view stem(std::string_view name) {
    if (name.size() > 4 && same_name(name.substr(name.size() - 4), ".dll")) name.remove_suffix(4);
    return name;
}

// DLL names compare without case and without the ".dll" suffix, as Windows matches them.
bool same_dll(std::string_view import_name, std::string_view library) {
    return same_name(stem(import_name), stem(library));
}

}  // namespace

std::span<const StubLibrary* const> stub_libraries() { return kLibraries; }

const StubSpec* find_stub(std::string_view dll, std::string_view name) {
    for (const StubLibrary* library : kLibraries) {
        if (!same_dll(dll, library->dll)) continue;
        for (const StubSpec& spec : library->stubs)
            if (name == spec.name) return &spec;
    }
    return nullptr;
}

}  // namespace host::stubs
