/*
 * Builds a column with the toolbar row above the chart view and routes the toolbar to the chart
 * control: each paging button calls the control and then writes its current page into the page
 * edit. The range edit is judged through ApplyChartRangeText only after a one-shot delay that each
 * keystroke restarts. restoringRange_ keeps the panel's own writes to that edit from starting the
 * delay. chartRange_, passed to each ApplyChartRangeText call, is what a double-click on the chart
 * returns to. Clear and zoom are only passed on as signals, and Save writes the view's picture as
 * a BMP.
 */
#include "app/gui/chart/ChartPanel.h"

#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QSaveFile>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>

#include "app/gui/chart/ChartView.h"
#include "app/gui/lcd/CEdit.h"

namespace qm::gui {

namespace {

// Buttons are 24 pixels square; edits take 22 pixels of that height and separators 20.
constexpr int kButtonSide = 24;
constexpr int kIconSide = 16;

QFrame* NewSeparator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedWidth(8);
  line->setFixedHeight(kButtonSide - 4);
  return line;
}

std::string ToStd(const QString& text) { return text.toStdString(); }

}  // namespace

// chartRange_ is read from the control before BuildToolBar runs, because BuildToolBar shows it in
// the range edit.
TChartPanel::TChartPanel(TTrendChart& chart, TChartControl& control, IPrompt& prompt, QWidget* parent)
    : QFrame(parent), control_(control), prompt_(prompt), chartRange_(control.Range()) {
  setObjectName(QStringLiteral("pnlChartParent"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  BuildToolBar();
  column->addWidget(ToolBar2);

  Chart1 = new TChartView(chart, this);
  Chart1->SetControl(&control_);
  // Stretch 1 gives the chart all the spare height, while the toolbar keeps its own height.
  column->addWidget(Chart1, 1);
  connect(Chart1, &TChartView::WindowChanged, this, [this] { ChartWindowChanged(); });
  connect(Chart1, &TChartView::PageRequested, this, [this] { ChartPageRequested(); });

  timerChange = new QTimer(this);
  timerChange->setObjectName(QStringLiteral("timerChange"));
  timerChange->setInterval(kValidationDelayMs);
  timerChange->setSingleShot(true);
  connect(timerChange, &QTimer::timeout, this, [this] { timerChangeTimer(); });

  // Needs edtCurPage, so it has to come after BuildToolBar.
  RefreshPageDisplay();
}

// The hint serves as both text and tool tip, though only the icon shows. Tab focus keeps a click
// on a button from taking focus away from an edit.
QToolButton* TChartPanel::NewToolButton(const char* name, const char* hint, TChartIcon icon) {
  auto* button = new QToolButton(ToolBar2);
  button->setObjectName(QLatin1String(name));
  button->setText(QLatin1String(hint));
  button->setToolTip(QLatin1String(hint));
  button->setIcon(ChartToolIcon(icon));
  button->setIconSize(QSize(kIconSide, kIconSide));
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::TabFocus);
  button->setFixedSize(kButtonSide, kButtonSide);
  return button;
}

void TChartPanel::BuildToolBar() {
  ToolBar2 = new QFrame(this);
  ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
  auto* row = new QHBoxLayout(ToolBar2);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(1);

  // Each edit gets this panel as its event filter, so the key rule in eventFilter applies to it.
  auto newEdit = [&](const char* name, const char* hint, const char* text, TCEdit::TAlignment alignment,
                     int width) {
    auto* edit = new TCEdit(ToolBar2);
    edit->setObjectName(QLatin1String(name));
    edit->setToolTip(QLatin1String(hint));
    edit->setText(QLatin1String(text));
    edit->SetAlignment(alignment);
    edit->setFixedSize(width, kButtonSide - 2);
    edit->installEventFilter(this);
    return edit;
  };

  edtRange = newEdit("edtRange", "Range", "", TCEdit::taRightJustify, 52);
  edtRange->setText(QString::number(chartRange_));
  btnFirst = NewToolButton("btnFirst", "First", TChartIcon::First);
  btnPrevious = NewToolButton("btnPrevious", "Previous", TChartIcon::Previous);
  edtCurPage = newEdit("edtCurPage", "CurrentPage", "1", TCEdit::taCenter, 48);
  edtCurPage->setReadOnly(true);
  edtCurPage->SetPassesFocusOn(true);
  btnNext = NewToolButton("btnNext", "Next", TChartIcon::Next);
  btnLast = NewToolButton("btnLast", "Last", TChartIcon::Last);
  btnNew = NewToolButton("btnNew", "Clear", TChartIcon::Clear);
  btnSave = NewToolButton("btnSave", "Save", TChartIcon::Save);
  btnTimeAxis = NewToolButton("btnTimeAxis", "Time Axis", TChartIcon::Clock);
  btnTimeAxis->setCheckable(true);
  btnFly = NewToolButton("btnFly", "Zoom +", TChartIcon::ZoomIn);
  btnChartZoomOut = NewToolButton("btnChartZoomOut", "Zoom -", TChartIcon::ZoomOut);
  // Stays hidden until SetZoomed(true) swaps it in for Zoom +.
  btnChartZoomOut->hide();

  // The go-to group is not offered to the user.
  Panel6 = new QLabel(QStringLiteral("   Page: "), ToolBar2);
  Panel6->setObjectName(QStringLiteral("Panel6"));
  edtPage = newEdit("edtPage", "GotoPage", "1", TCEdit::taRightJustify, 48);
  btnGoPage = NewToolButton("btnGoPage", "GotoPage", TChartIcon::GoTo);
  for (QWidget* w : {static_cast<QWidget*>(Panel6), static_cast<QWidget*>(edtPage), static_cast<QWidget*>(btnGoPage)})
    w->hide();

  row->addWidget(edtRange);
  row->addWidget(NewSeparator(ToolBar2));
  row->addWidget(btnFirst);
  row->addWidget(btnPrevious);
  row->addWidget(edtCurPage);
  row->addWidget(btnNext);
  row->addWidget(btnLast);
  row->addWidget(NewSeparator(ToolBar2));
  row->addWidget(btnNew);
  row->addWidget(btnSave);
  row->addWidget(btnTimeAxis);
  row->addWidget(NewSeparator(ToolBar2));
  row->addWidget(btnFly);
  row->addWidget(btnChartZoomOut);
  row->addWidget(Panel6);
  row->addWidget(edtPage);
  row->addWidget(btnGoPage);
  row->addStretch(1);

  // Connected only after the edits hold their first texts, so those writes neither start the range
  // delay nor run a page check.
  connect(edtRange, &QLineEdit::textChanged, this, [this] { edtRangeChange(); });
  connect(edtCurPage, &QLineEdit::textChanged, this, [this] { CheckPageText(edtCurPage); });
  connect(edtPage, &QLineEdit::textChanged, this, [this] { CheckPageText(edtPage); });
  connect(btnFirst, &QToolButton::clicked, this, [this] { btnFirstClick(); });
  connect(btnPrevious, &QToolButton::clicked, this, [this] { btnPreviousClick(); });
  connect(btnNext, &QToolButton::clicked, this, [this] { btnNextClick(); });
  connect(btnLast, &QToolButton::clicked, this, [this] { btnLastClick(); });
  connect(btnGoPage, &QToolButton::clicked, this, [this] { btnGoPageClick(); });
  connect(btnSave, &QToolButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnTimeAxis, &QToolButton::clicked, this, [this] { btnTimeAxisClick(); });
  // The panel decides nothing here; the window handles clearing and zooming.
  connect(btnNew, &QToolButton::clicked, this, [this] { Q_EMIT ClearRequested(); });
  connect(btnFly, &QToolButton::clicked, this, [this] { Q_EMIT ZoomInRequested(); });
  connect(btnChartZoomOut, &QToolButton::clicked, this, [this] { Q_EMIT ZoomOutRequested(); });
}

void TChartPanel::RefreshPageDisplay() { edtCurPage->setText(QString::number(control_.CurrentPage())); }

void TChartPanel::SetZoomed(bool zoomed) {
  btnFly->setVisible(!zoomed);
  btnChartZoomOut->setVisible(zoomed);
}

// ---- paging ----

void TChartPanel::btnFirstClick() {
  // The page edit shows only what RefreshPageDisplay writes, so each paging step refreshes it
  // after the control moves.
  control_.FirstPage();
  RefreshPageDisplay();
}

void TChartPanel::btnPreviousClick() {
  control_.PriorPage();
  RefreshPageDisplay();
}

void TChartPanel::btnNextClick() {
  control_.NextPage();
  RefreshPageDisplay();
}

void TChartPanel::btnLastClick() {
  control_.LastPage();
  RefreshPageDisplay();
}

void TChartPanel::btnGoPageClick() {
  // Text that is not a number leaves the page unchanged, but the display is still rewritten to the
  // current page.
  if (const auto page = ReadChartNumber(ToStd(edtPage->text()))) control_.GoToPage(*page);
  RefreshPageDisplay();
}

// ---- records per page ----

// Every change restarts the delay, so the entry is judged one second after the last keystroke.
void TChartPanel::edtRangeChange() {
  // Writes made by ShowRange or timerChangeTimer set restoringRange_, so they never restart the
  // delay.
  if (!restoringRange_) timerChange->start();
}

void TChartPanel::timerChangeTimer() {
  // Also cancels a pending run when this method is called directly.
  timerChange->stop();
  const std::string typed = ToStd(edtRange->text());
  const std::string shown = ApplyChartRangeText(typed, control_, chartRange_, prompt_);
  // A different returned text replaces the typed one. The same text means the entry stands, and
  // the page display is refreshed.
  if (shown != typed) {
    // The restored text is valid already: it needs no second look.
    restoringRange_ = true;
    edtRange->setText(QString::fromStdString(shown));
    restoringRange_ = false;
  } else {
    RefreshPageDisplay();
  }
}

void TChartPanel::ShowRange(std::int32_t range) {
  // Otherwise a half-typed entry still waiting for its delay would be judged after the range was
  // set from elsewhere.
  timerChange->stop();
  restoringRange_ = true;
  edtRange->setText(QString::number(range));
  restoringRange_ = false;
}

// ---- the mouse and the time axis ----

void TChartPanel::btnTimeAxisClick() { Chart1->SetTimeAxis(btnTimeAxis->isChecked()); }

void TChartPanel::ChartWindowChanged() {
  // Shows the control's window width without touching chartRange_, so a later double-click still
  // returns to the typed range.
  ShowRange(control_.Range());
  RefreshPageDisplay();
}

void TChartPanel::ChartPageRequested() {
  control_.ReturnToPage(chartRange_);
  ShowRange(chartRange_);
  RefreshPageDisplay();
}

void TChartPanel::CheckPageText(TCEdit* edit) {
  // Whole numbers stand. Anything else is replaced by the current page with its first character
  // selected, so the next key overwrites it.
  if (ReadChartNumber(ToStd(edit->text()))) return;
  // Without the blocker, the reset text would fire textChanged and call this method again.
  const QSignalBlocker quiet(edit);
  edit->setText(QString::number(control_.CurrentPage()));
  edit->setSelection(0, 1);
}

// The range and page edits take digits and backspace; other characters are dropped. Keys that
// type nothing (arrows, Delete, Tab) and shortcuts such as Ctrl+V pass: pasted text is checked
// like typed text.
bool TChartPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      (watched == edtRange || watched == edtCurPage || watched == edtPage)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (!text.isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      const char16_t c = text.front().unicode();
      // Control characters such as backspace (0x08) and DEL (0x7f) type nothing and pass through.
      const bool typesSomething = c >= 0x20 && c != 0x7f;
      // Anything beyond ASCII is dropped before the cast to char; returning true swallows the key.
      if (typesSomething && (c > 0x7e || !ChartEditAcceptsKey(static_cast<char>(c)))) return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

// ---- picture ----

void TChartPanel::btnSaveClick() {
  const auto name = AskChartPictureFileName(prompt_);
  // Without a name, nothing is written or reported.
  if (!name) return;
  // Painted off screen at the view's size, before the file is opened.
  const QImage picture = Chart1->Picture();
  // Written beside the target and renamed over it once complete, so a failed write leaves any
  // earlier picture of that name as it was.
  QSaveFile file(QString::fromStdString(*name));
  if (!file.open(QIODevice::WriteOnly)) {
    prompt_.ErrorReport("Cannot create file \"" + *name + "\". " + ToStd(file.errorString()));
    return;
  }
  // Written as BMP whatever the name's extension.
  QImageWriter writer(&file, "BMP");
  if (!writer.write(picture)) {
    file.cancelWriting();
    prompt_.ErrorReport("Cannot write file \"" + *name + "\". " + ToStd(writer.errorString()));
    return;
  }
  // commit is where the rename happens, so a failure there is reported with the file's own error.
  if (!file.commit()) prompt_.ErrorReport("Cannot write file \"" + *name + "\". " + ToStd(file.errorString()));
}

}  // namespace qm::gui
