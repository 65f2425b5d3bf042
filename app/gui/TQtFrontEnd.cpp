// The Qt front end: realises windows, runs them in the event loop, shows messages and the calendar.
#include "app/gui/TQtFrontEnd.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <map>
#include <stdexcept>

#include "app/gui/HostQtViews.h"
#include "app/gui/TFailureBox.h"
#include "host/RunMessages.h"
#include "host/THostApplication.h"
#include "host/TfrmRadical.h"
#include "host/WindowControls.h"
#include "platform/qt/QtConvert.h"
#include "platform/qt/TQtControlView.h"
#include "platform/qt/TQtForm.h"
#include "platform/qt/TUserInputBlock.h"

namespace {

// Realises forms as Qt widgets, runs a window until its form is closed or saves it as a picture,
// and answers messages, calendar requests and waits for the lock in nested event loops.
// FormCreated keeps the window and its form; the message box and the calendar then take that
// window as their parent, and the wait finds its stop button through them. Without a living window
// these still work, but with no parent and no stop button.
constexpr const char* kCalendarPartner = "UWCALENDAR";
constexpr const char* kCalendarTitle = "日历 / Calendar";
constexpr const char* kDateForm = "yyyyMMdd";
// What assistive technology calls the controls whose labels do not say it: the gauges have
// none, the end date's is a "~".
constexpr std::pair<const char*, const char*> kAccessibleNames[] = {
    {kStartDateControl, "开始日期 / From date"},
    {kEndDateControl, "结束日期 / To date"},
    {kRowGauge, "本单据进度 / Rows of this kind"},
    {kPassGauge, "单据种类进度 / Kinds done"},
};

// How each message looks: a refused check warns, a failure is critical, the rest informs.
QMessageBox::Icon IconOf(const std::string& id) {
  // Tested before the meaning, so this message warns whatever MeaningOf says of its id.
  if (id == kMsgLedgerBusy) return QMessageBox::Warning;
  switch (MeaningOf(id)) {
    case TMessageMeaning::Refused:
      return QMessageBox::Warning;
    case TMessageMeaning::Failed:
      return QMessageBox::Critical;
    case TMessageMeaning::Done:
    case TMessageMeaning::Other:
      break;
  }
  return QMessageBox::Information;
}

// A text whose paths and other slashed words stay whole on their lines: Qt would break them at
// a slash or a hyphen where the box is narrow.
QString KeepingPathsWhole(const QString& text) {
  QStringList lines;
  for (const QString& line : text.split('\n')) {
    QStringList words;
    for (const QString& word : line.split(' ')) {
      // The result is shown as rich text, so a less-than sign or an ampersand in a word must be
      // escaped or it would be read as markup. Of "see a/b now" only a/b is kept unbroken.
      const QString escaped = word.toHtmlEscaped();
      words << (word.contains('/') ? QStringLiteral("<nobr>") + escaped + QStringLiteral("</nobr>")
                                   : escaped);
    }
    lines << words.join(' ');
  }
  return lines.join(QStringLiteral("<br>"));
}

// The window speaks Chinese, so Qt's own buttons and names must too.
void InstallChineseQtTexts() {
  // The static runs the loading once, however many front ends are made. The application is the
  // translator's parent and deletes it; when the texts cannot be loaded nothing is installed and
  // Qt keeps those it has.
  static QTranslator* translator = [] {
    auto* loaded = new QTranslator(QCoreApplication::instance());
    if (loaded->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(loaded);
    }
    return loaded;
  }();
  (void)translator;
}

// While a run waits for the lock: the window system's events go through, the person's input is
// dropped, but for the requests to stop waiting. Input reaches the window's QWindow before any
// widget, and is dropped there, so the stop button is found by where the pointer is and which
// widget has the focus, not by whom an event is addressed to.
class TWaitInputFilter : public QObject {
 public:
  explicit TWaitInputFilter(QWidget* stopButton) : FStopButton(stopButton) {
    // A filter on the application sees events before the objects they are meant for, so one filter
    // covers the whole user interface. It stays in force for the life of this object.
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~TWaitInputFilter() override { QCoreApplication::instance()->removeEventFilter(this); }
  TWaitInputFilter(const TWaitInputFilter&) = delete;
  TWaitInputFilter& operator=(const TWaitInputFilter&) = delete;

  std::function<void(TFrontEnd::TWaitAnswer)> OnStop;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!TUserInputBlock::IsUserInput(*event)) return QObject::eventFilter(watched, event);
    const TFrontEnd::TWaitAnswer answer = StopRequest(*event);
    if (answer != TFrontEnd::TWaitAnswer::Wait && OnStop) OnStop(answer);
    event->ignore();
    return true;
  }

