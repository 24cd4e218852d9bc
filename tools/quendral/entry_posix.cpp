/*
 * Passes main's arguments to Main, reporting any escaping exception as out of memory.
 */
#include "entry.h"

int main(int argc, char** argv) {
  return quendral::cli::Guarded([&] { return quendral::cli::Main(argc, argv); });
}
