// Finds the stub for an import by DLL and function name.
#include <algorithm>
#include <cctype>

#include "host/stubs/stub_api.h"

namespace host::stubs {
namespace {

// DLL names compare without case and without the ".dll" suffix, as Windows matches them.
bool same_dll(std::string_view import_name, std::string_view library) {
    std::string name(import_name);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
    return name == library;
}

}  // namespace

const StubSpec* find_stub(std::string_view dll, std::string_view name) {
    for (const StubLibrary* library : {&kMsvcrt, &kUser32, &kWinmm, &kKernel32}) {
        if (!same_dll(dll, library->dll)) continue;
        for (const StubSpec& spec : library->stubs)
            if (name == spec.name) return &spec;
    }
    return nullptr;
}

}  // namespace host::stubs
