// Reading the player's text: where the password stands in it, as a terminal shows it and as the
// log shows it. One pass over the text in order, a small screen beside it. Any thread.
#include "app/player_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"
#include "telnet/player_prompts.h"

namespace {

constexpr std::size_t kNone = std::string_view::npos;
// A cell's source bytes are 32-bit offsets: the screen judges a text up to 4 GiB (the session
// keeps 64 KiB); past that the other views alone judge it.
constexpr std::uint32_t kNoSource = UINT32_MAX;
constexpr std::size_t kLongestPlacedText = kNoSource;

constexpr unsigned char kBel = 0x07, kBs = 0x08, kTab = 0x09, kLf = 0x0A, kVt = 0x0B, kFf = 0x0C, kCr = 0x0D;
constexpr unsigned char kCan = 0x18, kSub = 0x1A, kEsc = 0x1B, kDel = 0x7F;
// The 8-bit controls a terminal acts on (the rest of 0x80-0x9F it shows as nothing).
constexpr unsigned char kInd8 = 0x84, kNel8 = 0x85, kRi8 = 0x8D, kDcs8 = 0x90, kSos8 = 0x98, kCsi8 = 0x9B,
                        kSt8 = 0x9C, kOsc8 = 0x9D, kPm8 = 0x9E, kApc8 = 0x9F;
// CP1251 has no letter at 0x98: the log draws it as a code, never as a character.
constexpr unsigned char kNoCp1251Letter = 0x98;
constexpr std::size_t kTabStop = 8;
// A screen line longer than this is not shifted by a character insert or delete: no terminal is
// that wide, and a text of such lines costs no more than one pass.
constexpr std::size_t kShiftedLineLimit = 1024;
// A count in a cursor move beyond this moves as far as this.
constexpr std::size_t kLargestCount = 1 << 20;
// The part of a possible echo the halving keeps before its cut, with window titles and the like
// left out, is at most this; past it only the characters stay.
constexpr std::size_t kKeptEchoHeadLimit = 16 * 1024;
// A cursor move or another sequence but a string that the halving would cut is kept whole up to
// this long; a longer one keeps only its introducer.
constexpr std::size_t kLongestKeptSequence = 64;

// One letter case for Latin and Russian letters (CP1251), so that an echo in capitals matches.
unsigned char Folded(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b + 0x20);
  if (b >= 0xC0 && b <= 0xDF) return static_cast<unsigned char>(b + 0x20);  // А..Я
  if (b == 0xA8) return 0xB8;                                                // Ё
  return b;
}

struct TSpan {
  std::size_t From, To;  // source bytes [From, To)
};

// The password as the search needs it: its folded letters, which bytes it holds, and for each
// byte the places (of its first 64) where it stands.
struct TSecret {
  explicit TSecret(std::string_view s) {
    for (char c : s) Letters.push_back(Folded(static_cast<unsigned char>(c)));
    for (char c : s) Holds[static_cast<unsigned char>(c)] = true;
    for (std::size_t k = 0; k < Letters.size() && k < 64; ++k) Places[Letters[k]] |= std::uint64_t{1} << k;
    // Its longest proper start that is also an end, for each start (a matcher's fallback).
    Fallback.assign(Letters.size(), 0);
    for (std::size_t k = 1, n = 0; k < Letters.size(); ++k) {
      while (n > 0 && Letters[k] != Letters[n]) n = Fallback[n - 1];
      if (Letters[k] == Letters[n]) ++n;
      Fallback[k] = n;
    }
  }
  std::size_t Size() const { return Letters.size(); }
  // How many of its letters the screen matches at once: the first 64 of a longer one stand for it.
  std::size_t ScreenSize() const { return std::min<std::size_t>(Letters.size(), 64); }

  std::vector<unsigned char> Letters;
  std::array<bool, 256> Holds{};
  std::array<std::uint64_t, 256> Places{};
  std::vector<std::size_t> Fallback;
};

