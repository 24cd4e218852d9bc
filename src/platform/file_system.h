// What File needs of the system beyond the C runtime, one source file per
// system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace quendral {

// A read-only stream over a caller's bytes; null where the system has none.
std::FILE* OpenMemoryStream(const void* data, std::size_t size);
// Waits until a stream whose read would have blocked has bytes (or its
// end) to give; false where that cannot be waited for.
bool WaitUntilReadable(std::FILE* stream);
// Puts what the stream wrote on the device; false (errno set) when refused.
bool SyncStream(std::FILE* stream);
int DescriptorOf(std::FILE* stream);
// For a regular file, the bytes from the stream's place to its end; -1
// for anything else.
std::int64_t RegularBytesLeft(std::FILE* stream);
// The stream's place, and a move to an absolute place; -1 and false where
// the stream cannot seek (a pipe).
std::int64_t StreamPosition(std::FILE* stream);
bool SeekStream(std::FILE* stream, std::int64_t offset);
// The whole size of a stream that can seek (a regular file, a memory
// stream); -1 for anything else.
std::int64_t SeekableStreamSize(std::FILE* stream);
// A new empty file for reading and writing that the system removes when it
// is closed or the process ends, whichever comes first; null on failure
// (errno set).
std::FILE* OpenPrivateTemporary();

}  // namespace quendral
