// Lines to standard output or standard error, UTF-8 or the Windows console's wide API, written by
// one writer thread in the order given. Line and Flush: main thread; the writer: its own thread.
#include "frontend/cli/cli_output.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "app/texts.h"
#include "platform/ui/cp1251.h"

namespace {

#ifdef _WIN32
constexpr std::u16string_view kLineEnd = u"\r\n";
#else
constexpr std::u16string_view kLineEnd = u"\n";
#endif

constexpr int kOut = 0, kErrors = 1;
// Lines a reader has not taken yet, at most; past it they are dropped and the stream counts as
// failed, so a pipe that is never read cannot make the program grow without end.
constexpr std::size_t kQueuedLimit = 8u << 20;

// Writes Text (line end included) to the stream, blocking; false when the stream failed.
bool WriteOut(int Stream, const std::u16string& Text) {
#ifdef _WIN32
  const HANDLE handle = GetStdHandle(Stream == kErrors ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;  // no output at all
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    DWORD written = 0;
    return WriteConsoleW(handle, Text.data(), static_cast<DWORD>(Text.size()), &written, nullptr) &&
           written == Text.size();
  }
  const std::string bytes = Utf8(Text);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
        written == 0)
      return false;
    done += written;
  }
  return true;
#else
  const std::string bytes = Utf8(Text);
  const int fd = Stream == kErrors ? STDERR_FILENO : STDOUT_FILENO;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;  // a closed pipe (SIGPIPE is ignored), a full disk, a bad descriptor
    }
  }
  return true;
#endif
}

// The one writer. Never destroyed: at the program's end its thread may still be blocked in a
// write to a pipe that nobody reads, and the process ends around it.
class TWriter {
 public:
  static TWriter& Get() {
    static TWriter* writer = new TWriter;
    return *writer;
  }

  void Push(int Stream, std::u16string Text) {
    std::lock_guard<std::mutex> lock(Mutex_);
    TStream& s = Streams_[Stream];
    ++s.Given;
    if (s.Failed || Queued_ + Text.size() > kQueuedLimit) {
      if (!s.Failed) Fail(Stream);
      ++s.Done;
      return;
    }
    Queued_ += Text.size();
    Queue_.push_back({Stream, std::move(Text)});
    Cv_.notify_all();
  }

  bool Flush(int Stream, std::chrono::milliseconds Limit) {
    std::unique_lock<std::mutex> lock(Mutex_);
    const TStream& s = Streams_[Stream];
    const std::uint64_t given = s.Given;
    Cv_.wait_for(lock, Limit, [&] { return s.Done >= given; });
    return s.Done >= given && !s.Failed;
  }

 private:
  struct TPending {
    int Stream;
    std::u16string Text;
  };
  struct TStream {
    std::uint64_t Given = 0, Done = 0;  // lines handed in, and lines written or dropped
    bool Failed = false;
  };

  TWriter() : Thread_([this] { Run(); }) { Thread_.detach(); }

  // Under the lock: the stream takes no more lines, and a failed standard output is said once
  // on standard error.
  void Fail(int Stream) {
    Streams_[Stream].Failed = true;
    if (Stream != kOut || Streams_[kErrors].Failed) return;
    std::u16string text = cp1251::Decode(texts::kCliOutputFailed);
    text += kLineEnd;
    ++Streams_[kErrors].Given;
    Queued_ += text.size();
    Queue_.push_back({kErrors, std::move(text)});
  }

  void Run() {
    std::unique_lock<std::mutex> lock(Mutex_);
    for (;;) {
      Cv_.wait(lock, [&] { return !Queue_.empty(); });
      TPending line = std::move(Queue_.front());
      Queue_.pop_front();
      Queued_ -= line.Text.size();
      bool written = Streams_[line.Stream].Failed;
      if (!written) {
        lock.unlock();
        written = WriteOut(line.Stream, line.Text);
        lock.lock();
        if (!written && !Streams_[line.Stream].Failed) Fail(line.Stream);
      }
      ++Streams_[line.Stream].Done;
      Cv_.notify_all();
    }
  }

  std::mutex Mutex_;  // guards everything below
  std::condition_variable Cv_;
  std::deque<TPending> Queue_;
  std::size_t Queued_ = 0;  // UTF-16 units waiting in Queue_
  TStream Streams_[2];
  std::thread Thread_;
};

}  // namespace

std::string Utf8(std::u16string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char32_t c = Text[i];
    // A surrogate pair is one character; a lone surrogate becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (Text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view Bytes) {
  std::u16string out;
  out.reserve(Bytes.size());
  std::size_t i = 0;
  while (i < Bytes.size()) {
    const auto lead = static_cast<unsigned char>(Bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && i + length <= Bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(Bytes[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no characters.
    const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
    valid = valid && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!valid) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

std::u16string VisibleControls(std::u16string_view Text) {
  constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(Text.size());
  for (char16_t c : Text) {
    if ((c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F)) {
      out += u"\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

TStdOutput::TStdOutput(bool ToErrors) : Stream_(ToErrors ? kErrors : kOut) {}

void TStdOutput::Line(std::u16string_view Text) {
  std::u16string line(Text);
  line += kLineEnd;
  TWriter::Get().Push(Stream_, std::move(line));
}

bool TStdOutput::Flush(std::chrono::milliseconds Limit) { return TWriter::Get().Flush(Stream_, Limit); }
