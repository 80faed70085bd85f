#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class WalletLocalization;

// The rules of the language chooser: the trigger's flag and accessible text,
// whether the grid is open, the grid's cells and the choice.
class LanguageChooser : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString flag READ flag NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    // "Язык: <name>", looked up.
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY changed)
    // [{code, flag, name, selected}] in chooser order.
    Q_PROPERTY(QVariantList languages READ languages NOTIFY changed)
public:
    // localization: the shared holder when null.
    explicit LanguageChooser(QObject *parent = nullptr);
    explicit LanguageChooser(WalletLocalization *localization, QObject *parent = nullptr);

    bool shown() const { return m_shown; }
    QString flag() const;
    QString name() const;
    QString accessibilityLabel() const;
    QVariantList languages() const;

    Q_INVOKABLE void toggle();
    // The popover was dismissed (a click outside, Esc).
    Q_INVOKABLE void dismiss();
    // A cell was pressed: selects its language and closes the popover.
    Q_INVOKABLE void choose(const QString &code);

Q_SIGNALS:
    void shownChanged();
    void changed();

private:
    void setShown(bool shown);

    WalletLocalization *m_localization;
    bool m_shown = false;
};