// The password among characters that come one after another, each with the source byte it came
// from: every whole occurrence, and the start of the password that ends them.
class TStreamMatch {
 public:
  explicit TStreamMatch(const TSecret& s) : S_(s), Sources_(s.Size()) {}

  void Add(unsigned char c, std::size_t source, std::vector<TSpan>& found) {
    const unsigned char f = Folded(c);
    while (Matched_ > 0 && S_.Letters[Matched_] != f) Matched_ = S_.Fallback[Matched_ - 1];
    if (S_.Letters[Matched_] == f) ++Matched_;
    // Only a character inside a partial match is ever asked for its source: every one of the
    // last Matched_ characters left the match going.
    if (Matched_ == 0) return;
    Sources_[Next_] = source;
    Next_ = Next_ + 1 == Sources_.size() ? 0 : Next_ + 1;
    if (Matched_ == S_.Size()) {
      found.push_back({SourceBack(Matched_), source + 1});
      Matched_ = S_.Fallback[Matched_ - 1];
    }
  }
  // The longest start of the password that the characters end with, when it has at least Least
  // characters: its first character's source byte.
  std::optional<std::size_t> StartAtEnd(std::size_t least) const {
    if (Matched_ == 0 || Matched_ < least) return std::nullopt;
    return SourceBack(Matched_);
  }

 private:
  // The source of the character N back from the end of the partial match (N up to its length).
  std::size_t SourceBack(std::size_t n) const { return Sources_[Next_ >= n ? Next_ - n : Next_ + Sources_.size() - n]; }
  const TSecret& S_;
  std::vector<std::size_t> Sources_;  // of the last Size() characters, round; Next_ the oldest
  std::size_t Next_ = 0, Matched_ = 0;
};

// A cell of the screen: every letter of the password it has shown at any time (a bit per place),
// and the first and last source byte that wrote it.
struct TCell {
  std::uint64_t Places = 0;
  std::uint32_t First = kNoSource, Last = 0;
};

// What a terminal makes of the text: escape and control sequences (7- and 8-bit) show nothing,
// CR, BS, tabs and cursor moves place the characters on lines of cells. A cell keeps all it has
// shown, so what was written over is judged too.
class TScreen {
 public:
  enum class TState { Ground, Escape, EscapeIntermediate, Csi, String, StringEscape };

  // Placing: whether it keeps the screen and the characters' order, or only follows the
  // sequences (where one begins and ends).
  TScreen(const TSecret& s, std::vector<TSpan>& found, bool placing = true)
      : S_(s), Found_(found), Printed_(s), Placing_(placing) {}

  // The byte at Source, in order from the text's first.
  void Add(unsigned char b, std::size_t source) {
    // A byte of 0x80-0x9F that the password holds is the CP1251 letter it means; any other is
    // an 8-bit control, as a terminal takes it.
    const bool c1 = b >= 0x80 && b <= 0x9F && !S_.Holds[b];
    if (State_ == TState::String) {
      if (b == kSt8 && c1) State_ = TState::Ground;
      else if (b == kBel && StringIsOsc_) State_ = TState::Ground;
      else if (b == kEsc) State_ = TState::StringEscape;
      else if (b == kCan || b == kSub) State_ = TState::Ground;
      return;
    }
    if (State_ == TState::StringEscape) {
      if (b == '\\') {
        State_ = TState::Ground;
        return;
      }
      State_ = TState::Escape;  // another ESC ends the string and begins its own sequence
      SequenceStart_ = source - 1;
    }
    if (c1) return Control8(b, source);
    if (b < 0x20) return Control(b, source);
    if (b == kDel) return;
    switch (State_) {
      case TState::Ground: return Print(b, source);
      case TState::Escape:
        if (b == '[') return Begin(TState::Csi);
        if (b == ']') return BeginString(true);
        if (b == 'P' || b == 'X' || b == '^' || b == '_') return BeginString(false);
        if (b >= 0x20 && b <= 0x2F) return Begin(TState::EscapeIntermediate);
        if (b >= 0x30 && b <= 0x7E) return EscapeFinal(b);
        State_ = TState::Ground;  // a letter breaks it off and shows
        return Print(b, source);
      case TState::EscapeIntermediate:
        if (b >= 0x20 && b <= 0x2F) return;
        State_ = TState::Ground;
        if (b >= 0x30 && b <= 0x7E) return;
        return Print(b, source);
      case TState::Csi:
        if (b >= '0' && b <= '9') {
          std::size_t& p = Params_.back();
          p = std::min(kLargestCount, p * 10 + (b - '0'));
        } else if (b == ';' || b == ':') {
          if (Params_.size() < 16) Params_.push_back(0);
        } else if (b >= 0x3C && b <= 0x3F) {
          Private_ = true;
        } else if (b >= 0x20 && b <= 0x2F) {
          Private_ = true;  // an intermediate: none of the moves below
        } else if (b >= 0x40 && b <= 0x7E) {
          State_ = TState::Ground;
          if (!Private_) CsiFinal(b);
        } else {
          State_ = TState::Ground;
          Print(b, source);
        }
        return;
      case TState::String:
      case TState::StringEscape: return;
    }
  }

