/*
 * Reads counts of jobs or threads, and picks one picture's threads from -j, then QUENDRAL_THREADS,
 * then the processor count, capped at kMostPictureThreads.
 */
#include "threads.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace quendral::cli {

bool ParseJobCount(const std::string& text, int& count) {
  // Six digits at most keeps std::stoi within int; "0" passes here but fails the check below.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  count = std::stoi(text);
  return count >= 1;
}

int PictureThreads(const Options& options, std::string& problem) {
  // hardware_concurrency may give 0 when the count is unknown, hence the floor of 1.
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const char* variable = std::getenv("QUENDRAL_THREADS");
  if (options.jobsGiven) {
    threads = options.jobs;
  } else if (variable != nullptr && *variable != '\0' && !ParseJobCount(variable, threads)) {
    problem = std::string("QUENDRAL_THREADS must be a whole number from 1 to 999999, not '") +
              variable + "'";
    return 0;
  }
  return std::min(threads, kMostPictureThreads);
}

}  // namespace quendral::cli
