#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Sample notices for the kit gallery: puts an error, a question, a toast or
// corner cards into the notices the kit's layer draws, as the application's
// own code does.
class KitGalleryDemo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;

    Q_INVOKABLE void showError();
    Q_INVOKABLE void showQuestion();
    Q_INVOKABLE void showToast();
    Q_INVOKABLE void showCornerNotices();
};
