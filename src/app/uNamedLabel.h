#pragma once
#include <QLabel>

// A label a test or a style sheet finds by its object name.
inline QLabel *NamedLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}
