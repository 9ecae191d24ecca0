#pragma once
// Text views used as logs (replies, upgrade progress): text goes in at the end and only the
// newest lines stay, so a device that keeps answering never grows a view without bound.
// GUI thread only, like the view.

class QString;
class QTextEdit;

// Lines a log view keeps; the oldest go first.
constexpr int kLogViewLines = 1000;

// Appends `text` at the end of `view`, lines ended by '\n' as in the plain text the view shows,
// then drops the oldest lines beyond `maxLines` (at least 1) and scrolls to the end. The view's
// undo history is off from then on (a log has none).
void AppendLogText(QTextEdit* view, const QString& text, int maxLines = kLogViewLines);
