// The update views' view-model: the updater's state as the QML reads it.
#pragma once

#include "update/views/UpdateViewRules.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class WalletUpdater;

// The update views' one view-model: it follows the updater (the
// application's unless one is set) and its install gate, and publishes what
// UpdateViewRules derive, plus the customer's actions. The view that presents
// the sheet sets reportsDismissal, so that every way the sheet goes (its own
// close, "Позже", or the updater closing it) tells the updater once, on the
// next turn of the event loop.
//     UpdateViewModel { id: vm; reportsDismissal: true }
//     WalletSheet { presented: vm.presented; closable: vm.closable; onDismissed: vm.dismiss() }
class UpdateViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WalletUpdater *updater READ updater WRITE setUpdater NOTIFY updaterChanged)
    Q_PROPERTY(bool reportsDismissal READ reportsDismissal WRITE setReportsDismissal NOTIFY updaterChanged)
    Q_PROPERTY(bool presented READ presented NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString brandLine READ brandLine NOTIFY changed)
    Q_PROPERTY(bool showsVersionLine READ showsVersionLine NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    // The progress as a percentage in the interface language.
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY changed)
    Q_PROPERTY(bool showsWarning READ showsWarning NOTIFY changed)
    Q_PROPERTY(QString warning READ warning NOTIFY changed)
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)
    Q_PROPERTY(bool actionPrimary READ actionPrimary NOTIFY changed)
    Q_PROPERTY(bool actionEnabled READ actionEnabled NOTIFY changed)
    Q_PROPERTY(bool closable READ closable NOTIFY changed)
    Q_PROPERTY(bool showsPlate READ showsPlate NOTIFY changed)
    Q_PROPERTY(bool showsIndicator READ showsIndicator NOTIFY changed)
    // For the sidebar's "Проверить обновления": a check runs; anything runs.
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit UpdateViewModel(QObject *parent = nullptr);

    WalletUpdater *updater() const { return m_updater; }
    void setUpdater(WalletUpdater *updater);
    bool reportsDismissal() const { return m_reportsDismissal; }
    void setReportsDismissal(bool on);

    UpdateViewRules::Inputs inputs() const;
    bool presented() const;
    QString title() const;
    QString brandLine() const;
    bool showsVersionLine() const { return UpdateViewRules::showsVersionLine(inputs()); }
    QString versionLine() const;
    QString explanation() const;
    bool showsProgress() const { return UpdateViewRules::showsProgress(inputs().phase); }
    double progress() const;
    QString progressText() const;
    bool showsSpinner() const { return UpdateViewRules::showsSpinner(inputs().phase); }
    bool showsWarning() const { return UpdateViewRules::showsWarning(inputs()); }
    QString warning() const { return UpdateViewRules::warning(); }
    UpdateViewRules::Action action() const;
    bool hasAction() const { return action() != UpdateViewRules::Action::none; }
    QString actionText() const { return UpdateViewRules::actionText(action()); }
    bool actionPrimary() const { return UpdateViewRules::actionPrimary(action()); }
    bool actionEnabled() const { return UpdateViewRules::actionEnabled(action(), inputs().mayInstall); }
    bool closable() const { return UpdateViewRules::closable(inputs().phase); }
    bool showsPlate() const { return UpdateViewRules::showsPlate(inputs()); }
    bool showsIndicator() const { return UpdateViewRules::showsIndicator(inputs()); }
    bool checking() const { return inputs().phase == WalletUpdatePhase::checking; }
    bool busy() const;

    // The sheet's right-hand button, whichever the phase offers.
    Q_INVOKABLE void act();
    // "Позже" of the sheet.
    Q_INVOKABLE void later();
    // The sheet closed by its close button, Esc or a click outside.
    Q_INVOKABLE void dismiss();
    // The plate's "Позже" and "Обновить".
    Q_INVOKABLE void plateLater();
    Q_INVOKABLE void plateUpdate();
    // The toolbar indicator.
    Q_INVOKABLE void openSheet();
    // "Проверить обновления" of the sidebar and the menu: a check that shows
    // its result in the sheet.
    Q_INVOKABLE void checkNow();

Q_SIGNALS:
    void updaterChanged();
    void changed();

private:
    void follow();
    void presentedMoved();

    QPointer<WalletUpdater> m_updater;
    QList<QMetaObject::Connection> m_connections;
    bool m_reportsDismissal = false;
    bool m_wasPresented = false;
};
