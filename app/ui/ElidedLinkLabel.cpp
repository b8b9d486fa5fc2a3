/*
 * Shows a link's text cut to the label's width while keeping the whole of it in full_. Setting the
 * link, a resize and a font or style change lead to Fit, which cuts afresh from full_, so a label
 * that widens regains its text. The size hints measure full_ as well, not the cut text.
 */
#include "app/ui/ElidedLinkLabel.h"

#include <QEvent>
#include <QStringList>
#include <QTextDocument>
#include <algorithm>

namespace quillon {
namespace {

// Where the window's sizing should stop asking for the whole text.
constexpr int kMostWantedWidth = 480;

}  // namespace

CElidedLinkLabel::CElidedLinkLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::RichText);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CElidedLinkLabel::SetLink(const QString& text, const QString& toolTip) {
  full_ = text;
  toolTip_ = toolTip;
  updateGeometry();
  Fit();
}

void CElidedLinkLabel::ClearLink() {
  full_.clear();
  toolTip_.clear();
  elided_ = false;
  clear();
  setToolTip(QString());
  updateGeometry();
}

QSize CElidedLinkLabel::sizeHint() const {
  // The 2 spare pixels match those Fit takes off: without margin or frame, a 100-pixel text asks
  // for 102 and has 100 left to draw in.
  const int wanted = fontMetrics().horizontalAdvance(full_) + 2 * margin() + 2;
  return {std::min(wanted, kMostWantedWidth), QLabel::sizeHint().height()};
}

QSize CElidedLinkLabel::minimumSizeHint() const {
  const int few = fontMetrics().horizontalAdvance(QStringLiteral("www.\u2026"));
  return {std::min(few, sizeHint().width()), QLabel::minimumSizeHint().height()};
}

void CElidedLinkLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Fit();
}

void CElidedLinkLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) Fit();
}

void CElidedLinkLabel::Fit() {
  if (full_.isEmpty()) return;
  const int room = contentsRect().width() - 2 * margin() - 2;
  // A label narrower than its margins has negative room, counted as 0.
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(room, 0));
  elided_ = shown != full_;
  setText(QStringLiteral("<a href=\"#\">%1</a>").arg(shown.toHtmlEscaped()));
  if (!elided_) {
    setToolTip(toolTip_);
    return;
  }
  // Lines of bounded length, as text whatever they hold: one long line would run off the screen.
  QStringList lines{toolTip_};
  // A 200-character text adds lines of 80, 80 and 40 below the caption.
  for (qsizetype at = 0; at < full_.size(); at += kToolTipLineLength) lines << full_.mid(at, kToolTipLineLength);
  setToolTip(Qt::convertFromPlainText(lines.join(QLatin1Char('\n')), Qt::WhiteSpacePre));
}

}  // namespace quillon
