/*
 * Builds the limit panel: the high and low limit edits, the read-only current value, and a
 * coloured disc with the Pass/Fail caption over it, all at fixed pixel positions. The panel reads
 * and writes only through the shared comparator. Each keystroke in a limit edit is first checked
 * against the accepted characters. Each text change is handed to the comparator, which may send
 * back a corrected text and selection. The comparator's OnChange redraws the value, caption and
 * colour. The destructor clears that callback, so the comparator never calls into a destroyed
 * panel.
 */
#include "app/gui/LimitsPanel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "app/gui/TypedKeyFilter.h"
#include "app/gui/lcd/CEdit.h"

namespace qm::gui {

namespace {

// TColor's channels map straight to Qt's RGB, and alpha stays opaque.
QColor ToQColor(TColor c) { return QColor(c.R, c.G, c.B); }

QLabel* NewLabel(const char* name, const QString& text, QPoint at, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  // Sized to its text before the move, so `at` fixes only the top-left corner.
  label->adjustSize();
  label->move(at);
  return label;
}

}  // namespace

// Starts in the pass colour until ShowVerdict sets the real one.
TShapeDisc::TShapeDisc(QWidget* parent) : QWidget(parent), colour_(ToQColor(kPassColour)) {
  setObjectName(QStringLiteral("Shape1"));
}

void TShapeDisc::SetBrushColor(const QColor& colour) {
  // ShowVerdict sets the colour on every change, so an unchanged colour skips the repaint.
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void TShapeDisc::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(colour_);
  // The circle inscribed in the box, centred.
  const int d = std::min(width(), height()) - 1;
  // For the 97x73 box, d = 72, drawn from (12.5, 0.5), so the 1-pixel pen stays inside the widget.
  p.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
}

TLimitsPanel::TLimitsPanel(TLimitComparator& comparator, std::string decimalSeparator, QWidget* parent)
    : QFrame(parent), comparator_(comparator), separator_(std::move(decimalSeparator)) {
  setObjectName(QStringLiteral("pnlSetComp"));
  setFrameShape(QFrame::StyledPanel);
  setFixedHeight(kHeight);
  QFont small = font();
  small.setPixelSize(11);  // "Measure Value:" fits left of its edit
  setFont(small);

  T1_HI = NewLabel("T1_HI", QStringLiteral("High Limit:"), {48, 16}, this);
  edtCompHigh = new QLineEdit(QString::fromStdString(comparator_.HighText()), this);
  edtCompHigh->setObjectName(QStringLiteral("edtCompHigh"));
  edtCompHigh->setGeometry(104, 8, 65, 20);

  T1_Value = NewLabel("T1_Value", QStringLiteral("Measure Value:"), {24, 40}, this);
  edtCurValue = new TCEdit(this);
  edtCurValue->setObjectName(QStringLiteral("edtCurValue"));
  edtCurValue->setGeometry(104, 34, 65, 20);
  edtCurValue->setReadOnly(true);
  edtCurValue->SetAlignment(TCEdit::taLeftJustify);
  edtCurValue->SetPassesFocusOn(true);  // edtCurValueEnter: the value never keeps the focus
  edtCurValue->setCursor(Qt::ArrowCursor);
  QPalette tip = edtCurValue->palette();
  tip.setColor(QPalette::Base, QColor(255, 255, 225));  // tooltip yellow
  edtCurValue->setPalette(tip);
  // Filled now, and again by every verdict.
  edtCurValue->setText(QString::fromStdString(comparator_.CurValueText()));

  T1_LO = NewLabel("T1_LO", QStringLiteral("Low Limit:"), {48, 65}, this);
  edtCompLow = new QLineEdit(QString::fromStdString(comparator_.LowText()), this);
  edtCompLow->setObjectName(QStringLiteral("edtCompLow"));
  edtCompLow->setGeometry(104, 59, 65, 20);

  Shape1 = new TShapeDisc(this);
  // The right edge is 248 + 97 - 1 = 344, so the minimum width below is 344 + 1 + 8 = 353 pixels:
  // an 8-pixel margin past the disc.
  Shape1->setGeometry(248, 8, 97, 73);
  // The disc stays whole however narrow the window is made.
  setMinimumWidth(Shape1->geometry().right() + 1 + 8);
  lblPass = new QLabel(QString::fromStdString(comparator_.Caption()), this);
  lblPass->setObjectName(QStringLiteral("lblPass"));
  lblPass->setGeometry(265, 32, 65, 25);
  lblPass->setAlignment(Qt::AlignCenter);
  // The caption sits over the disc and lets mouse events pass to what lies beneath.
  lblPass->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont passFont(QStringLiteral("Arial"));
  passFont.setPixelSize(21);
  lblPass->setFont(passFont);
  QPalette white = lblPass->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  lblPass->setPalette(white);

  for (QLineEdit* edit : {edtCompHigh, edtCompLow}) {
    edit->installEventFilter(this);
    // Both edits share one change handler, which is told which edit fired. The event filter sees
    // their key presses before the edits do.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { edtCompLowChange(edit); });
  }
  comparator_.OnChange.Set([this] { ShowVerdict(); });
  // Shows the state already in the comparator, before any change arrives.
  ShowVerdict();
}

TLimitsPanel::~TLimitsPanel() { comparator_.OnChange.Clear(); }

bool TLimitsPanel::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses on the two limit edits are filtered. A true result stops the key from
  // reaching the edit.
  if (event->type() == QEvent::KeyPress && (watched == edtCompHigh || watched == edtCompLow))
    return edtCompHighKeyPress(static_cast<QLineEdit*>(watched), event);
  return QFrame::eventFilter(watched, event);
}

bool TLimitsPanel::edtCompHighKeyPress(QLineEdit*, QEvent* event) const {
  // Whether a character is allowed depends on the decimal separator given at construction.
  return DropsTypedKey(*static_cast<QKeyEvent*>(event),
                       [this](char key) { return LimitEditAcceptsKey(key, separator_); });
}

void TLimitsPanel::edtCompLowChange(QLineEdit* edit) {
  const std::string text = edit->text().toStdString();
  // The comparator takes the text as typed; an empty result means the text stands as it is.
  auto correction = edit == edtCompHigh ? comparator_.SetHighText(text) : comparator_.SetLowText(text);
  if (!correction) return;
  edit->setText(QString::fromStdString(correction->Text));  // checks again, and stands
  // Set after setText, which moves the cursor to the end and clears any selection.
  edit->setSelection(correction->SelStart, correction->SelLength);
}

void TLimitsPanel::ShowVerdict() {
  // Runs on every comparator change, so all three views are refreshed together.
  edtCurValue->setText(QString::fromStdString(comparator_.CurValueText()));
  lblPass->setText(QString::fromStdString(comparator_.Caption()));
  Shape1->SetBrushColor(ToQColor(comparator_.Colour()));
}

}  // namespace qm::gui
