// Host implementations of the Windows functions an emulated module imports. Each DLL has
// one table (in its own file) that names every stub with its calling convention; the
// argument words follow from the implementation's own parameters, so the stack clean-up
// of a stdcall stub cannot drift from what it reads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "host/module/module_runtime.h"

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

// A guest pointer argument: the address, which the stub reads through StubContext.
struct GuestPtr {
    uint32_t address;
    bool null() const { return address == 0; }
};
// The last parameter of a variadic stub: the argument words from `first` on.
struct VarArgs {
    unsigned first;
};

// A stub implementation's parameters after its leading ones, each one argument word, in
// the order they lie on the stack; decoded left to right before the stub runs.
template <class... A>
struct StubArgs {
    static constexpr bool varargs = [] {
        bool last = false;
        ((last = std::is_same_v<A, VarArgs>), ...);
        return last;
    }();
    static constexpr unsigned words = sizeof...(A) - (varargs ? 1 : 0);

    template <class T>
    static T word(StubContext& ctx, unsigned index) {
        if constexpr (std::is_same_v<T, VarArgs>) {
            return VarArgs{index};
        } else if constexpr (std::is_same_v<T, GuestPtr>) {
            return GuestPtr{ctx.arg(index)};
        } else {
            static_assert(std::is_integral_v<T> && sizeof(T) == 4, "an argument word is 32 bits");
            return static_cast<T>(ctx.arg(index));
        }
    }
    static std::tuple<A...> decode(StubContext& ctx) { return decode(ctx, std::index_sequence_for<A...>{}); }

private:
    template <std::size_t... I>
    static std::tuple<A...> decode(StubContext& ctx, std::index_sequence<I...>) {
        static_assert(!(std::is_same_v<A, VarArgs> || ...) || varargs, "VarArgs comes last");
        return std::tuple<A...>{word<A>(ctx, static_cast<unsigned>(I))...};  // braces: left to right
    }
};

template <class F> struct StubSignature;
template <class... A> struct StubSignature<StubResult (*)(StubContext&, A...)> : StubArgs<A...> {};

// A table row for `Fn`, e.g. stdcall_stub<&PlaySoundA_>("PlaySoundA").
template <auto Fn, CallConv Conv>
constexpr StubSpec make_stub(const char* name) {
    using Sig = StubSignature<decltype(Fn)>;
    static_assert(Conv == CallConv::cdecl_ || !Sig::varargs, "stdcall cannot take varargs");
    StubFn call = [](StubContext& ctx) {
        return std::apply([&ctx](auto... args) { return Fn(ctx, args...); }, Sig::decode(ctx));
    };
    return {name, Conv, Sig::words, Sig::varargs, call};
}
template <auto Fn> constexpr StubSpec stdcall_stub(const char* name) { return make_stub<Fn, CallConv::stdcall_>(name); }
template <auto Fn> constexpr StubSpec cdecl_stub(const char* name) { return make_stub<Fn, CallConv::cdecl_>(name); }

struct StubLibrary {
    const char* dll;  // matched without case and without the ".dll" suffix
    std::span<const StubSpec> stubs;
};

extern const StubLibrary kMsvcrt;
extern const StubLibrary kUser32;
extern const StubLibrary kWinmm;
extern const StubLibrary kKernel32;

// The stub for an import, or nullptr when there is none.
const StubSpec* find_stub(std::string_view dll, std::string_view name);

}  // namespace host::stubs
