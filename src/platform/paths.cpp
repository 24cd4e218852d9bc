/*
 * Splits and joins paths by their separators alone, without asking the file system.
 */
#include "platform/paths.h"

namespace quendral {

std::string DirectoryOf(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1])) --end;
  if (end == 0) return ".";
  std::size_t keep = end;
  while (keep > 1 && IsPathSeparator(path[keep - 1])) --keep;
  return path.substr(0, keep);
}

std::string BaseName(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && IsPathSeparator(path[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && !IsPathSeparator(path[start - 1])) --start;
  return path.substr(start, end - start);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  // No second separator is added: "a/" and "b" give "a/b"; an empty directory gives "/b".
  if (!directory.empty() && IsPathSeparator(directory.back())) return directory + name;
  return directory + "/" + name;
}

}  // namespace quendral
