#include "interrupt_cleanup.h"

#include <windows.h>

#include "platform/temporary_names.h"

namespace quendral::cli {
namespace {

// Runs on a thread of its own; FALSE lets the default handler end the
// process with the usual status for the event.
BOOL WINAPI OnConsoleEvent(DWORD) {
  RemoveTemporaryNames();
  return FALSE;
}

}  // namespace

void RemoveTemporaryFilesOnInterrupt() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace quendral::cli
