// The Qt front end: realises windows, runs them in the event loop, shows messages and the calendar.
#include "app/gui/TQtFrontEnd.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/gui/HostQtViews.h"
#include "host/TfrmRadical.h"
#include "platform/qt/QtConvert.h"
#include "platform/qt/TQtForm.h"

namespace {

constexpr const char* kCalendarPartner = "UWCALENDAR";
constexpr const char* kCalendarTitle = "日历 / Calendar";
constexpr const char* kDateForm = "yyyyMMdd";

}  // namespace

TQtFrontEnd::TQtFrontEnd() {
  if (QApplication::instance() == nullptr) {
    throw std::logic_error("TQtFrontEnd needs a QApplication");
  }
  RegisterHostQtViews();
}

void TQtFrontEnd::FormCreated(TfrmRadical& form) {
  FWindow = TQtForm::Realise(form).Window();
}

int32_t TQtFrontEnd::RunWindow(TfrmRadical& form) {
  TQtForm& realisation = TQtForm::Realise(form);
  realisation.Show();
  if (FWindowAction) return FWindowAction(form, realisation);
  if (!FScreenshot.empty()) {
    const QImage picture = realisation.Render();
    if (!picture.save(ToQString(FScreenshot), "PNG")) {
      throw std::runtime_error("cannot write the screenshot " + FScreenshot);
    }
    form.Close();
    return 0;
  }
  QEventLoop loop;
  realisation.OnHidden = [&loop] { loop.quit(); };
  while (!form.Closed()) loop.exec();
  realisation.OnHidden = nullptr;
  return 0;
}

void TQtFrontEnd::ShowMessage(const std::string& id, const std::string& text) {
  QWidget* parent = FWindow.data();
  const QString title = parent != nullptr ? parent->windowTitle() : QString::fromStdString(id);
  QMessageBox box(QMessageBox::Information, title, ToQString(text), QMessageBox::Ok, parent);
  box.setObjectName(ToQString(id));
  box.exec();
}

std::string TQtFrontEnd::OpenPartner(const std::string& partnerId,
                                     const std::vector<std::string>& args) {
  if (partnerId != kCalendarPartner) return "";
  QDialog dialog(FWindow.data());
  dialog.setWindowTitle(QString::fromUtf8(kCalendarTitle));
  auto* calendar = new QCalendarWidget(&dialog);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(calendar);
  layout->addWidget(buttons);
  const QDate given =
      args.empty() ? QDate() : QDate::fromString(ToQString(args.front()), kDateForm);
  calendar->setSelectedDate(given.isValid() ? given : QDate::currentDate());
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
  if (dialog.exec() != QDialog::Accepted) return "";
  return FromQString(calendar->selectedDate().toString(kDateForm));
}