 private:
  TFrontEnd::TWaitAnswer StopRequest(const QEvent& event) {
    using TAnswer = TFrontEnd::TWaitAnswer;
    if (event.type() == QEvent::KeyPress) {
      const int key = static_cast<const QKeyEvent&>(event).key();
      if (key == Qt::Key_Escape) return TAnswer::GiveUp;
      const bool presses = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
      return presses && Usable() && QApplication::focusWidget() == FStopButton ? TAnswer::Exit
                                                                               : TAnswer::Wait;
    }
    // A click is a press and a release on the button, as the button itself would take it.
    if (event.type() == QEvent::MouseButtonPress) {
      FPressedOnStop = OnStopButton(static_cast<const QMouseEvent&>(event));
    } else if (event.type() == QEvent::MouseButtonRelease) {
      const bool pressed = FPressedOnStop;
      FPressedOnStop = false;
      if (pressed && OnStopButton(static_cast<const QMouseEvent&>(event))) return TAnswer::Exit;
    }
    return TAnswer::Wait;
  }

  bool Usable() const {
    return FStopButton != nullptr && FStopButton->isVisible() && FStopButton->isEnabled();
  }

  bool OnStopButton(const QMouseEvent& mouse) const {
    return mouse.button() == Qt::LeftButton && Usable() &&
           FStopButton->rect().contains(
               FStopButton->mapFromGlobal(mouse.globalPosition().toPoint()));
  }

  QPointer<QWidget> FStopButton;
  bool FPressedOnStop = false;
};

}  // namespace

TQtFrontEnd::TQtFrontEnd() {
  if (QApplication::instance() == nullptr) {
    throw std::logic_error("TQtFrontEnd needs a QApplication");
  }
  RegisterHostQtViews();
  InstallChineseQtTexts();
}

std::string TQtFrontEnd::ScreenshotFormat(const std::string& path) {
  const QString suffix = QFileInfo(ToQString(path)).suffix().toLower();
  const std::map<QString, const char*> formats{{QStringLiteral("png"), "PNG"},
                                               {QStringLiteral("jpg"), "JPEG"},
                                               {QStringLiteral("jpeg"), "JPEG"}};
  auto found = formats.find(suffix);
  // The format must also be one the Qt library at hand can write, since image formats may come
  // from plug-ins. Qt lists them in lower case, hence toLower(): "Shot.JPG" has the suffix "jpg",
  // maps to "JPEG" and is looked up as "jpeg".
  if (found == formats.end() ||
      !QImageWriter::supportedImageFormats().contains(QByteArray(found->second).toLower())) {
    throw std::invalid_argument("--screenshot " + path +
                                ": the file name must end in .png, .jpg or .jpeg");
  }
  return found->second;
}

void TQtFrontEnd::FormCreated(TfrmRadical& form) {
  TQtForm& realisation = TQtForm::Realise(form);
  // Window and form are set together, because WaitForLedger takes a living FWindow as proof that
  // FForm may be dereferenced.
  FWindow = realisation.Window();
  FForm = &form;
  realisation.Flush();  // the views name the widgets by their labels first
  for (const auto& [controlName, name] : kAccessibleNames) {
    auto* control = dynamic_cast<TControl*>(form.FindComponent(controlName));
    // A form need not have all of the named controls; those it lacks are passed over.
    if (control == nullptr) continue;
    const QString accessible = QString::fromUtf8(name);
    const std::vector<QWidget*> widgets = realisation.ViewOf(*control)->Widgets();
    // One control may consist of several widgets. Its tool button gets the name with the calendar
    // suffix, so that it can be told from the field; labels keep their own text.
    for (QWidget* widget : widgets) {
      if (qobject_cast<QToolButton*>(widget) != nullptr) {
        widget->setAccessibleName(accessible + QString::fromUtf8(" 日历 (F2)"));
      } else if (qobject_cast<QLabel*>(widget) == nullptr) {
        widget->setAccessibleName(accessible);
      }
    }
  }
}

