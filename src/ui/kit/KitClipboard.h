#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The system clipboard for QML: copy a text exactly as given.
//     KitClipboard.copy(invoice.address)
class KitClipboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit KitClipboard(QObject *parent = nullptr);
    Q_INVOKABLE static void copy(const QString &text);
    Q_INVOKABLE static QString text();
};
