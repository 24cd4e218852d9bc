// Paths and standard streams as the system names them: the one set of
// helpers that the library's saves and the command share.
#pragma once

#include <cstdio>
#include <string>

namespace quendral {

// '/' everywhere; '\\' too on Windows.
bool IsPathSeparator(char c);
// `path` up to and including its last separator ("C:" for "C:name" on
// Windows); "" for a bare name.
std::string DirectoryPrefix(const std::string& path);
// The directory that holds `path`: "." for a bare name; "a//b" gives "a",
// "/b" gives "/".
std::string DirectoryOf(const std::string& path);
// The last component of a path, as `cp` names a file it copies into a
// directory.
std::string BaseName(const std::string& path);
// `name` inside `directory`.
std::string JoinPath(const std::string& directory, const std::string& name);

// What the system says of a path, following links, or (Exists) of the
// entry itself, a dangling link included.
bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsSymbolicLink(const std::string& path);
// The size of a regular file, 0 when it is none.
long long RegularFileSize(const std::string& path);
// Where a link at `path` finally leads; false where it cannot be told.
bool ResolvedPath(const std::string& path, std::string& resolved);
// Whether the caller may make files in `directory`, judged as creating one
// would be; 0 or the errno value of why not (a missing directory, not a
// directory, no right to write).
int DirectoryRefusal(const std::string& directory);

bool IsTerminal(std::FILE* stream);
// Bytes pass through `stream` as they are (no line-end translation).
void SetBinaryMode(std::FILE* stream);

}  // namespace quendral
