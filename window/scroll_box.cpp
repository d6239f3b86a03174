/*
 * Turns keys into caret positions on the instructions page and keeps the caret's line in view. A
 * key handler only computes a text offset and hands it to the page; the page's CaretMoved signal
 * then leads to FollowCaret, which scrolls and tells assistive technology. The steps read the
 * page's layout afresh each time and work in text offsets and layout pixels, not in what is on the
 * screen.
 */
#include "window/scroll_box.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "lab/colours.h"
#include "window/instructions_page.h"

namespace form {

ScrollBox::ScrollBox(InstructionsPage* page, QWidget* parent) : QScrollArea(parent) {
  // The system's thumb is nearly white; the layout's gray stands out on the page.
  QPalette p = verticalScrollBar()->palette();
  const lab::Rgb gray = lab::kGray;
  p.setColor(QPalette::Button, QColor(gray.red, gray.green, gray.blue));
  verticalScrollBar()->setPalette(p);
  setWidget(page);
  connect(page, &InstructionsPage::CaretMoved, this, &ScrollBox::FollowCaret);
}

InstructionsPage* ScrollBox::Page() const { return static_cast<InstructionsPage*>(widget()); }

int ScrollBox::LineStep(int lines) const {
  const InstructionsLayout& layout = Page()->Layout();
  // Clamped, a step past either end stays on the first or last line; the caret lands at the line's
  // start, whatever its column was.
  const int line = std::clamp(layout.LineAt(Page()->Caret()) + lines, 0, static_cast<int>(layout.lines.size()) - 1);
  return layout.lines[line].start;
}

int ScrollBox::ParagraphStep(int paragraphs) const {
  const InstructionsLayout& layout = Page()->Layout();
  const int caret = Page()->Caret();
  int paragraph = layout.ParagraphAt(caret);
  // Up goes first to the start of the paragraph the caret is in.
  if (paragraphs < 0 && caret > layout.paragraphs[paragraph].start) ++paragraph;
  // From the middle of paragraph 2, a step of -1 has first made it 3, so it ends at the start of
  // 2; from that very start it goes to 1. Down from the last paragraph leads to the end of the
  // text.
  paragraph += paragraphs;
  if (paragraph >= static_cast<int>(layout.paragraphs.size())) return static_cast<int>(layout.text.size());
  return layout.paragraphs[std::max(paragraph, 0)].start;
}

// The line a viewful of lines above or below the caret's.
int ScrollBox::PageStep(int direction) const {
  const InstructionsLayout& layout = Page()->Layout();
  // Line bands are in layout pixels, so the view's height is brought to them: 300 pixels at scale
  // 1.5 are 200.
  const double view = viewport()->height() / Page()->Scale();
  const int from = layout.LineAt(Page()->Caret());
  const double top = layout.lines[from].band.top();
  int line = from;
  // Goes on while the next line's top is less than a view away: with tops 20 apart and a view of
  // 200, nine lines. If even the neighbour is too far, the caret's own line is the result.
  while (line + direction >= 0 && line + direction < static_cast<int>(layout.lines.size()) &&
         std::abs(layout.lines[line + direction].band.top() - top) < view) {
    line += direction;
  }
  return layout.lines[line].start;
}

void ScrollBox::keyPressEvent(QKeyEvent* event) {
  InstructionsPage* page = Page();
  const QString& text = page->Layout().text;
  const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
  switch (event->key()) {
    case Qt::Key_Up:
      page->SetCaret(ctrl ? ParagraphStep(-1) : LineStep(-1));
      return;
    case Qt::Key_Down:
      page->SetCaret(ctrl ? ParagraphStep(1) : LineStep(1));
      return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const bool back = event->key() == Qt::Key_Left;
      if (!ctrl) {
        page->SetCaret(page->Caret() + (back ? -1 : 1));
        return;
      }
      QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
      words.setPosition(page->Caret());
      qsizetype to;
      do {
        // Ends of words are boundaries too and are passed over: in "one two", Ctrl+Right from 0
        // skips 3 and stops at 4. Position 0 ends the search whatever its reason, and -1 means no
        // boundary was left.
        to = back ? words.toPreviousBoundary() : words.toNextBoundary();
      } while (to > 0 && !(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem));
      page->SetCaret(to < 0 ? (back ? 0 : static_cast<int>(text.size())) : static_cast<int>(to));
      return;
    }
    case Qt::Key_PageUp:
      page->SetCaret(PageStep(-1));
      return;
    case Qt::Key_PageDown:
      page->SetCaret(PageStep(1));
      return;
    case Qt::Key_Home:
      page->SetCaret(0);
      // Following the caret only brings its line into view; this goes on to the very top.
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
      return;
    case Qt::Key_End:
      page->SetCaret(static_cast<int>(text.size()));
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
      return;
    default:
      QScrollArea::keyPressEvent(event);
  }
}

void ScrollBox::FollowCaret(int offset) {
  InstructionsPage* page = Page();
  const QRect line = page->LineRect(page->Layout().LineAt(offset));
  const int air = line.height() / 4;
  ensureVisible(0, line.center().y(), 0, line.height() / 2 + air);
  QAccessibleTextCursorEvent moved(this, offset);
  QAccessible::updateAccessibility(&moved);
}

void ScrollBox::focusInEvent(QFocusEvent* event) {
  Page()->ShowCaret(true);
  QScrollArea::focusInEvent(event);
}

void ScrollBox::focusOutEvent(QFocusEvent* event) {
  Page()->ShowCaret(false);
  QScrollArea::focusOutEvent(event);
}

}  // namespace form
