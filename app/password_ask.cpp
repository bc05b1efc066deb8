// The window's question for a password the player refused: asked once the refused session has
// ended, answered by a new press with the typed password, which the window keeps for this run
// only. Main thread.
#include <memory>
#include <utility>

#include "app/settings.h"
#include "app/texts.h"
#include "app/unit1.h"
#include "base/text.h"
#include "platform/thread/main_thread.h"

// From the session's end step, after its lines: whether the window asks, and then the start
// button stays off until it is answered.
bool TForm1::AskForPassword() {
  if (!std::exchange(Refused_, false) || Closed_ || !View_.AsksForPassword()) return false;
  Retrying_ = false;
  Asking_ = true;
  View_.SetBusyCursor(false);  // the user is to type
  *AskPending_ = true;
  // Not from here: the reader waits for this handler, and a modal dialog must not hold it. The
  // ended reader goes first, so that a close queued behind this is seen before the dialog opens.
  mainthread::Post([this, pending = std::weak_ptr<bool>(AskPending_)] {
    const std::shared_ptr<bool> held = pending.lock();
    if (!held || !*held) return;
    Telnet1.ReleaseEndedReader();
    if (!*held) return;
    const std::string question = Joined({texts::kPasswordAskStart, Telnet1.Host, texts::kPasswordAskEnd});
    View_.AskPassword(question, [this, pending](std::optional<std::u16string> typed) {
      const std::shared_ptr<bool> asked = pending.lock();
      if (!asked || !std::exchange(*asked, false)) return;  // the window closed meanwhile
      PasswordAnswered(std::move(typed));
    });
  });
  return true;
}

// «Войти»: the typed password from now on, and at once a new press with it; «Отмена»: the window
// goes idle with the refusal's lines, the settings file's hint among them. A password the player
// could not be sent (a character CP1251 lacks, a control character) is said and asked again.
void TForm1::PasswordAnswered(std::optional<std::u16string> Typed) {
  Asking_ = false;
  if (!Typed) {
    EndPress();
    return;
  }
  std::optional<std::string> password = TypedPassword(*Typed);
  if (!password) {
    Memo1.Append(TLogKind::Reason, texts::kPasswordTypedUnusable);
    Refused_ = true;
    if (!AskForPassword()) EndPress();
    return;
  }
  Settings_.Password = std::move(*password);
  Memo1.Append(TLogKind::Notice, texts::kPasswordRetry);
  BitBtn1Click(*this);
}
