#include "page_flow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace {

const int kRightMargin = 10;  // kept free at the view's right edge
const int kGap = 6;           // least room between two columns of a row
const int kLineGap = 8;       // between a row and the line it wraps onto

struct Item {
    QWidget* wd;
    QRect place;   // the form's geometry
    int width;     // as wide as its text needs, at least its form width
    int least;     // the least width it may be narrowed to (its width where it may not)
};

struct Block {  // a column of a row: widgets whose widths overlap, moved together
    QList<Item*> items;
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;  // the form's
    int width() const
    {
        int w = 0;
        for (const Item* i : items)
            w = std::max(w, i->place.left() - left + i->width);
        return w;
    }
    bool captionsOnly() const
    {
        for (const Item* i : items)
            if (!qobject_cast<QLabel*>(i->wd))
                return false;
        return true;
    }
};

bool isLine(QWidget* wd)
{
    auto* f = qobject_cast<QFrame*>(wd);
    return f && !qobject_cast<QLabel*>(wd) && f->metaObject() == &QFrame::staticMetaObject
           && (f->frameShape() == QFrame::HLine);
}

// The least width of a field that may be narrowed; its form width where it may not.
int leastWidth(QWidget* wd, int width)
{
    if (isLine(wd))
        return std::min(width, 40);
    if (qobject_cast<QLineEdit*>(wd) || qobject_cast<QTextEdit*>(wd) || qobject_cast<QPlainTextEdit*>(wd)
        || qobject_cast<QProgressBar*>(wd))
        return std::min(width, std::max(80, wd->minimumSizeHint().width()));
    if (auto* c = qobject_cast<QComboBox*>(wd))
        return std::min(width, std::max(80, PageFlow::textWidth(c)));
    if (qobject_cast<QLabel*>(wd))
        return std::min(width, std::max(40, PageFlow::textWidth(wd)));
    return width;
}

}  // namespace

int PageFlow::textWidth(QWidget* wd)
{
    if (auto* l = qobject_cast<QLabel*>(wd)) {
        if (l->wordWrap() || (l->pixmap() && !l->pixmap()->isNull()) || l->text().isEmpty())
            return 0;
        return l->sizeHint().width();
    }
    if (auto* b = qobject_cast<QAbstractButton*>(wd))
        return b->text().isEmpty() ? 0 : b->sizeHint().width();
    if (auto* c = qobject_cast<QComboBox*>(wd)) {
        if (c->isEditable())
            return 0;
        // The field left of the arrow takes the widest entry (any may be the one shown).
        int text = 0;
        for (int i = 0; i < c->count(); ++i)
            text = std::max(text, c->fontMetrics().horizontalAdvance(c->itemText(i)));
        if (text == 0)
            return 0;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = false;
        opt.frame = c->hasFrame();
        const QSize contents(text + 4, c->fontMetrics().height());
        return c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, contents, c).width();
    }
    return 0;
}

PageFlow::PageFlow(QWidget* page) : m_page(page)
{
    for (QObject* o : page->children()) {
        auto* wd = qobject_cast<QWidget*>(o);
        if (wd && !wd->isWindow())
            m_places.insert(wd, wd->geometry());
    }
    m_designed = page->minimumSize();
}

void PageFlow::restore()
{
    if (!m_page)
        return;
    for (auto it = m_places.constBegin(); it != m_places.constEnd(); ++it)
        if (it.key()->parent() == m_page)
            it.key()->setGeometry(it.value());
    m_page->setMinimumSize(m_designed);
    m_lastKey.clear();
}