  // Every whole occurrence on the screen, at the text's end.
  void Judge() {
    for (std::size_t row = 0; row < Rows_.size(); ++row) JudgeRow(row);
  }
  // The start of the password written right before the cursor, when it has at least Least
  // characters: its first source byte.
  std::optional<std::size_t> StartBeforeCursor(std::size_t least) const {
    if (Row_ >= Rows_.size()) return std::nullopt;
    const std::vector<TCell>& cells = Rows_[Row_];
    const std::size_t end = std::min(Col_, cells.size());
    std::uint64_t state = 0;
    for (std::size_t i = 0; i < end; ++i) state = ((state << 1) | 1) & cells[i].Places;
    for (std::size_t n = S_.ScreenSize(); n >= std::max<std::size_t>(least, 1); --n)
      if (state & (std::uint64_t{1} << (n - 1))) {
        const std::size_t from = SourceRange(cells, end - n, end).From;
        if (from != kNone) return from;
      }
    return std::nullopt;
  }
  const TStreamMatch& Printed() const { return Printed_; }
  TState State() const { return State_; }
  // Where the sequence in State() began, and how many bytes introduce it (ESC [ or 0x9B ...).
  std::size_t SequenceStart() const { return SequenceStart_; }

 private:
  void Begin(TState s) {
    State_ = s;
    Params_.assign(1, 0);
    Private_ = false;
  }
  void BeginString(bool osc) {
    State_ = TState::String;
    StringIsOsc_ = osc;
  }

  std::vector<TCell>& Line() {
    if (Row_ >= Rows_.size()) Rows_.resize(Row_ + 1);
    return Rows_[Row_];
  }
  std::size_t Width() const { return Row_ < Rows_.size() ? Rows_[Row_].size() : 0; }
  // The cursor goes right at most a password's length past the line's end: a wider gap holds no
  // password.
  void ToColumn(std::size_t col) { Col_ = std::min(col, Width() + S_.Size()); }
  void ToRow(std::size_t row) { Row_ = std::min(row, Rows_.size()); }

  void Print(unsigned char b, std::size_t source) {
    if (!Placing_) return;
    Printed_.Add(b, source, Found_);
    std::vector<TCell>& cells = Line();
    if (Col_ == cells.size()) cells.emplace_back();
    // A cell never written shows a blank.
    if (Col_ > cells.size()) cells.resize(Col_ + 1, TCell{S_.Places[' '], kNoSource, 0});
    TCell& cell = cells[Col_++];
    cell.Places |= S_.Places[Folded(b)];
    const auto at = static_cast<std::uint32_t>(source);
    cell.First = std::min(cell.First, at);
    cell.Last = std::max(cell.Last, at);
  }

