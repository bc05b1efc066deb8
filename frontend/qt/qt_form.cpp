// Form1 on Qt: widgets made from the stored layout, the window operations, and the one close
// path. GUI thread only, except the wake hook, which any thread may call, and the start-up
// thread that loads the font configuration.
//
// Geometry and font sizes are used as given, at 96 dpi, in Qt's device-independent pixels: Qt 6
// scales them to the screen by its own high-dpi scaling (device pixel ratio = logical dpi / 96).
#include "frontend/qt/qt_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMetaObject>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QTranslator>
#include <algorithm>
#include <limits>
#include <system_error>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "app/texts.h"
#include "art/art.h"
#include "art/pixels.h"
#include "frontend/qt/qt_memo.h"
#include "platform/thread/main_thread.h"
#include "platform/encoding/cp1251.h"

namespace {

QString Decoded(std::string_view cp1251Bytes) { return QString::fromStdU16String(cp1251::Decode(cp1251Bytes)); }

QString Name(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

// A family as the font database lists it, without the " [foundry]" it adds where two foundries
// share the name.
QString FamilyName(const QString& listed) {
  const qsizetype bracket = listed.indexOf(QStringLiteral(" ["));
  return bracket < 0 ? listed : listed.left(bracket);
}

// Makes the application's default font the window's for as long as it lives. Some Qt
// constructors lay out throwaway text in the default font (QPlainTextEdit's first document,
// QLineEdit's empty line), which would load a face for that alone. Widgets take their font from
// their parent, not from the default, so no control keeps it.
class TDefaultFontAs {
 public:
  explicit TDefaultFontAs(const QFont& font) : Saved_(QGuiApplication::font()) { QGuiApplication::setFont(font); }
  ~TDefaultFontAs() { QGuiApplication::setFont(Saved_); }
  TDefaultFontAs(const TDefaultFontAs&) = delete;
  TDefaultFontAs& operator=(const TDefaultFontAs&) = delete;

 private:
  const QFont Saved_;
};

// One of art/'s pixel tables as an image over the table's own memory.
QImage ArtImage(const std::uint32_t* pixels, int width, int height) {
  return QImage(reinterpret_cast<const uchar*>(pixels), width, height, QImage::Format_ARGB32);
}

// Button captions carry no accelerator: a '&' in the text is shown as itself.
QString Caption(std::string_view cp1251Bytes) { return Decoded(cp1251Bytes).replace(QChar(u'&'), QStringLiteral("&&")); }

// The focusable controls in the order Tab visits them: the window's children by tab order, and
// each container's children in its place, by their own tab order.
void CollectTabChain(std::string_view parent, const TQtForm1Window& window, std::vector<QWidget*>& chain) {
  std::vector<const TControlDef*> children;
  for (const TControlDef& c : kForm1Layout.Controls)
    if (c.Parent == parent && c.TabOrder != kNoTabStop) children.push_back(&c);
  std::stable_sort(children.begin(), children.end(),
                   [](const TControlDef* a, const TControlDef* b) { return a->TabOrder < b->TabOrder; });
  for (const TControlDef* c : children) {
    if (c->Kind == TControlKind::Panel) CollectTabChain(c->Name, window, chain);
    else chain.push_back(window.Control(c->Name));
  }
}

}  // namespace

QFont FormFont(const TFormDef& form) {
  // After the layout's face, the narrowest first: the captions were measured in a narrow face.
  const QStringList faces{Name(form.FontName), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                          QStringLiteral("Noto Sans"), QStringLiteral("FreeSans")};
  QFont font;
  // One installed face with Cyrillic glyphs, named alone: given a list, Qt asks fontconfig for
  // the system's fallback faces at every engine it loads. The names come from the font
  // database that the first text would load anyway. Only a layout face without Cyrillic keeps
  // the whole list, so that Qt takes the Cyrillic letters from the next face.
  QSet<QString> installed;
  for (const QString& family : QFontDatabase::families()) installed.insert(FamilyName(family).toCaseFolded());
  const auto first = std::find_if(faces.begin(), faces.end(), [&](const QString& face) { return installed.contains(face.toCaseFolded()); });
  if (first != faces.end() && QFontDatabase::writingSystems(*first).contains(QFontDatabase::Cyrillic))
    font.setFamily(*first);
  else
    font.setFamilies(faces);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(form.FontHeight);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

bool LoadQtRussianTexts() {
  // Owned by the application, which keeps it for its whole life.
  auto* translator = new QTranslator(qApp);
  if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

QIcon ProgramIcon() { return QIcon(QPixmap::fromImage(ArtImage(art::kIconPixels, art::kIconSize, art::kIconSize))); }

std::jthread LoadFontConfiguration() {
  try {
    // Fontconfig keeps one configuration per process and loads it once, whichever thread asks
    // first; Qt's font database asks for it when the first text is measured.
    return std::jthread([] { FcInit(); });
  } catch (const std::system_error&) {
    return {};
  }
}

void InstallQtWakeHook() {
  mainthread::SetWakeHook([] {
    QMetaObject::invokeMethod(qApp, [] { mainthread::RunPendingCalls(); }, Qt::QueuedConnection);
  });
}

template <class Step>
void TQtForm1Window::AsOneEdit(Step step) {
  Collecting_ = true;
  struct TFlush {
    TQtForm1Window& Window;
    ~TFlush() {  // what the step wrote before any exception still reaches the log view
      Window.Collecting_ = false;
      // Each run of entries for one log view goes to it as one edit.
      auto& collected = Window.Collected_;
      for (auto run = collected.begin(); run != collected.end();) {
        const auto end = std::find_if(run, collected.end(), [&](const auto& e) { return e.first != run->first; });
        std::vector<std::string> entries;
        for (auto e = run; e != end; ++e) entries.push_back(std::move(e->second));
        run->first->AppendEntries(entries);
        run = end;
      }
      collected.clear();
    }
  } flush{*this};
  step();
}

TQtForm1Window::TQtForm1Window(TForm1Settings Settings)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName(Name(kForm1Layout.Name));
  setWindowTitle(Decoded(kForm1Layout.Caption));
  setWindowIcon(ProgramIcon());
  setFixedSize(kForm1Layout.ClientWidth, kForm1Layout.ClientHeight);

  // Button face behind everything; the memo and the edit keep the window colour (Base).
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
  setAutoFillBackground(true);
  setFont(FormFont(kForm1Layout));

  {
    const TDefaultFontAs windowFont(font());
    BuildControls();
  }
  Form1_ = std::make_unique<TForm1>(*this, std::move(Settings));
  AsOneEdit([this] { Form1_->Created(); });
}

TQtForm1Window::~TQtForm1Window() {
  if (!Closed_) RunClosePath();
  SetBusyCursor(false);  // a window that goes away leaves no busy cursor behind it
}

void TQtForm1Window::BuildControls() {
  for (const TControlDef& c : kForm1Layout.Controls) {
    QWidget* parent = c.Parent.empty() ? static_cast<QWidget*>(this) : Control(c.Parent);
    QWidget* w = nullptr;
    switch (c.Kind) {
      case TControlKind::StatusBar: {
        auto* bar = new QStatusBar(parent);
        bar->setSizeGripEnabled(false);
        w = bar;
        break;
      }
      case TControlKind::Panel: {
        auto* panel = new QFrame(parent);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(1);
        w = panel;
        break;
      }
      case TControlKind::Memo: {
        auto* memo = new TQtMemo(parent);
        memo->setFont(FormFont(kForm1Layout));  // its own font; Cyrillic comes from the CP1251 table
        memo->setPlainText(Decoded(c.Text));
        w = memo;
        break;
      }
      case TControlKind::Button: {
        auto* button = new QPushButton(Caption(c.Text), parent);
        button->setAutoDefault(false);
        button->setDefault(false);
        if (c.OnClick) {
          const std::string_view name = c.Name;
          connect(button, &QPushButton::clicked, this, [this, name] { Form1_->Click(name); });
        }
        w = button;
        break;
      }
      case TControlKind::Edit: {
        // The text comes after the widget has taken the window's font: given to the
        // constructor it would first be laid out in the application's font.
        auto* edit = new QLineEdit(parent);
        edit->setText(Decoded(c.Text));
        edit->setMaxLength(std::numeric_limits<int>::max());
        w = edit;
        break;
      }
      case TControlKind::Label: {
        auto* label = new QLabel(Decoded(c.Text), parent);
        label->setTextFormat(Qt::PlainText);
        w = label;
        break;
      }
      case TControlKind::Image: {
        auto* image = new QLabel(parent);
        image->setPixmap(QPixmap::fromImage(ArtImage(art::kLogoPixels, art::kLogoWidth, art::kLogoHeight)));
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // own size, top-left, not stretched
        image->setScaledContents(false);
        w = image;
        break;
      }
    }
    w->setObjectName(Name(c.Name));
    w->setGeometry(c.Left, c.Top, c.Width, c.Height);
    // A label is sized to its text, in whatever face stood in for the layout's.
    if (SizedToText(c)) w->resize(w->sizeHint().width(), c.Height);
    if (c.TabOrder == kNoTabStop || c.Kind == TControlKind::Panel) w->setFocusPolicy(Qt::NoFocus);
    else w->setFocusPolicy(Qt::StrongFocus);
    Controls_.push_back(w);
  }

  std::vector<QWidget*> chain;
  CollectTabChain("", *this, chain);
  for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
  if (!chain.empty()) chain.front()->setFocus();
}

void TQtForm1Window::showEvent(QShowEvent* event) {
  if (!Centred_) {
    Centred_ = true;
    if (const QScreen* s = screen())
      move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()).topLeft());
  }
  QWidget::showEvent(event);
}

