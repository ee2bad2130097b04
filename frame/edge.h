// The few outside functions a module calls. On Windows they are the real imports
// (USER32, WINMM, msvcrt); in the native test build a stand-in library provides the
// same names and records what it was asked.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define EDGE_IMPORT __declspec(dllimport)
#define EDGE_CDECL __attribute__((cdecl))
#define EDGE_STDCALL __attribute__((stdcall))
#else
#define EDGE_IMPORT
#define EDGE_CDECL
#define EDGE_STDCALL
#endif

extern "C" {
EDGE_IMPORT int EDGE_CDECL wsprintfA(char* out, const char* format, ...);
EDGE_IMPORT int EDGE_STDCALL PlaySoundA(const char* sound, void* module, uint32_t flags);
#if defined(_WIN32)
EDGE_IMPORT double EDGE_CDECL atof(const char* text);
#else
// The native build takes msvcrt's atof from the stand-ins, not the host C library's.
double atof(const char* text) __asm__("win32_standin_atof");
#endif
// msvcrt semantics: no terminator when the text fills the buffer.
EDGE_IMPORT int EDGE_CDECL _snprintf(char* out, std::size_t count, const char* format, ...);
}