  void Control(unsigned char b, std::size_t source) {
    switch (b) {
      case kEsc:
        State_ = TState::Escape;
        SequenceStart_ = source;
        return;
      case kCan:
      case kSub: State_ = TState::Ground; return;
      case kBs: Col_ = Col_ > 0 ? Col_ - 1 : 0; return;
      case kCr: Col_ = 0; return;
      case kLf:
      case kVt:
      case kFf: ToRow(Row_ + 1); return;
      case kTab: ToColumn((Col_ / kTabStop + 1) * kTabStop); return;
      default: return;  // a bell, a NUL ...: nothing shows, nothing moves
    }
  }

  void Control8(unsigned char b, std::size_t source) {
    State_ = TState::Ground;
    SequenceStart_ = source;
    switch (b) {
      case kCsi8: return Begin(TState::Csi);
      case kOsc8: return BeginString(true);
      case kDcs8:
      case kSos8:
      case kPm8:
      case kApc8: return BeginString(false);
      case kInd8: return ToRow(Row_ + 1);
      case kNel8:
        Col_ = 0;
        return ToRow(Row_ + 1);
      case kRi8: return ToRow(Row_ > 0 ? Row_ - 1 : 0);
      default: return;
    }
  }

  void EscapeFinal(unsigned char b) {
    State_ = TState::Ground;
    if (b == 'D') ToRow(Row_ + 1);
    if (b == 'E') {
      Col_ = 0;
      ToRow(Row_ + 1);
    }
    if (b == 'M') ToRow(Row_ > 0 ? Row_ - 1 : 0);
  }

  void CsiFinal(unsigned char b) {
    const std::size_t n = std::max<std::size_t>(Params_[0], 1);
    const std::size_t second = Params_.size() > 1 ? std::max<std::size_t>(Params_[1], 1) : 1;
    switch (b) {
      case 'A': return ToRow(Row_ > n ? Row_ - n : 0);
      case 'B':
      case 'e': return ToRow(Row_ + n);
      case 'C':
      case 'a': return ToColumn(Col_ + n);
      case 'D': Col_ = Col_ > n ? Col_ - n : 0; return;
      case 'E':
        Col_ = 0;
        return ToRow(Row_ + n);
      case 'F':
        Col_ = 0;
        return ToRow(Row_ > n ? Row_ - n : 0);
      case 'G':
      case '`': return ToColumn(n - 1);
      case 'd': return ToRow(n - 1);
      case 'H':
      case 'f':
        ToRow(n - 1);
        return ToColumn(second - 1);
      case 'P': return Shift(n, false);
      case '@': return Shift(n, true);
      default: return;  // colours, erases (a cell keeps what it showed) ...
    }
  }

  // Characters deleted at the cursor (the rest of the line moves left) or blanks inserted there:
  // the line is judged as it stood first.
  void Shift(std::size_t n, bool insert) {
    if (!Placing_ || Row_ >= Rows_.size() || Rows_[Row_].size() > kShiftedLineLimit || Col_ >= Rows_[Row_].size()) return;
    JudgeRow(Row_);
    std::vector<TCell>& cells = Rows_[Row_];
    n = std::min(n, kShiftedLineLimit);
    if (insert)
      cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(Col_), n, TCell{S_.Places[' '], kNoSource, 0});
    else
      cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(Col_),
                  cells.begin() + static_cast<std::ptrdiff_t>(std::min(cells.size(), Col_ + n)));
  }

  TSpan SourceRange(const std::vector<TCell>& cells, std::size_t from, std::size_t to) const {
    TSpan span{kNone, 0};
    for (std::size_t i = from; i < to; ++i) {
      if (cells[i].First == kNoSource) continue;
      span.From = std::min<std::size_t>(span.From, cells[i].First);
      span.To = std::max<std::size_t>(span.To, std::size_t{cells[i].Last} + 1);
    }
    return span;
  }

  // Cells in a row that could each show the password's next letter: shift-and over the row.
  void JudgeRow(std::size_t row) {
    const std::vector<TCell>& cells = Rows_[row];
    const std::size_t m = S_.ScreenSize();
    const std::uint64_t whole = std::uint64_t{1} << (m - 1);
    std::uint64_t state = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      state = ((state << 1) | 1) & cells[i].Places;
      if (!(state & whole)) continue;
      const TSpan span = SourceRange(cells, i + 1 - m, i + 1);
      if (span.From != kNone) Found_.push_back(span);
    }
  }

  const TSecret& S_;
  std::vector<TSpan>& Found_;
  TStreamMatch Printed_;  // the characters in the order they came, wherever they went
  bool Placing_;
  TState State_ = TState::Ground;
  bool StringIsOsc_ = false;
  std::vector<std::size_t> Params_{0};
  bool Private_ = false;
  std::size_t SequenceStart_ = 0;
  std::vector<std::vector<TCell>> Rows_;
  std::size_t Row_ = 0, Col_ = 0;
};

