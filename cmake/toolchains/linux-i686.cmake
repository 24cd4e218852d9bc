# 32-bit x86 Linux. It shares its arithmetic with 32-bit Windows, so it
# shows the same faults of floating point. A 64-bit x86 Linux whose kernel
# runs 32-bit programs runs them itself, on the processor, given the 32-bit
# C and C++ libraries (Debian: dpkg --add-architecture i386, then
# libc6:i386 libstdc++6:i386). Where the kernel cannot, run them under
# QEMU (package qemu-user), linked static: Debian 12's qemu-i386 spins
# forever in a dynamically linked program that starts a thread, but runs a
# static one.
#   -DCMAKE_EXE_LINKER_FLAGS=-static
#   -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-i386;-E;LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib"
# (the library path serves the tests that load the shared library).
#
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(_triple i686-linux-gnu)
set(_qemu "")
include(${CMAKE_CURRENT_LIST_DIR}/linux-common.cmake)
