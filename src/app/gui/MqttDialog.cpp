/*
 * Holds the MQTT publishing switch and its dialog. TMqttPublishing owns the session publisher
 * while publishing is on. Turning it on parses the address, replaces any earlier publisher and
 * keeps the address; turning it off drops the publisher. Builds without QM_HAVE_MQTT offer the
 * same interface, but On there is always false. TfrmMqtt shows the switch, the address and the
 * status, and applies them only on OK; a refused setting keeps the dialog open.
 */
#include "app/gui/MqttDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/mqtt/MqttTarget.h"
#ifdef QM_HAVE_MQTT
#include "app/mqtt/SessionPublisher.h"
#endif

namespace qm::gui {

TMqttPublishing::TMqttPublishing(TMeterSession& session, IPrompt& prompt) : session_(session), prompt_(prompt) {}

TMqttPublishing::~TMqttPublishing() = default;

// On means a publisher exists; no separate flag is kept.
bool TMqttPublishing::On() const {
#ifdef QM_HAVE_MQTT
  return publisher_ != nullptr;
#else
  return false;
#endif
}

bool TMqttPublishing::Apply(bool on, const std::string& url) {
  // Turning off never fails, and it keeps the given address so the dialog shows it next time.
  if (!on) {
#ifdef QM_HAVE_MQTT
    publisher_.reset();
#endif
    url_ = url;
    return true;
  }
  std::string error;
  // The address is parsed first in every build, so a bad one is reported as "MQTT: <error>." with
  // or without MQTT.
  auto target = mqtt::ParseUrl(url, error);
  if (!target) {
    prompt_.Information("MQTT: " + error + ".");
    return false;
  }
#ifdef QM_HAVE_MQTT
  publisher_.reset();  // a new address: the old connection ends first ("offline")
  publisher_ = std::make_unique<mqtt::TSessionPublisher>(session_, *target);
  // The address is kept only once the publisher exists, so a refused address leaves the old
  // setting in place.
  url_ = url;
  return true;
#else
  (void)session_;
  // The address was valid but nothing can publish. It is reported as unavailable and false is
  // returned, so the dialog stays open.
  prompt_.Information(std::string(kUnavailable) + ".");
  return false;
#endif
}

std::string TMqttPublishing::StatusText() const {
#ifdef QM_HAVE_MQTT
  // Empty while off, so the dialog's status line shows nothing.
  if (!publisher_) return {};
  mqtt::TPublisher& p = publisher_->Publisher();
  std::string text = p.Connected() ? "connected" : "not connected";
  text += ": " + std::to_string(p.Published()) + " published, " + std::to_string(p.Dropped()) + " dropped";
  // The last error is added only while disconnected, giving "not connected: 3 published, 1 dropped
  // (<error>)".
  if (!p.Connected() && !p.LastError().empty()) text += " (" + p.LastError() + ")";
  return text;
#else
  return {};
#endif
}

// The default runs the dialog modally and blocks in exec until it closes.
std::function<int(TfrmMqtt&)> TfrmMqtt::RunModal = [](TfrmMqtt& dialog) { return dialog.exec(); };

TfrmMqtt::TfrmMqtt(TMqttPublishing& publishing, QWidget* parent) : QDialog(parent), publishing_(publishing) {
  setObjectName(QStringLiteral("frmMqtt"));
  setWindowTitle(QStringLiteral("MQTT"));
  auto* column = new QVBoxLayout(this);
  cbMqttPublish = new QCheckBox(QStringLiteral("Publish each reading over MQTT"), this);
  cbMqttPublish->setObjectName(QStringLiteral("cbMqttPublish"));
  // The controls start from the current setting, and Cancel applies nothing.
  cbMqttPublish->setChecked(publishing_.On());
  edtMqttUrl = new QLineEdit(QString::fromStdString(publishing_.Url()), this);
  edtMqttUrl->setObjectName(QStringLiteral("edtMqttUrl"));
  edtMqttUrl->setPlaceholderText(QStringLiteral("mqtt://[user[:password]@]host[:port]/topic-prefix"));
  edtMqttUrl->setMinimumWidth(360);
  auto* topics = new QLabel(
      QStringLiteral("Readings go to <prefix>/reading as JSON, the link state to <prefix>/status (retained; "
                     "\"offline\" when the program is gone). Nothing of this is kept for the next start."),
      this);
  topics->setWordWrap(true);
  // Plain text, so "<prefix>" shows as written instead of being read as markup.
  topics->setTextFormat(Qt::PlainText);
  // Read once when the dialog opens; it is not refreshed while the dialog is open.
  lblMqttState = new QLabel(QString::fromStdString(publishing_.StatusText()), this);
  lblMqttState->setObjectName(QStringLiteral("lblMqttState"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  column->addWidget(cbMqttPublish);
  column->addWidget(edtMqttUrl);
  column->addWidget(topics);
  column->addWidget(lblMqttState);
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { btnOKClick(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Spaces around the address are trimmed before it is parsed or kept.
void TfrmMqtt::btnOKClick() {
  // A bad address keeps the dialog open, so the user can mend it.
  if (publishing_.Apply(cbMqttPublish->isChecked(), edtMqttUrl->text().trimmed().toStdString())) accept();
}

void TfrmMqtt::Edit(TMqttPublishing& publishing, QWidget* parent) {
  TfrmMqtt dialog(publishing, parent);
  // The result is ignored, because btnOKClick has already applied the choice.
  RunModal(dialog);
}

}  // namespace qm::gui
