#pragma once

#include "features/settings/DisplayCurrencyState.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The rules of one display-currency button and its choice sheet: the code
// the button shows, whether the sheet is open, and the sheet's rows.
//     DisplayCurrencyChoice { id: choice; state: DisplayCurrencyState }
class DisplayCurrencyChoice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DisplayCurrencyState *state READ state WRITE setState NOTIFY changed)
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    // The effective currency's code: never the word for automatic mode.
    Q_PROPERTY(QString code READ code NOTIFY changed)
    // The row that carries the check mark: the stored choice when it was made
    // in the current language, else "auto".
    Q_PROPERTY(QString selection READ selection NOTIFY changed)
    // The currency automatic mode stands for in the current language.
    Q_PROPERTY(QString automaticCode READ automaticCode NOTIFY changed)
    // [{id, label, selected}]: "auto", then RUB, USD, CNY, AED, KZT, UAH.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit DisplayCurrencyChoice(QObject *parent = nullptr);

    DisplayCurrencyState *state() const { return m_state; }
    void setState(DisplayCurrencyState *state);

    bool showing() const { return m_showing; }
    QString code() const;
    QString selection() const;
    QString automaticCode() const;
    QVariantList rows() const;

    Q_INVOKABLE void open();
    // The sheet's own closing (close button, Esc, a click outside, the app lock).
    Q_INVOKABLE void close();
    // A row was pressed: stores it with the current language, closes the
    // sheet and asks the store for rates when they are due.
    Q_INVOKABLE void choose(const QString &id);

    // Height of the scrolling list for a screen's visible height (<= 0: no
    // screen), and the panel's width for its visible width.
    Q_INVOKABLE static double listHeight(double screenHeight);
    Q_INVOKABLE static double panelWidth(double screenWidth);

Q_SIGNALS:
    void changed();
    void showingChanged();

private:
    QPointer<DisplayCurrencyState> m_state;
    QMetaObject::Connection m_connection;
    bool m_showing = false;
};
