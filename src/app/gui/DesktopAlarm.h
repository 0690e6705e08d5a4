// The alarm on fail as the desktop gives it: the system's short beep and a message from an icon
// in the notification area (where the desktop has one). Needs nothing beyond Qt Widgets.
#pragma once

#include <memory>
#include <string>

#include "recording/Comparator.h"

class QSystemTrayIcon;

namespace qm::gui {

class TDesktopAlarm : public IAlarmSink {
 public:
  TDesktopAlarm();
  ~TDesktopAlarm() override;
  TDesktopAlarm(const TDesktopAlarm&) = delete;
  TDesktopAlarm& operator=(const TDesktopAlarm&) = delete;

  void Alarm(const std::string& message) override;

 private:
  std::unique_ptr<QSystemTrayIcon> tray_;  // made at the first alarm
};

}  // namespace qm::gui
