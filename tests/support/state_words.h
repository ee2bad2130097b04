// Reads a module's state words by name, through the symbol list kept at build time.
// Addresses are taken relative to the exported Linkage record, so the same list serves
// wherever the module was loaded.
#pragma once

#include <map>
#include <string>

#include "host/gauge/in_process_gauge_host.h"
#include "tests/support/backends.h"

namespace testing_support {

std::string symbols_path(Backend backend, const std::string& module);

class StateWords {
public:
    StateWords(const std::string& symbols_file, const host::InProcessGaugeHost& gauge);
    int32_t read(const std::string& name) const;  // e.g. "brevanolis::power_on"

private:
    const host::InProcessGaugeHost& gauge_;
    std::map<std::string, uint64_t> symbols_;
    host::Addr linkage_ = 0;
};

}  // namespace testing_support
