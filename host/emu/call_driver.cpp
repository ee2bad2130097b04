#include "host/emu/call_driver.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "host/base/host_error.h"
#include "host/emu/call_convention.h"
#include "host/emu/guest_layout.h"

namespace host::emu {
namespace {

// The driver's words above the stack frame (guest_layout.h).
constexpr uint32_t kTarget = kDriverSlots + 0;
constexpr uint32_t kFrameEsp = kDriverSlots + 4;
constexpr uint32_t kPath = kDriverSlots + 8;       // the plain or the real call site
constexpr uint32_t kControlWord = kDriverSlots + 12;
constexpr uint32_t kLeft = kDriverSlots + 16;      // CallDriver::Left, in its order
static_assert(kLeft + sizeof(CallDriver::Left) <= kResultSlot);

// The code, laid out once: its call sites and return points follow from it.
struct Layout {
    std::vector<uint8_t> code;
    uint32_t plain_call = 0, real_call = 0, plain_return = 0, real_return = 0;
};

class Assembler {
public:
    uint32_t here() const { return kCallDriver + static_cast<uint32_t>(code.size()); }
    void bytes(std::initializer_list<uint8_t> b) { code.insert(code.end(), b); }
    void word(uint32_t w) {
        for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    void op_word(std::initializer_list<uint8_t> op, uint32_t w) {
        bytes(op);
        word(w);
    }
    std::vector<uint8_t> code;
};

// After the callee: save what it left (the float result first, as its pop counts in FPSW),
// hand over to the host, and start the next call. Returns the address of the int.
uint32_t put_return(Assembler& a, bool real) {
    if (real) a.op_word({0xDD, 0x1D}, kResultSlot);  // fstp qword [kResultSlot]
    a.op_word({0x89, 0x25}, kLeft + 0);               // mov [..], esp
    a.op_word({0x89, 0x1D}, kLeft + 4);               // ebx
    a.op_word({0x89, 0x35}, kLeft + 8);               // esi
    a.op_word({0x89, 0x3D}, kLeft + 12);              // edi
    a.op_word({0x89, 0x2D}, kLeft + 16);              // ebp
    a.op_word({0x89, 0x05}, kLeft + 20);              // eax
    a.op_word({0xDD, 0x3D}, kLeft + 24);              // fnstsw [..]
    uint32_t at = a.here();
    a.bytes({0xCD, kHostInterrupt});
    a.op_word({0xE9}, kCallDriver - (a.here() + 5));  // jmp to the start
    return at;
}

Layout assemble() {
    Assembler a;
    // The start of a call: its frame, EFLAGS, an empty x87 stack that keeps the control
    // word (fninit alone would reset it), zeroed scratch registers and the sentinels.
    a.op_word({0x8B, 0x25}, kFrameEsp);  // mov esp, [kFrameEsp]
    a.op_word({0x68}, kThreadFlags);     // push kThreadFlags
    a.bytes({0x9D});                     // popfd
    a.op_word({0xD9, 0x3D}, kControlWord);  // fnstcw
    a.bytes({0xDB, 0xE3});                  // fninit
    a.op_word({0xD9, 0x2D}, kControlWord);  // fldcw
    a.op_word({0xB8}, 0);  // mov eax, 0 (mov, not xor: the flags stay as popped)
    a.op_word({0xB9}, 0);  // ecx
    a.op_word({0xBA}, 0);  // edx
    for (const SavedRegister& r : kCalleeSaved) {
        uint8_t op = r.reg == Reg::ebx ? 0xBB : r.reg == Reg::esi ? 0xBE : r.reg == Reg::edi ? 0xBF : 0xBD;
        a.op_word({op}, r.sentinel);
    }
    a.op_word({0xFF, 0x25}, kPath);  // jmp [kPath]

    Layout layout;
    layout.plain_call = a.here();
    a.op_word({0xFF, 0x15}, kTarget);  // call [kTarget]
    layout.plain_return = put_return(a, false);
    layout.real_call = a.here();
    a.op_word({0xFF, 0x15}, kTarget);
    layout.real_return = put_return(a, true);
    layout.code = std::move(a.code);
    return layout;
}

const Layout& layout() {
    static const Layout l = assemble();
    return l;
}

}  // namespace

CallDriver::CallDriver(GuestMemory& memory) : memory_(memory) {
    const Layout& l = layout();
    if (l.code.size() > kCallDriverEnd - kCallDriver) throw HostError("the call driver does not fit its place");
    memory_.write_code(kCallDriver, l.code.data(), l.code.size(), "write the call driver");
}

void CallDriver::prepare(uint32_t fn, std::span<const uint32_t> args, bool real_result) {
    // The frame and the driver's words in one write: the arguments end where the words begin.
    uint32_t words[kMaxArgs + 3];
    std::size_t n = args.size() < kMaxArgs ? args.size() : kMaxArgs;
    uint32_t esp = kStackStart - static_cast<uint32_t>(4 * n);
    std::memcpy(words, args.data(), 4 * n);
    words[n] = fn;
    words[n + 1] = esp;
    words[n + 2] = real_result ? layout().real_call : layout().plain_call;
    static_assert(kTarget == kStackStart && kFrameEsp == kTarget + 4 && kPath == kTarget + 8);
    memory_.write(Addr{esp}, words, 4 * (n + 3));
}

CallDriver::Return CallDriver::returned_at(uint32_t at) {
    if (at == layout().plain_return) return Return::plain;
    if (at == layout().real_return) return Return::real;
    return Return::none;
}

CallDriver::Left CallDriver::left() const {
    Left l;
    memory_.read(Addr{kLeft}, &l, sizeof l);
    l.fpsw &= 0xFFFF;  // fnstsw stores 16 bits
    return l;
}

double CallDriver::result() const { return memory_.read<double>(kResultSlot); }

}  // namespace host::emu