void TQtForm1Window::closeEvent(QCloseEvent* event) {
  // The window never refuses; it only makes sure the close path runs once. An open password
  // dialog goes with it, after the close path, so its answer finds the session closed.
  if (!Closed_) RunClosePath();
  if (PasswordDialog_) PasswordDialog_->reject();
  event->accept();
}

void TQtForm1Window::RunClosePath() {
  Closed_ = true;
  AsOneEdit([this] { Form1_->Closing(); });
}

QWidget* TQtForm1Window::Control(std::string_view Name) const {
  const std::size_t i = ControlIndex(Name);
  return i < Controls_.size() ? Controls_[i] : nullptr;
}

// Every kind is shown alike.
void TQtForm1Window::AppendLog(std::string_view Memo, TLogKind, std::string_view bytes) {
  auto* memo = dynamic_cast<TQtMemo*>(Control(Memo));
  if (!memo) return;
  if (Collecting_) Collected_.emplace_back(memo, bytes);
  else memo->AppendEntry(bytes);
}

std::string TQtForm1Window::Text(std::string_view Edit) const {
  const auto* edit = qobject_cast<const QLineEdit*>(Control(Edit));
  if (!edit) return {};
  const QString text = edit->text();
  return cp1251::Encode(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
}

void TQtForm1Window::SetText(std::string_view Edit, std::string_view bytes) {
  if (auto* edit = qobject_cast<QLineEdit*>(Control(Edit))) edit->setText(Decoded(bytes));
}

void TQtForm1Window::SetEnabled(std::string_view Control, bool enabled) {
  if (QWidget* w = this->Control(Control)) w->setEnabled(enabled);
}

void TQtForm1Window::SetBusyCursor(bool busy) {
  // The application's override cursor, so that the log view's and the edit's own text cursors
  // give way too; pushed once and popped once, however often the logic repeats itself.
  if (busy == BusyCursor_) return;
  BusyCursor_ = busy;
  if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void TQtForm1Window::CloseWindow() { close(); }

// Qt's own input dialog, window-modal and opened without a loop of its own: its answer comes
// from the window's event loop when it is done. Its buttons carry the program's captions; the
// field shows no character of the password and copies none to the clipboard.
void TQtForm1Window::AskPassword(std::string_view Question, TPasswordAnswer Answer) {
  auto* dialog = new QInputDialog(this);
  dialog->setObjectName(QStringLiteral("PasswordDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(Decoded(texts::kPasswordAskCaption));
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setTextEchoMode(QLineEdit::Password);
  dialog->setLabelText(Decoded(Question) + QChar(u'\n') + Decoded(texts::kPasswordAskLabel));
  dialog->setOkButtonText(Caption(texts::kPasswordAskOk));
  dialog->setCancelButtonText(Caption(texts::kPasswordAskCancel));
  connect(dialog, &QDialog::finished, this, [dialog, Answer = std::move(Answer)](int result) {
    std::optional<std::u16string> typed;
    if (result == QDialog::Accepted) typed = dialog->textValue().toStdU16String();
    dialog->setTextValue(QString());
    Answer(std::move(typed));
  });
  PasswordDialog_ = dialog;
  dialog->open();
}
