// What a job that reads one picture and writes one came to: the one status
// that travels from the reader to the command, which alone turns it into
// a message and an exit status.
#pragma once

#include "bmp/header_parser.h"
#include "image/bitmap_image.h"

namespace quendral {

struct JobResult {
  // The input: its headers as read and the reader's verdict on them, which
  // say why a picture was refused.
  HeaderVerdict verdict = HeaderVerdict::kNotBmp;
  InfoHeader info;
  ReadKinds kinds = ReadKinds::kLibrary;  // the files the job reads
  bool loaded = false;   // the input was read as a picture
  // Why the input did not load though its headers were accepted: a read
  // that failed (errno value), or no memory for the job's rows.
  int readError = 0;
  bool outOfMemory = false;
  // Rows of which the input held every byte, of the rows its header
  // claims: fewer when the file ended early (the rest loads white).
  int rowsComplete = 0;
  int rowsClaimed = 0;
  // Rows the job took (a rescale to one row takes only the bottom ones):
  // rows missing among these were made white.
  int rowsTaken = 0;
  int inputDepth = 0;  // at 16 bits missing words repeat the last one read
  bool scaled = true;  // false: a rescale refused its mode or the new size
  bool rowsTooWide = false;  // rows to be worked whole are wider than allowed
  bool written = false;  // the new picture reached the output
  SaveStatus save;       // why the output was or was not written
};

// The rescale's result is the same status.
using ScaleJobResult = JobResult;

// A job that ran out of memory: only reading a picture allocates as a job
// goes, so the input counts as not loaded.
inline void RecordOutOfMemory(JobResult& result) {
  result.loaded = false;
  result.outOfMemory = true;
}

}  // namespace quendral
