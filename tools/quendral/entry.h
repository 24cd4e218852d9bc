// The program's entry, one per system: what the system hands main() becomes
// the arguments of Main.
#pragma once

#include "commands.h"

namespace quendral::cli {

// The command with its arguments (argv[0] the program), as UTF-8 or the
// system's narrow code page; the exit status.
int Main(int argc, char** argv);

// Nothing escapes to the C runtime: the only exception the command can
// meet is running out of memory.
template <typename Run>
int Guarded(Run run) {
  try {
    return run();
  } catch (...) {
    PrintError("out of memory");
    return kExitInputNotLoaded;
  }
}

}  // namespace quendral::cli
