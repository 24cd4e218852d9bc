// The system calls behind OutputFile, one source file per system, so that
// the steps of a save (output_file.cpp) read the same everywhere. Names are
// relative to a directory held open where the system has directory
// descriptors (kHoldsDirectories), else whole paths; errors are errno
// values.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace quendral {

#if defined(_WIN32)
using StatRecord = struct _stat64;
inline constexpr bool kHoldsDirectories = false;
inline constexpr bool kSetsModes = false;
#else
using StatRecord = struct stat;
inline constexpr bool kHoldsDirectories = true;
inline constexpr bool kSetsModes = true;  // a named temporary is made private first
#endif

bool IsRegular(const StatRecord& record);
std::uint64_t CurrentProcessId();
bool IsLink(const char* path);
// Opens what is at `path` for writing, through a link; -1 with `error`.
int OpenThrough(const char* path, int& error);
bool StatOpen(int descriptor, StatRecord& record);
// The name of the file that the open of `path` through a link reached.
bool ReachedPath(const char* path, int descriptor, std::string& reached, int& error);
int OpenDirectory(const std::string& prefix, int& error);
void CloseDirectory(int directory);
// Whether `name` in `directory` is still the file that was opened.
bool SameFile(int directory, const std::string& name, const StatRecord& opened);
int CreateNamed(int directory, const std::string& name, int& error);
// A file in `directory` that has no name until it is linked; -1 where the
// system cannot make one.
int CreateUnnamed(int directory);
// Gives the unnamed file behind `descriptor` the name `name`; fails with
// EEXIST when something already has it.
bool Link(int descriptor, int directory, const std::string& name, int& error);
std::FILE* StreamOf(int descriptor);
void CloseDescriptor(int descriptor);
int DuplicateDescriptor(int descriptor);
void SetOwnerAndMode(int descriptor, unsigned mode, long long owner, long long group);
bool Move(int directory, const std::string& from, const std::string& to, bool replacing, int& error);
// Fails with EEXIST whenever `to` exists, whenever it came.
bool MoveNoReplace(int directory, const std::string& from, const std::string& to, int& error);
bool SyncDirectory(int directory, int& error);
bool SyncDescriptor(int descriptor, int& error);
// The data of the closed file `name` put on the device.
bool SyncNamed(int directory, const std::string& name, int& error);
// `name` in `directory` (-1: the working directory) removed.
void Remove(int directory, const std::string& name);
bool IsTaken(const char* path);
// The permission bits a new file gets from the file creation mask.
unsigned NewFileMode();

}  // namespace quendral
