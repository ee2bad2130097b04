/*
 * Turns a symbol list into a name-to-address map and reads 32-bit words of a loaded gauge through
 * it. The constructor ties the list to the running module at one shared point, Linkage; a read
 * then adds the symbol's distance from that point to the loaded address.
 */
#include "tests/support/state_words.h"

#include <fstream>
#include <sstream>

#include "tests/support/gauge_list.h"

namespace testing_support {

// Beside the module's build: the .gau's own is written before it is stripped.
std::string symbols_path(Backend backend, const std::string& module) {
    const bool fixture = test_gauge(module).fixture;
    if (backend == Backend::native)
        return std::string(fixture ? NATIVE_FIXTURE_DIR : NATIVE_MODULE_DIR) + "/" + module + ".syms";
    return std::string(I686_BUILD_DIR) + (fixture ? "/fixtures/" : "/") + module + ".syms";
}

StateWords::StateWords(const std::string& symbols_file, const host::InProcessGaugeHost& gauge) : gauge_(gauge) {
    std::ifstream in(symbols_file);
    if (!in) throw host::HostError(symbols_file + ": cannot open the symbol list");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line without address, type and name is skipped; getline keeps a name with blanks
        // whole.
        if (!(fields >> address >> type) || !std::getline(fields >> std::ws, name)) continue;
        symbols_[name] = std::stoull(address, nullptr, 16);
    }
    auto linkage = symbols_.find("Linkage");
    if (linkage == symbols_.end()) linkage = symbols_.find("_Linkage");
    if (linkage == symbols_.end()) throw host::HostError(symbols_file + ": no Linkage symbol");
    // Stored under the plain name, so read needs one key whichever spelling the list had.
    symbols_["Linkage"] = linkage->second;
    linkage_ = gauge.runtime().export_address("Linkage");
}

int32_t StateWords::read(const std::string& name) const {
    auto it = symbols_.find(name);
    if (it == symbols_.end()) throw host::HostError("no symbol " + name);
    // With Linkage listed at 0x1000, a symbol at 0x1010 is read 16 bytes past linkage_.
    return gauge_.runtime().read<int32_t>(linkage_ + (it->second - symbols_.at("Linkage")));
}

}  // namespace testing_support
