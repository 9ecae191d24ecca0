/*
 * Only the constructor, which passes the parent on and adds nothing.
 */
#include "title_bar.h"

title_bar::title_bar(QWidget* parent) : QWidget(parent)
{
}
