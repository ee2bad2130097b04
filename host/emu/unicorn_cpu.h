// The one backend of emu::Cpu: Unicorn's i386 engine, opened once per module.
#pragma once

#include <memory>
#include <string>

#include "host/emu/cpu.h"

namespace host::emu {

// label: "emulated i386 Brevanolis.gau", the start of every error of the engine.
std::unique_ptr<Cpu> make_unicorn_cpu(std::string label);

}  // namespace host::emu
