#include "log_view.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

void AppendLogText(QTextEdit* view, const QString& text, int maxLines)
{
    if (!view)
        return;
    QTextDocument* doc = view->document();
    // Text that ends its last line leaves an empty block after it: the limit counts that block
    // too. The document drops its first blocks itself once the count is exceeded.
    const int blocks = std::max(1, maxLines) + 1;
    if (doc->maximumBlockCount() != blocks)
        doc->setMaximumBlockCount(blocks);
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    view->moveCursor(QTextCursor::End);
}
