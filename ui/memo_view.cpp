// SPDX-License-Identifier: MIT
#include "memo_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "memo_accessible.h"
#include "screen_text.h"

namespace {
constexpr std::string_view kLineEnd = "\r\n";
constexpr int kMargin = 2;
}  // namespace

MemoView::MemoView(QWidget* parent) : QAbstractScrollArea(parent) {
  MemoAccessible::Install();
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  verticalScrollBar()->setSingleStep(1);
}

void MemoView::Clear() { SetText({}); }

void MemoView::SetText(std::string_view text) {
  text_.clear();
  line_ends_.clear();
  line_start_ = 0;
  anchor_ = current_ = -1;
  Append(text);
}

void MemoView::Append(std::string_view text) {
  const size_t appended_from = text_.size();
  text_.append(text);
  IndexNewLines(appended_from);
  UpdateScrollBar();
  viewport()->update();
}

void MemoView::IndexNewLines(size_t appended_from) {
  // A CR at the end of the earlier text may pair with an LF now appended.
  size_t from = std::max(line_start_, appended_from > 0 ? appended_from - 1 : 0);
  const std::string_view text(text_);
  for (size_t end; (end = text.find(kLineEnd, from)) != std::string_view::npos; from = line_start_) {
    line_ends_.push_back(end);
    line_start_ = end + kLineEnd.size();
  }
}

int MemoView::lineCount() const {
  return static_cast<int>(line_ends_.size()) + (line_start_ < text_.size() ? 1 : 0);
}

std::string_view MemoView::Line(int line) const {
  const auto index = static_cast<size_t>(line);
  const size_t start = index == 0 ? 0 : line_ends_[index - 1] + kLineEnd.size();
  const size_t end = index < line_ends_.size() ? line_ends_[index] : text_.size();
  return std::string_view(text_).substr(start, end - start);
}

QString MemoView::lineText(int line) const { return morvane::ToScreenText(Line(line)); }

int MemoView::LineOffset(int line) const {
  int offset = 0;
  for (int i = 0; i < line && i < lineCount(); ++i) offset += static_cast<int>(lineText(i).size()) + 1;
  return offset;
}

std::pair<int, int> MemoView::SelectionOffsets() const {
  if (anchor_ < 0 || lineCount() == 0) return {0, 0};
  const int first = std::min(anchor_, current_);
  const int last = std::max(anchor_, current_);
  const int start = LineOffset(first);
  return {start, LineOffset(last) + static_cast<int>(lineText(last).size())};
}

int MemoView::CursorOffset() const { return current_ < 0 ? 0 : LineOffset(current_); }

QString MemoView::toPlainText() const { return morvane::ToScreenText(text_); }

int MemoView::RowHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int MemoView::VisibleRows() const { return std::max(1, (viewport()->height() - kMargin) / RowHeight()); }

int MemoView::LineAt(int y) const {
  return std::clamp(verticalScrollBar()->value() + (y - kMargin) / RowHeight(), 0, std::max(0, lineCount() - 1));
}

void MemoView::UpdateScrollBar() {
  verticalScrollBar()->setPageStep(VisibleRows());
  verticalScrollBar()->setRange(0, std::max(0, lineCount() - VisibleRows()));
}

void MemoView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int first = verticalScrollBar()->value();
  const int last = std::min(lineCount(), first + VisibleRows() + 1);
  const int selected_from = std::min(anchor_, current_);
  const int selected_to = std::max(anchor_, current_);
  const int height = RowHeight();
  for (int line = first; line < last; ++line) {
    const QRect row(0, kMargin + (line - first) * height, viewport()->width(), height);
    const bool selected = anchor_ >= 0 && line >= selected_from && line <= selected_to;
    if (selected) painter.fillRect(row, palette().highlight());
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(row.adjusted(kMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     lineText(line));
  }
}

void MemoView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBar();
}

void MemoView::Select(int anchor, int current) {
  anchor_ = anchor;
  current_ = current;
  viewport()->update();
}

void MemoView::CopySelection() const {
  if (anchor_ < 0 || lineCount() == 0) return;
  QStringList lines;
  for (int line = std::min(anchor_, current_); line <= std::max(anchor_, current_); ++line) lines << lineText(line);
  QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void MemoView::keyPressEvent(QKeyEvent* event) {
  QScrollBar* bar = verticalScrollBar();
  if (event->matches(QKeySequence::SelectAll)) {
    if (lineCount() > 0) Select(0, lineCount() - 1);
  } else if (event->matches(QKeySequence::Copy)) {
    CopySelection();
  } else if (event->key() == Qt::Key_Up) {
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  } else if (event->key() == Qt::Key_Down) {
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  } else if (event->key() == Qt::Key_PageUp) {
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  } else if (event->key() == Qt::Key_PageDown) {
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  } else if (event->key() == Qt::Key_Home && (event->modifiers() & Qt::ControlModifier)) {
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
  } else if (event->key() == Qt::Key_End && (event->modifiers() & Qt::ControlModifier)) {
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
  } else {
    QAbstractScrollArea::keyPressEvent(event);
  }
}

void MemoView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || lineCount() == 0) return QAbstractScrollArea::mousePressEvent(event);
  const int line = LineAt(event->position().toPoint().y());
  Select((event->modifiers() & Qt::ShiftModifier) && anchor_ >= 0 ? anchor_ : line, line);
}

void MemoView::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && anchor_ >= 0) Select(anchor_, LineAt(event->position().toPoint().y()));
}