// Whether the log draws the byte as a character: every byte but the control bytes (C0, DEL, and
// 0x98, which CP1251 has no letter for); an escape sequence's letters too.
bool DrawnByLog(unsigned char b) { return b >= 0x20 && b != kDel && b != kNoCp1251Letter; }

// The source bytes that show the password, in order and merged: as a terminal shows the text
// (its characters in the order they came, with every sequence and control between them, and its
// screen at any time) and as the log draws it (the bytes as they stand, control bytes between
// them). With TailLeast, a start of the password that long at the text's end too, to its end.
std::vector<TSpan> HiddenSpans(std::string_view text, const TSecret& secret, std::size_t tailLeast) {
  std::vector<TSpan> found;
  if (secret.Size() == 0) return found;
  TScreen screen(secret, found, text.size() < kLongestPlacedText);
  TStreamMatch drawn(secret);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    screen.Add(b, i);
    if (DrawnByLog(b)) drawn.Add(b, i, found);
  }
  screen.Judge();
  if (tailLeast > 0) {
    for (std::optional<std::size_t> start : {screen.Printed().StartAtEnd(tailLeast), drawn.StartAtEnd(tailLeast),
                                              screen.StartBeforeCursor(tailLeast)})
      if (start) found.push_back({*start, text.size()});
  }
  std::sort(found.begin(), found.end(), [](const TSpan& a, const TSpan& b) { return a.From < b.From; });
  std::vector<TSpan> merged;
  for (const TSpan& s : found) {
    if (!merged.empty() && s.From <= merged.back().To) merged.back().To = std::max(merged.back().To, s.To);
    else merged.push_back(s);
  }
  return merged;
}

// Where the echo of a short password stands: from the text's start to the end of its first line
// (up to an LF), when that shows something; else to the end of the first line after it that
// shows something and is ended, since the player's echo ends with the line end that went out
// after the password (a shell prompt on a line of its own, not ended yet, is no echo), or not
// ended when the text may end inside the echo (CutShort).
std::size_t EchoLineEnd(std::string_view text, bool cutShort) {
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = std::min(text.size(), text.find('\n', from));
    const bool shows = !WithoutInvisibleStart(text.substr(from, end - from)).empty();
    if (shows && (from == 0 || end < text.size() || cutShort)) return end;
    if (shows) return 0;
    from = end + 1;
  }
  return 0;
}

}  // namespace

std::string_view TrimmedAsShown(std::string_view text) {
  text = WithoutInvisibleStart(text);
  // A sequence not ended yet at the very end (a session cut short) keeps its bytes above the space.
  return WithoutInvisibleEnd(text).value_or(Trimmed(text, [](unsigned char c) { return c <= 0x20; }));
}

std::string Masked(std::string_view text, std::string_view secret, std::string_view mask, bool maskCutTail) {
  const TSecret s(secret);
  std::string out;
  std::size_t copied = 0;
  for (const TSpan& span : HiddenSpans(text, s, maskCutTail ? kShortestMaskedStart : 0)) {
    out.append(text.substr(copied, span.From - copied)).append(mask);
    copied = span.To;
  }
  return out.append(text.substr(copied));
}

