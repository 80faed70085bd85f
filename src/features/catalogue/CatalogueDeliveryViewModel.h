#pragma once

#include "features/catalogue/CatalogueRecords.h"
#include "platform/Cancellation.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

// What the service delivered for one catalogue order
// (CatalogueDeliveryView.qml): loaded once each time the view is shown, by a
// job that ends with the view. Loading, then loaded or failed, and nothing
// after that; the view has no retry of its own.
class CatalogueDeliveryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString operationID READ operationID WRITE setOperationID NOTIFY operationIDChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The failure in the interface language, or "".
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // The delivery's name once loaded, else "Получить заказ".
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // In the order received; identical codes are each their own line.
    Q_PROPERTY(QStringList codes READ codes NOTIFY changed)
    // The service's message, only while there are no codes.
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The e-mail note, only under codes.
    Q_PROPERTY(QString emailNote READ emailNote NOTIFY changed)

public:
    explicit CatalogueDeliveryViewModel(QObject *parent = nullptr);
    ~CatalogueDeliveryViewModel() override;

    QString operationID() const { return m_operationID; }
    void setOperationID(const QString &id);
    bool loading() const { return !m_delivery && m_failure.isEmpty(); }
    QString failure() const;
    bool loaded() const { return m_delivery.has_value(); }
    QString title() const;
    QStringList codes() const;
    QString message() const;
    QString emailNote() const;

    // The view came on show: loads the order's delivery (once).
    Q_INVOKABLE void load();

Q_SIGNALS:
    void operationIDChanged();
    void changed();

private:
    QCoro::Task<void> loadJob(QString operationID, CancelToken cancel);

    QString m_operationID;
    std::optional<CatalogueDelivery> m_delivery;
    QString m_failure; // Russian source text
    bool m_started = false;
    CancellableJob m_job;
};

// Whether the payment sheet of an operation offers "Получить заказ": for a
// catalogue order that is COMPLETED, judged by the freshest copy (the polled
// recent operations first, else the store's open payment).
class CatalogueDeliveryOffer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString operationID READ operationID WRITE setOperationID NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
public:
    explicit CatalogueDeliveryOffer(QObject *parent = nullptr);

    QString operationID() const { return m_operationID; }
    void setOperationID(const QString &id);
    bool available() const;

Q_SIGNALS:
    void changed();

private:
    QString m_operationID;
};