int32_t TQtFrontEnd::RunWindow(TfrmRadical& form) {
  TQtForm& realisation = TQtForm::Realise(form);
  realisation.Show();
  // The action takes precedence over a screenshot and gets a window that is already shown. Closing
  // the form is left to it.
  if (FWindowAction) return FWindowAction(form, realisation);
  if (!FScreenshot.empty()) {
    const QImage picture = realisation.Render();
    // ScreenshotFormat raises for an unsuitable name before anything is written. On either failure
    // the form is not closed here.
    if (!picture.save(ToQString(FScreenshot), ScreenshotFormat(FScreenshot).c_str())) {
      throw std::runtime_error("cannot write the screenshot " + FScreenshot);
    }
    form.Close();
    return 0;
  }
  QEventLoop loop;
  // Hiding the window only leaves exec(); the loop is entered again unless the form is really
  // closed. The handler refers to the local loop, so it must be cleared before this method
  // returns.
  realisation.OnHidden = [&loop] { loop.quit(); };
  while (!form.Closed()) loop.exec();
  realisation.OnHidden = nullptr;
  return 0;
}

void TQtFrontEnd::ShowMessage(const std::string& id, const std::string& text) {
  QWidget* parent = FWindow.data();
  const QString title = parent != nullptr ? parent->windowTitle() : QString::fromStdString(id);
  TFailureBox box(IconOf(id), title, ToQString(text), QMessageBox::Ok, parent);
  box.setObjectName(ToQString(id));
  if (id == kMsgLedgerBusy) {
    box.setTextFormat(Qt::RichText);
    box.setText(KeepingPathsWhole(ToQString(text)));
  }
  // The job only says that the run failed; the box shows why.
  if (MeaningOf(id) == TMessageMeaning::Failed) {
    const std::string& cause = THostApplication::Instance().LastError();
    // Without a recorded cause the box gets no details part at all.
    if (!cause.empty()) box.setDetailedText(ToQString(cause));
  }
  box.exec();
}

TFrontEnd::TWaitAnswer TQtFrontEnd::WaitForLedger(std::chrono::milliseconds step,
                                                  const TControl* stopButton) {
  TQtForm* realisation = FWindow.isNull() ? nullptr : TQtForm::Of(*FForm);
  QWidget* stop = realisation != nullptr && stopButton != nullptr
                      ? realisation->WidgetOf(*stopButton)
                      : nullptr;
  TWaitAnswer answer = TWaitAnswer::Wait;
  QEventLoop loop;
  TWaitInputFilter filter(stop);
  filter.OnStop = [&](TWaitAnswer given) {
    answer = given;
    loop.quit();
  };
  QTimer::singleShot(step, &loop, &QEventLoop::quit);
  loop.exec();
  return answer;
}

std::string TQtFrontEnd::OpenPartner(const std::string& partnerId,
                                     const std::vector<std::string>& args) {
  if (partnerId != kCalendarPartner) return "";
  QDialog dialog(FWindow.data());
  dialog.setWindowTitle(QString::fromUtf8(kCalendarTitle));
  auto* calendar = new QCalendarWidget(&dialog);
  calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(calendar);
  layout->addWidget(buttons);
  const QDate given =
      args.empty() ? QDate() : QDate::fromString(ToQString(args.front()), kDateForm);
  // An impossible date counts as none: "20240230" does not parse, so the calendar opens on today,
  // while "20240229" is selected as given.
  calendar->setSelectedDate(given.isValid() ? given : QDate::currentDate());
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Activating a day, by a double click or the Enter key, accepts the dialog as the OK button
  // does.
  QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
  // Cancelling leaves the field as it was, so the date it held goes back into it.
  if (dialog.exec() != QDialog::Accepted) return args.empty() ? "" : args.front();
  return FromQString(calendar->selectedDate().toString(kDateForm));
}
