// Helpers shared by the emulator tests: fixture paths, guest memory access and errors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/module/emulated_runtime.h"
#include "host/base/hex.h"
#include "host/pe/pe_image.h"

namespace emu_test {

inline std::string fixture_path(const std::string& name) {
    return std::string(EMULATOR_FIXTURE_DIR) + "/" + name + ".dll";
}

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::unique_ptr<host::ModuleRuntime> load(const std::string& name,
                                                 const host::EmulatorOptions& options = {}) {
    return host::load_emulated_module(fixture_path(name), options);
}

// A click position record in guest memory.
inline host::Addr put_point(host::ModuleRuntime& rt, int32_t x, int32_t y) {
    host::Addr p = rt.allocate(8);
    rt.write(p, x);
    rt.write(p + 4, y);
    return p;
}

inline uint32_t u32_at(const host::ModuleRuntime& rt, const std::string& export_name, unsigned index = 0) {
    return rt.read<uint32_t>(rt.export_address(export_name) + 4 * index);
}

// A NUL-terminated copy of `text` in host memory of the guest.
inline host::Addr put_string(host::ModuleRuntime& rt, const std::string& text) {
    host::Addr at = rt.allocate(text.size() + 1);
    rt.write(at, text.c_str(), text.size() + 1);
    return at;
}

inline std::string read_bytes(const host::ModuleRuntime& rt, host::Addr address, std::size_t size) {
    std::string bytes(size, '\0');
    rt.read(address, bytes.data(), size);
    return bytes;
}

// The message of the HostError that `action` throws; a test failure if it throws none.
template <typename Action>
std::string host_error(Action&& action) {
    try {
        action();
    } catch (const host::HostError& e) {
        return e.what();
    }
    ADD_FAILURE() << "expected a HostError";
    return {};
}

inline bool one_line(const std::string& message) {
    return !message.empty() && message.find('\n') == std::string::npos;
}

// The hexadecimal number that follows `marker` in `message`, or 0.
inline uint64_t hex_after(const std::string& message, const std::string& marker) {
    auto at = message.find(marker);
    if (at == std::string::npos) return 0;
    return std::strtoull(message.c_str() + at + marker.size(), nullptr, 16);
}

inline std::string hex32(uint64_t value) { return host::hex(value, {.digits = 8}); }

}  // namespace emu_test
