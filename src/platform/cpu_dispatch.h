// Whether this build may choose x86-64 vector paths (SSSE3, AVX2) when the
// program runs: GCC and clang on x86-64, but not for Windows, whose
// compilers here lack the run-time processor check.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define QUENDRAL_X86_DISPATCH 1
#endif
