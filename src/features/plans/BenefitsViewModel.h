#pragma once

#include "model/PlanRecords.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class WalletStore;

// The plan benefits calculator (BenefitsView.qml): the amount of the next
// top-up and its method in, the service's comparison of the plans out.
class BenefitsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY changed)
    Q_PROPERTY(QString method READ method WRITE setMethod NOTIFY changed)
    Q_PROPERTY(bool calculating READ calculating NOTIFY changed)
    Q_PROPERTY(bool canCalculate READ canCalculate NOTIFY changed)
    // [{plan, title, total, detail, available}] of the last answer.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    static constexpr qint64 minimumMinor = 10'000;
    static constexpr qint64 maximumMinor = 1'500'000;

    explicit BenefitsViewModel(QObject *parent = nullptr);

    QString amount() const { return m_amount; }
    void setAmount(const QString &amount);
    QString method() const { return m_method; }
    void setMethod(const QString &method);
    bool calculating() const { return m_calculating; }
    bool canCalculate() const;
    QVariantList rows() const;
    const std::optional<PlanBenefits> &result() const { return m_result; }

    // "Сравнить тарифы".
    Q_INVOKABLE void calculate();

Q_SIGNALS:
    void changed();

private:
    void setCalculating(bool on);
    static QCoro::Task<void> calculateRun(QPointer<BenefitsViewModel> self);

    QPointer<WalletStore> m_store;
    QString m_amount = QStringLiteral("10000");
    QString m_method = QStringLiteral("sbp");
    std::optional<PlanBenefits> m_result;
    bool m_calculating = false;
};
