// The window's prompt: real modal boxes and file dialogs, parented to the main window.
#pragma once

#include <QFileDialog>
#include <QFileIconProvider>
#include <QPointer>
#include <QWidget>

#include "common/Prompt.h"

namespace qm::gui {

// "Excel File(*.xls)|*.xls|XML File(*.xml)|*.xml" as a Qt file-dialog filter list.
QString QtFileFilter(const std::string& filter);

// File dialogs that no file can freeze. Where the platform has a dialog of its own (Windows, a
// desktop portal on Linux) that one runs; the toolkit's dialog, used elsewhere, gets this icon
// provider, which tells files apart by their names and never opens them: the stock one reads a file
// without a known extension to guess its type, and a file such as /proc/kmsg blocks that read
// forever, on the window's thread.
class TNameOnlyIconProvider : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};

// Gives `dialog` the icon provider above (it outlives the dialog).
void KeepFromReadingFiles(QFileDialog& dialog);

class TGuiPrompt : public IPrompt {
 public:
  // The boxes are centred over `parent` (may be set later).
  explicit TGuiPrompt(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Information(const std::string& text) override;
  void Message(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void ErrorReport(const std::string& text) override;
  std::optional<std::string> OpenFileName(const std::string& filter) override;
  std::optional<std::string> SaveFileName(const std::string& filter, const std::string& defaultExt,
                                          bool askBeforeOverwrite) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace qm::gui