std::string PasswordMasked(std::string_view text, std::string_view password, std::string_view mask, bool echoFirst,
                           bool cutShort) {
  if (password.size() >= kShortestMaskedEverywhere) return Masked(text, password, mask, cutShort);
  if (!echoFirst) return std::string(text);
  const std::size_t lineEnd = EchoLineEnd(text, cutShort);
  const bool wholeText = lineEnd == text.size();
  return Masked(text.substr(0, lineEnd), password, mask, cutShort && wholeText).append(text.substr(lineEnd));
}

std::string HalvedOutsideSecret(std::string_view text, std::size_t at, std::string_view secret) {
  at = std::min(at, text.size());
  const TSecret s(secret);
  std::vector<TSpan> unused;
  // Whole occurrences, and a start of the password at the end that the next read may finish:
  // the cut keeps what it would go through.
  std::size_t headFrom = at;
  for (const TSpan& span : HiddenSpans(text, s, 1))
    if (span.From < at && at < span.To) headFrom = std::min(headFrom, span.From);
  // So does the screen line the cut goes through, when not too long, as where its characters
  // stand may depend on a cursor move before the cut.
  const std::size_t lineStart = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  if (at - lineStart <= kShiftedLineLimit) headFrom = std::min(headFrom, lineStart);
  // So does a cursor move or another short sequence it would cut in two; of a string (a window
  // title ...) only the introducer stays.
  TScreen probe(s, unused, false);
  for (std::size_t i = 0; i < at; ++i) probe.Add(static_cast<unsigned char>(text[i]), i);
  const TScreen::TState state = probe.State();
  const std::size_t sequenceStart = probe.SequenceStart();
  const bool inString = state == TScreen::TState::String || state == TScreen::TState::StringEscape;
  if (state != TScreen::TState::Ground && !inString && at - sequenceStart <= kLongestKeptSequence)
    headFrom = std::min(headFrom, sequenceStart);
  // The kept head as it stands; else without what sequence strings hold (a window title's text
  // shows nothing and may be long); else only the characters a terminal shows.
  std::string whole, withoutStrings, printed;
  TScreen screen(s, unused, false);
  for (std::size_t i = 0; i < at; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const TScreen::TState before = screen.State();
    screen.Add(b, i);
    if (i < headFrom) continue;
    const TScreen::TState after = screen.State();
    if (whole.size() <= kKeptEchoHeadLimit) whole.push_back(static_cast<char>(b));
    if (!(before == TScreen::TState::String && after == TScreen::TState::String))
      withoutStrings.push_back(static_cast<char>(b));
    if (before == TScreen::TState::Ground && after == TScreen::TState::Ground && b >= 0x20 && b != kDel &&
        (b < 0x80 || b > 0x9F || s.Holds[b]))
      printed.push_back(static_cast<char>(b));
  }
  std::string kept;
  // A sequence the cut goes through, begun before the kept part, is still one after it.
  if (state != TScreen::TState::Ground && sequenceStart < headFrom) {
    const bool twoBytes = static_cast<unsigned char>(text[sequenceStart]) == kEsc && sequenceStart + 1 < at;
    kept.append(text.substr(sequenceStart, twoBytes ? 2 : 1));
  }
  // The characters nearest the cut, when even they are too many: what goes was never shown.
  if (printed.size() > kKeptEchoHeadLimit) printed.erase(0, printed.size() - kKeptEchoHeadLimit);
  kept.append(whole.size() <= kKeptEchoHeadLimit            ? whole
              : withoutStrings.size() <= kKeptEchoHeadLimit ? withoutStrings
                                                            : printed);
  // An ESC inside a string may begin its end.
  if (state == TScreen::TState::StringEscape && headFrom == at) kept.push_back(static_cast<char>(kEsc));
  return kept.append(text.substr(at));
}
