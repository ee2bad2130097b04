// Host implementations of the Windows functions an emulated module imports. Each DLL has
// one table (in its own file) that names every stub with its calling convention and
// argument count, so the stack clean-up of each is visible in one place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/base/host_error.h"
#include "host/exchange/module_exchange.h"

namespace host::stubs {

enum class CallConv {
    cdecl_,    // the caller pops the arguments
    stdcall_,  // the callee pops 4 bytes per argument word
};

// What a stub sees of the guest while it runs. Argument words are counted from the first
// argument (the word above the return address).
class StubContext {
public:
    virtual ~StubContext() = default;
    virtual uint32_t arg(unsigned word) = 0;
    virtual void read_memory(uint32_t address, void* out, std::size_t size) = 0;
    // Checked like a write by module code: outside writable memory fails the call.
    virtual void write_memory(uint32_t address, const void* in, std::size_t size) = 0;
    // The guest text at `address` up to its NUL, or its first `limit` characters when no NUL
    // comes before; a caller that needs the terminator asks for one character more.
    virtual std::string read_string(uint32_t address, std::size_t limit) = 0;
    virtual void play_sound(const SoundRequest& request) = 0;
    virtual const std::string& current_stub() const = 0;  // "msvcrt.dll!sprintf", for messages
};

struct StubResult {
    enum class Kind { none, integer, real } kind = Kind::none;
    uint32_t eax = 0;
    double st0 = 0;

    static StubResult none() { return {}; }
    static StubResult integer(uint32_t value) { return {Kind::integer, value, 0}; }
    static StubResult real(double value) { return {Kind::real, 0, value}; }
};

using StubFn = StubResult (*)(StubContext&);

struct StubSpec {
    const char* name;
    CallConv conv;
    unsigned arg_words;  // fixed argument words; stdcall pops exactly these
    bool varargs;        // more arguments may follow (cdecl only)
    StubFn fn;
};

struct StubLibrary {
    std::string_view dll;  // one of kSystemDlls; imports match it without case and ".dll"
    std::span<const StubSpec> stubs;
};

extern const StubLibrary kMsvcrt;
extern const StubLibrary kUser32;
extern const StubLibrary kWinmm;
extern const StubLibrary kKernel32;

// Every library, one for each of kSystemDlls and in its order.
std::span<const StubLibrary* const> stub_libraries();

// The stub for an import, or nullptr when there is none.
const StubSpec* find_stub(std::string_view dll, std::string_view name);

}  // namespace host::stubs
