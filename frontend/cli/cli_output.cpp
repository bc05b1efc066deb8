// Lines to standard output or standard error (platform/console writes them), written by one
// writer thread in the order given. Line and Flush: main thread; the writer: its own thread.
#include "frontend/cli/cli_output.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "app/texts.h"
#include "platform/console/console.h"
#include "platform/encoding/cp1251.h"

namespace {

constexpr int kOut = 0, kErrors = 1;
// Lines a reader has not taken yet, at most; past it they are dropped and the stream counts as
// failed, so a pipe that is never read cannot make the program grow without end.
constexpr std::size_t kQueuedLimit = 8u << 20;

// Writes Text (line end included) to the stream, blocking.
console::TWritten WriteOut(int Stream, const std::u16string& Text) {
  return console::Write(Stream == kErrors ? console::TStream::Errors : console::TStream::Out, Text);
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
      if (!s.Failed) Fail(Stream, false);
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

  // Whether a write to the stream failed because its reader went away.
  bool Gone(int Stream) {
    std::lock_guard<std::mutex> lock(Mutex_);
    return Streams_[Stream].Gone;
  }

  void CarryList(int Stream) {
    std::lock_guard<std::mutex> lock(Mutex_);
    Streams_[Stream].List = true;
  }

 private:
  struct TPending {
    int Stream;
    std::u16string Text;
  };
  struct TStream {
    std::uint64_t Given = 0, Done = 0;  // lines handed in, and lines written or dropped
    bool Failed = false;
    bool Gone = false;  // it failed as a pipe whose reader went away
    bool List = false;  // it carries --find's list: a reader that goes is no failure
  };

  TWriter() : Thread_([this] { Run(); }) { Thread_.detach(); }

  // Under the lock: the stream takes no more lines, and a failed standard output is said once
  // on standard error (a list's in its own words, and not when its reader went away).
  void Fail(int Stream, bool ReaderGone) {
    TStream& s = Streams_[Stream];
    s.Failed = true;
    s.Gone = ReaderGone;
    if (Stream != kOut || Streams_[kErrors].Failed || (ReaderGone && s.List)) return;
    std::u16string text = cp1251::Decode(s.List ? texts::kCliFindOutputFailed : texts::kCliOutputFailed);
    text += console::kLineEnd;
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
      if (!Streams_[line.Stream].Failed) {
        lock.unlock();
        const console::TWritten written = WriteOut(line.Stream, line.Text);
        lock.lock();
        if (written != console::TWritten::Yes && !Streams_[line.Stream].Failed)
          Fail(line.Stream, written == console::TWritten::ReaderGone);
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

TStdOutput::TStdOutput(bool ToErrors) : Stream_(ToErrors ? kErrors : kOut) {}

void TStdOutput::Line(std::u16string_view Text) {
  std::u16string line(Text);
  line += console::kLineEnd;
  TWriter::Get().Push(Stream_, std::move(line));
}

bool TStdOutput::Flush(std::chrono::milliseconds Limit) { return TWriter::Get().Flush(Stream_, Limit); }

bool TStdOutput::ReaderGone() const {
  return TWriter::Get().Gone(Stream_) ||
         console::ReaderGone(Stream_ == kErrors ? console::TStream::Errors : console::TStream::Out);
}

void TStdOutput::CarryList() { TWriter::Get().CarryList(Stream_); }
