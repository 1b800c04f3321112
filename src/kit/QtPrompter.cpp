/*
 * Shows real Qt message boxes and file dialogs for the Prompter interface. ShowMessageBox and
 * ShowFileDialog build and run the modal dialogs. OnUserInterfaceThread runs either one on the
 * application's thread: directly when already there, or by a blocking queued call from a worker.
 * The public methods guard the owner window and choose the answer to give when no dialog can be
 * shown.
 */
#include "kit/QtPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include "base/Log.h"
#include "kit/FileFilter.h"

namespace kit {

namespace {

// Qt's fromStdString reads the bytes as UTF-8.
QString ToQ(const std::string& text) {
  return QString::fromStdString(text);
}

QMessageBox::Icon ToQtIcon(Icon icon) {
  switch (icon) {
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::Warning:
      return QMessageBox::Warning;
    case Icon::Error:
      // Qt's name for the error icon is Critical.
      return QMessageBox::Critical;
    case Icon::Question:
      return QMessageBox::Question;
    case Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

Answer ShowMessageBox(const MessageRequest& request, QWidget* owner) {
  QMessageBox box(ToQtIcon(request.icon), ToQ(request.title), ToQ(request.text), QMessageBox::NoButton, owner);
  // Plain text format keeps the text from being read as markup.
  box.setTextFormat(Qt::PlainText);
  switch (request.buttons) {
    case Buttons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case Buttons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case Buttons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Ok:
      return Answer::Ok;
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      // Any other result, such as Cancel or a box closed with Escape, maps by button set: Ok for
      // Ok alone, No for Yes/No, Cancel for Ok/Cancel.
      return request.buttons == Buttons::Ok      ? Answer::Ok
             : request.buttons == Buttons::YesNo ? Answer::No
                                                 : Answer::Cancel;
  }
}

std::optional<std::string> ShowFileDialog(const FileRequest& request, QWidget* owner) {
  const bool save = request.mode == FileRequest::Mode::Save;
  QFileDialog dialog(owner, ToQ(request.title));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Filters are listed by their names only, without the patterns behind them.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  // overwritePrompt false turns Qt's replace confirmation off.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  // The old "|"-separated filter string is converted here; when it yields no filters, the dialog
  // keeps its own.
  const QStringList filters = ConvertFileFilter(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
  }
  // Qt appends this suffix when the typed name has none.
  if (!request.defaultExtension.empty()) {
    dialog.setDefaultSuffix(ToQ(request.defaultExtension));
  }
  if (!request.initialPath.empty()) {
    const QFileInfo initial(ToQ(request.initialPath));
    // A folder only chooses where the dialog starts. A file proposes its name, and its folder is
    // used too when that folder exists.
    if (initial.isDir()) {
      dialog.setDirectory(initial.absoluteFilePath());
    } else {
      if (initial.dir().exists()) {
        dialog.setDirectory(initial.absolutePath());
      }
      dialog.selectFile(initial.fileName());
    }
  }
  // Cancelling, or accepting with nothing selected, reports no path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  // Only the first selected file is returned, converted to UTF-8 by toStdString.
  return dialog.selectedFiles().constFirst().toStdString();
}

// Runs `show` on the user-interface thread; a worker waits for the answer.
template <class Result, class Show>
Result OnUserInterfaceThread(Show show, Result whenImpossible) {
  // Without an application object there is no thread to show a dialog on, so the fallback result
  // is logged and returned.
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) {
    LogPrint("kit: no application object, a question can't be shown\n");
    return whenImpossible;
  }
  if (QThread::currentThread() == application->thread()) {
    return show();
  }
  Result result = whenImpossible;
  // The application object lives on the user-interface thread. BlockingQueuedConnection runs the
  // lambda there and holds this worker until it finishes, so capturing result and show by
  // reference stays valid.
  QMetaObject::invokeMethod(
      application, [&result, &show] { result = show(); }, Qt::BlockingQueuedConnection);
  return result;
}

}  // namespace

Answer QtPrompter::Message(const MessageRequest& request, QWidget* owner) {
  // The QPointer turns to null if the owner window is destroyed before a queued call runs, so the
  // box is then shown without an owner.
  const QPointer<QWidget> guardedOwner(owner);
  // The fallback matches what ShowMessageBox returns for a dismissed box with the same buttons.
  const Answer impossible = request.buttons == Buttons::Ok      ? Answer::Ok
                            : request.buttons == Buttons::YesNo ? Answer::No
                                                                : Answer::Cancel;
  return OnUserInterfaceThread([&] { return ShowMessageBox(request, guardedOwner.data()); }, impossible);
}

std::optional<std::string> QtPrompter::File(const FileRequest& request, QWidget* owner) {
  const QPointer<QWidget> guardedOwner(owner);
  return OnUserInterfaceThread([&] { return ShowFileDialog(request, guardedOwner.data()); },
                               std::optional<std::string>{});
}

}  // namespace kit
