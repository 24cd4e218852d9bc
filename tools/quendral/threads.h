// How many threads one picture's job may use (scale, convert): -j N, else
// the environment's QUENDRAL_THREADS, else the number of processors.
#pragma once

#include <string>

#include "commands.h"

namespace quendral::cli {

// More threads than this only wait for each other.
inline constexpr int kMostPictureThreads = 64;

// A count of jobs or threads: a whole number from 1 to 999999.
bool ParseJobCount(const std::string& text, int& count);

// The threads for one picture, at most kMostPictureThreads; 0 with
// `problem` set when QUENDRAL_THREADS is not a count.
int PictureThreads(const Options& options, std::string& problem);

}  // namespace quendral::cli
