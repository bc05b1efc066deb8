// The console's ties on Windows: WriteConsoleW on a console, WriteFile as UTF-8 on a pipe or a
// file, and the console's control handler for Ctrl+C, Ctrl+Break and the window's close.
#include "platform/console/console.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/encoding/unicode.h"

namespace console {

namespace {

std::atomic<bool> Ended{false};
std::atomic<void (*)(bool)> Interrupt{nullptr};

// Runs on a thread the system makes for each event. Once the handler of a console's close
// returns, Windows ends the process, so that one waits for the run's end.
BOOL WINAPI OnConsoleEvent(DWORD Event) {
  void (*const interrupt)(bool) = Interrupt.load();
  switch (Event) {
    case CTRL_C_EVENT: interrupt(false); return TRUE;
    case CTRL_BREAK_EVENT: interrupt(true); return TRUE;
    case CTRL_CLOSE_EVENT:
      interrupt(true);
      while (!Ended.load()) Sleep(50);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

TWritten Write(TStream Stream, std::u16string_view Text) {
  const HANDLE handle = GetStdHandle(Stream == TStream::Errors ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return TWritten::Yes;  // no output at all
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    DWORD written = 0;
    return WriteConsoleW(handle, Text.data(), static_cast<DWORD>(Text.size()), &written, nullptr) &&
                   written == Text.size()
               ? TWritten::Yes
               : TWritten::Failed;
  }
  const std::string bytes = Utf8(Text);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)) {
      // A pipe whose reader closed its end: ERROR_NO_DATA or ERROR_BROKEN_PIPE on Windows; Wine
      // turns a Unix pipe's EPIPE into ERROR_PIPE_NOT_CONNECTED.
      const DWORD error = GetLastError();
      return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED
                 ? TWritten::ReaderGone
                 : TWritten::Failed;
    }
    if (written == 0) return TWritten::Failed;
    done += written;
  }
  return TWritten::Yes;
}

void PrepareProcess() {}

void TakeInterrupts(void (*OnInterrupt)(bool Terminate)) {
  Interrupt.store(OnInterrupt);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool ReaderGone(TStream) { return false; }

void RunEnded() { Ended.store(true); }

}  // namespace console
