/*
 * Raises an alarm as a beep and, where a notification area exists, a five-second warning from a
 * red-disc tray icon that is created at the first alarm and reused afterwards.
 */
#include "app/gui/DesktopAlarm.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace qm::gui {

namespace {
// A red disc, as the verdict shows a failure.
QIcon FailIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 0, 0));
  p.drawEllipse(QRectF(2, 2, 28, 28));
  return QIcon(pixmap);
}
}  // namespace

TDesktopAlarm::TDesktopAlarm() = default;
TDesktopAlarm::~TDesktopAlarm() = default;

void TDesktopAlarm::Alarm(const std::string& message) {
  QApplication::beep();
  // The beep sounds even without a tray; only the icon and message are skipped.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  if (!tray_) {
    tray_ = std::make_unique<QSystemTrayIcon>(FailIcon());
    tray_->setToolTip(QStringLiteral("QM7310P Link"));
  }
  tray_->show();
  tray_->showMessage(QStringLiteral("QM7310P Link"), QString::fromStdString(message), QSystemTrayIcon::Warning, 5000);
}

}  // namespace qm::gui
