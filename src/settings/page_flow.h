#pragma once
// The placing of a settings page whose widgets the form puts at fixed places, for the room its
// view gives it. Where the view is as wide as the form (or wider) each widget keeps its place
// and size, so the page looks as the form draws it; where it is narrower (a 1366 x 768 screen at
// a laptop's scale factor) the page is laid out again within the view's width, so that it never
// scrolls sideways and no text is cut:
//   - rows are kept, top to bottom (a row: the widgets whose heights overlap), and each row's
//     columns (the widgets whose widths overlap, such as a label over a label) move together;
//   - a widget that shows a text (a label, a button, a check box, a radio, a combo box) is at
//     least as wide as its text needs, in the language and style it has now;
//   - a field that can be narrower (a line edit, a text box, a progress bar, a combo box for
//     long entries, a section's line) is narrowed to the view's edge, down to its own minimum;
//   - what still does not fit goes on a line of its own below the rest of its row (under the
//     row's field column where the row starts with a caption), and the rows below move down.
// The page then asks for just the room it takes (its minimum size), so the view scrolls
// downwards where it must, never sideways.
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

class PageFlow {
public:
    // Keeps the form's places of the page's widgets (its direct children) and the page's own
    // minimum size.
    explicit PageFlow(QWidget* page);

    // Places the widgets for a view `width` pixels wide; returns the size the page takes.
    QSize apply(int width);
    // The widths of the form itself: every widget back at its place.
    void restore();

    // The width the form's widgets reach (the page's right edge as designed).
    int designedWidth() const { return m_designed.width(); }

    // The width a widget's text needs in its current language, font and style (0 for a widget
    // that shows no text of its own).
    static int textWidth(QWidget* wd);

private:
    QPointer<QWidget> m_page;
    QHash<QWidget*, QRect> m_places;  // the form's geometry of each child
    QSize m_designed;                  // the page's minimum size as the form gives it
    // What the last placing was made for (the width, and each widget's shown state and text
    // width), and what it took: the same again leaves the widgets where they are.
    QVector<int> m_lastKey;
    QSize m_lastNeed;
};
