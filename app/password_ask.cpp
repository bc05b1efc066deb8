// The window's question for a password the player refused: asked once the refused session has
// ended, answered by a new press with the typed password, which the window keeps for this run
// only. Main thread.
#include <utility>

#include "app/settings.h"
#include "app/texts.h"
#include "app/unit1.h"
#include "base/text.h"

// From the session's end step, after its lines: the start button stays off until the question is
// answered.
void TForm1::AskForPassword() {
  View_.SetBusyCursor(false);  // the user is to type
  // Not from here: the reader waits for this handler, and a modal dialog must not hold it. The
  // ended reader goes first, so that a close queued behind this is seen before the dialog opens.
  Queued_.Queue([this] { Step(TPressEvent::Due); });
}

void TForm1::OpenQuestion() {
  const std::string question = Joined({texts::kPasswordAskStart, Telnet1.Host, texts::kPasswordAskEnd});
  View_.AskPassword(question, [this, ticket = Queued_.Ticket()](std::optional<std::u16string> typed) {
    if (TQueuedStep::Take(ticket)) PasswordAnswered(std::move(typed));  // else the window closed meanwhile
  });
}

// «Войти»: the typed password from now on, and at once a new press with it; «Отмена»: the window
// goes idle with the refusal's lines, the settings file's hint among them. A password the player
// could not be sent (a character CP1251 lacks, a control character) is said and asked again.
void TForm1::PasswordAnswered(std::optional<std::u16string> Typed) {
  if (!Typed) {
    Step(TPressEvent::AnswerCancelled);
    return;
  }
  std::optional<std::string> password = TypedPassword(*Typed);
  if (!password) {
    Step(TPressEvent::AnswerUnusable);
    return;
  }
  Settings_.Password = std::move(*password);
  Step(TPressEvent::AnswerTyped);
}
