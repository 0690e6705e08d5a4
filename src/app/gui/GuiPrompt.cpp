/*
 * Implements the window's prompt with Qt message boxes and file dialogs, each titled with the
 * application's display name and centred over the parent, which may be null or already destroyed
 * (the QPointer then reads null). Both file dialogs turn the pipe-separated filter into Qt's form
 * and get the name-only icon provider before they run. They give nullopt on cancel or when nothing
 * was chosen.
 */
#include "app/gui/GuiPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QStringList>

namespace qm::gui {

namespace {

// Every box's title comes from the application object, so one must exist before any prompt is
// shown.
QString Title() { return QApplication::applicationDisplayName(); }

}  // namespace

// The icon is chosen by kind alone (drive, folder or file), so no file's contents are looked at.
QIcon TNameOnlyIconProvider::icon(const QFileInfo& info) const {
  if (info.isRoot()) return QFileIconProvider::icon(Drive);
  return QFileIconProvider::icon(info.isDir() ? Folder : File);
}

QString TNameOnlyIconProvider::type(const QFileInfo& info) const {
  if (info.isDir()) return QFileIconProvider::type(info);  // a directory is never opened
  // A file is described by its extension alone (MatchExtension). A name with no known extension
  // gets the default type's description instead of a look inside the file.
  return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
}

void KeepFromReadingFiles(QFileDialog& dialog) {
  // A function-local static, built on first use and shared by every dialog this prompt opens.
  static TNameOnlyIconProvider provider;
  dialog.setIconProvider(&provider);
}

QString QtFileFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  // Parts are taken in caption/pattern pairs. "Excel File(*.xls)|*.xls|XML File(*.xml)|*.xml"
  // gives "Excel File(*.xls) (*.xls);;XML File(*.xml) (*.xml)". A trailing caption with no pattern
  // is dropped, and an empty filter gives an empty string.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    // Qt separates patterns with spaces, the source form with semicolons: "*.csv;*.txt" becomes
    // "*.csv *.txt".
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

void TGuiPrompt::Information(const std::string& text) {
  QMessageBox::information(parent_, Title(), QString::fromStdString(text));
}

void TGuiPrompt::Message(const std::string& text) {
  // A box with no icon, unlike Information; exec blocks until Ok is pressed.
  QMessageBox box(QMessageBox::NoIcon, Title(), QString::fromStdString(text), QMessageBox::Ok, parent_);
  box.exec();
}

bool TGuiPrompt::Confirm(const std::string& text) {
  // No is the default button, and anything but Yes, including closing the box, gives false.
  return QMessageBox::question(parent_, Title(), QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void TGuiPrompt::ErrorReport(const std::string& text) {
  QMessageBox::critical(parent_, Title(), QString::fromStdString(text));
}

std::optional<std::string> TGuiPrompt::OpenFileName(const std::string& filter) {
  QFileDialog dialog(parent_, QString(), QString(), QtFileFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  KeepFromReadingFiles(dialog);
  // Cancel, or an accept with no selection, gives nullopt. Otherwise the first path is returned;
  // ExistingFile lets only one be picked.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst().toStdString();
}

std::optional<std::string> TGuiPrompt::SaveFileName(const std::string& filter, const std::string& defaultExt,
                                                    bool askBeforeOverwrite) {
  QFileDialog dialog(parent_, QString(), QString(), QtFileFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Added when the typed name has no suffix: "data" with "xls" becomes "data.xls".
  dialog.setDefaultSuffix(QString::fromStdString(defaultExt));
  // The overwrite question is the dialog's default; it is turned off only when the caller asks for
  // none.
  if (!askBeforeOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  KeepFromReadingFiles(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace qm::gui