QSize PageFlow::apply(int width)
{
    if (!m_page)
        return QSize();
    const int limit = width - kRightMargin;
    // The page's widgets as the form places them, each as wide as its text needs.
    QList<Item> items;
    for (QObject* o : m_page->children()) {
        auto* wd = qobject_cast<QWidget*>(o);
        if (!wd || wd->isWindow())
            continue;
        if (!m_places.contains(wd))
            m_places.insert(wd, wd->geometry());
        if (wd->isHidden())
            continue;
        const QRect place = m_places.value(wd);
        const int w = std::max(place.width(), textWidth(wd));
        items.append(Item{wd, place, w, leastWidth(wd, w)});
    }
    QVector<int> key{width};
    for (const Item& i : items)
        key << i.width << i.place.x() << i.place.y();
    if (key == m_lastKey) {
        m_page->setMinimumSize(m_lastNeed);
        return m_lastNeed;
    }
    m_lastKey = key;
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.place.top() != b.place.top() ? a.place.top() < b.place.top() : a.place.left() < b.place.left();
    });

    // Rows: widgets whose heights overlap, top to bottom.
    QList<QList<Item*>> rows;
    int rowBottom = INT_MIN;
    for (Item& i : items) {
        if (rows.isEmpty() || i.place.top() > rowBottom) {
            rows.append(QList<Item*>());
            rowBottom = INT_MIN;
        }
        rows.last().append(&i);
        rowBottom = std::max(rowBottom, i.place.bottom());
    }

    int shift = 0;  // how far the rows below have moved down
    int right = 0, bottom = 0;
    bool moved = false;
    for (QList<Item*>& row : rows) {
        // The row's columns, left to right.
        std::sort(row.begin(), row.end(), [](const Item* a, const Item* b) { return a->place.left() < b->place.left(); });
        QList<Block> blocks;
        for (Item* i : row) {
            if (blocks.isEmpty() || i->place.left() > blocks.last().right)
                blocks.append(Block());
            Block& b = blocks.last();
            b.items.append(i);
            b.left = std::min(b.left, i->place.left());
            b.right = std::max(b.right, i->place.right());
            b.top = std::min(b.top, i->place.top());
            b.bottom = std::max(b.bottom, i->place.bottom());
        }
        int formBottom = INT_MIN;
        for (const Block& b : blocks)
            formBottom = std::max(formBottom, b.bottom);
        // A wrapped line starts under the row's field column where the row starts with its
        // caption, else under its first column.
        const int indent = blocks.size() > 1 && blocks.first().captionsOnly() ? blocks[1].left : blocks.first().left;
        int lineShift = shift;      // of the line being filled
        int placedBottom = INT_MIN; // the lowest edge placed in this row so far
        int prevRight = 0, prevFormRight = 0;
        bool first = true;
        QList<QPair<Block*, int>> line;  // the blocks of the line being filled, and their x
        auto flush = [&]() {
            for (const auto& placed : line)
                for (Item* i : placed.first->items) {
                    const QRect at(placed.second + i->place.left() - placed.first->left, i->place.top() + lineShift,
                                   i->width, i->place.height());
                    moved = moved || at != i->place;
                    if (i->wd->geometry() != at)
                        i->wd->setGeometry(at);
                    right = std::max(right, at.right() + 1);
                    bottom = std::max(bottom, at.bottom() + 1);
                    placedBottom = std::max(placedBottom, at.bottom());
                }
            line.clear();
        };
        for (Block& b : blocks) {
            auto fit = [&](int bx) {
                // Narrow the fields that may be narrowed, down to the view's edge.
                for (Item* i : b.items) {
                    const int x = bx + i->place.left() - b.left;
                    if (x + i->width > limit && i->least < i->width)
                        i->width = std::max(i->least, limit - x);
                }
                return bx + b.width() <= limit;
            };
            const int least = prevRight + std::max(kGap, b.left - prevFormRight);
            int bx = first ? b.left : std::max(b.left, least);
            if (!first && bx + b.width() > limit) {
                // Room made on its line by narrowing the fields placed before it there (a text
                // box beside its buttons), where they give enough.
                const int overflow = bx + b.width() - limit;
                int spare = 0;
                for (const auto& placed : line)
                    if (placed.first->items.size() == 1)
                        spare += placed.first->items.first()->width - placed.first->items.first()->least;
                const int start = prevRight + kGap;
                const int needed = start + b.width() - limit;
                if (spare >= needed && needed > 0 && needed <= overflow + (bx - start)) {
                    int give = needed;
                    for (int j = line.size() - 1; j >= 0 && give > 0; --j) {
                        if (line[j].first->items.size() != 1)
                            continue;
                        Item* field = line[j].first->items.first();
                        const int g = std::min(give, field->width - field->least);
                        if (g <= 0)
                            continue;
                        field->width -= g;
                        for (int k = j + 1; k < line.size(); ++k)
                            line[k].second -= g;
                        give -= g;
                    }
                    prevRight = line.last().second + line.last().first->width();
                    bx = prevRight + kGap;
                } else if (needed <= 0) {
                    bx = start;
                }
            }
            if (!fit(bx) && !first) {
                // Further left on its line where the row leaves room there, else onto a line of
                // its own below what the row placed so far.
                const int left = std::max(least, limit - b.width());
                if (left < bx && fit(left)) {
                    bx = left;
                } else {
                    flush();
                    bx = std::min(indent, b.left);
                    if (bx + b.width() > limit)
                        bx = std::max(blocks.first().left, limit - b.width());
                    lineShift = placedBottom + 1 + kLineGap - b.top;
                    first = true;
                    fit(bx);
                }
            }
            line.append({&b, bx});
            prevRight = bx + b.width();
            prevFormRight = b.right + 1;
            first = false;
        }
        flush();
        shift = std::max(shift, placedBottom - formBottom);
    }
    // The form's page size where nothing moved; the room the widgets take where they did.
    const QSize need = moved ? QSize(right, bottom) : m_designed;
    m_page->setMinimumSize(need);
    m_lastNeed = need;
    return need;
}
