// The window's MQTT setting, under the "Record" menu: off at every start and never stored. When on,
// each reading goes as its JSON to <prefix>/reading and the link state to <prefix>/status, through
// the core's publisher (which only queues on this thread).
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "app/MeterSession.h"
#include "common/Prompt.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qm::mqtt {
class TSessionPublisher;
}

namespace qm::gui {

class TMqttPublishing {
 public:
  static constexpr const char* kUnavailable = "MQTT is not available in this build";

  TMqttPublishing(TMeterSession& session, IPrompt& prompt);
  ~TMqttPublishing();

  // Turns publishing on (to `url`) or off. A bad address or a build without MQTT is reported
  // through the prompt and leaves the setting as it was; false then.
  bool Apply(bool on, const std::string& url);
  bool On() const;
  const std::string& Url() const { return url_; }
  // "connected: 120 published, 0 dropped" and the like; empty while off.
  std::string StatusText() const;

 private:
  TMeterSession& session_;
  IPrompt& prompt_;
  std::string url_;
#ifdef QM_HAVE_MQTT
  std::unique_ptr<mqtt::TSessionPublisher> publisher_;
#endif
};

class TfrmMqtt : public QDialog {
  Q_OBJECT

 public:
  TfrmMqtt(TMqttPublishing& publishing, QWidget* parent);
  // How the dialog is run: modally by default; tests set the controls and accept instead.
  static std::function<int(TfrmMqtt&)> RunModal;
  // Shows the dialog for `publishing` and applies what the user chose.
  static void Edit(TMqttPublishing& publishing, QWidget* parent);

  void btnOKClick();

 private:
  TMqttPublishing& publishing_;
  QCheckBox* cbMqttPublish = nullptr;
  QLineEdit* edtMqttUrl = nullptr;
  QLabel* lblMqttState = nullptr;
};

}  // namespace qm::gui
