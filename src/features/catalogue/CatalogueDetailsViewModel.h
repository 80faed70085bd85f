#pragma once

#include "features/catalogue/CatalogueDetailsState.h"
#include "features/catalogue/CatalogueOfferListModel.h"
#include "platform/Cancellation.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The product sheet of the catalogue (CatalogueDetailsView.qml): the switch
// between a product's regional variants, the offer picker, the recipient
// inputs with the quote, and the confirmation that orders it. The page makes
// one for every product it opens; it dies with the sheet, and whatever its
// loads and actions bring back after that is dropped.
//
// Texts from the service (names, labels, notes) are given as received; every
// other text is already in the interface language.
class CatalogueDetailsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the catalogue page for each product it opens")

    // --- header and variants -----------------------------------------------
    // The quote's name while one is held, else the product's.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasQuote READ hasQuote NOTIFY changed)
    Q_PROPERTY(bool showVariantPicker READ showVariantPicker NOTIFY changed)
    Q_PROPERTY(QVariantList variantChoices READ variantChoices NOTIFY changed)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY changed)
    // The last variant switch failed: its text, else "".
    Q_PROPERTY(QString regionFailure READ regionFailure NOTIFY changed)
    Q_PROPERTY(bool regionPending READ regionPending NOTIFY changed)

    // --- offer picker ----------------------------------------------------------
    Q_PROPERTY(QString offerSearch READ offerSearch WRITE setOfferSearch NOTIFY changed)
    Q_PROPERTY(bool showRegionFilter READ showRegionFilter NOTIFY changed)
    Q_PROPERTY(QVariantList regionFilterChoices READ regionFilterChoices NOTIFY changed)
    Q_PROPERTY(QString filterRegion READ filterRegion WRITE setFilterRegion NOTIFY changed)
    Q_PROPERTY(bool showUnitFilter READ showUnitFilter NOTIFY changed)
    Q_PROPERTY(QVariantList unitFilterChoices READ unitFilterChoices NOTIFY changed)
    Q_PROPERTY(QString filterUnit READ filterUnit WRITE setFilterUnit NOTIFY changed)
    Q_PROPERTY(QVariantList sortChoices READ sortChoices NOTIFY changed)
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY changed)
    Q_PROPERTY(QVariantList stockChoices READ stockChoices NOTIFY changed)
    Q_PROPERTY(QString filterStock READ filterStock WRITE setFilterStock NOTIFY changed)
    // "Найдено: {0} из {1}".
    Q_PROPERTY(QString foundText READ foundText NOTIFY changed)
    Q_PROPERTY(CatalogueOfferListModel *offers READ offers CONSTANT)
    Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY changed)

    // --- recipient inputs and the quote action ---------------------------------
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
    // An offer is chosen and the product can be ordered online.
    Q_PROPERTY(bool showOffer READ showOffer NOTIFY changed)
    Q_PROPERTY(QString offerName READ offerName NOTIFY changed)
    Q_PROPERTY(QString offerRegion READ offerRegion NOTIFY changed)
    Q_PROPERTY(QString offerNote READ offerNote NOTIFY changed)
    // The chosen offer's total as money, or "Недоступно".
    Q_PROPERTY(QString offerPrice READ offerPrice NOTIFY changed)
    Q_PROPERTY(QString quantityLabel READ quantityLabel NOTIFY changed)
    Q_PROPERTY(QString quantity READ quantity WRITE setQuantity NOTIFY changed)
    // "Номинал: {0}. Количество: от {1} до {2} шт."
    Q_PROPERTY(QString rangeText READ rangeText NOTIFY changed)
    // [{id, name, value}] of the recipient inputs, in the service's order;
    // renewed only when the inputs start again (not while typing).
    Q_PROPERTY(QVariantList fields READ fields NOTIFY fieldsChanged)
    Q_PROPERTY(bool showCountry READ showCountry NOTIFY changed)
    Q_PROPERTY(QVariantList countryChoices READ countryChoices NOTIFY changed)
    Q_PROPERTY(QString country READ country WRITE setCountry NOTIFY changed)
    Q_PROPERTY(QString productNote READ productNote NOTIFY changed)
    Q_PROPERTY(QString fundingNote READ fundingNote NOTIFY changed)
    Q_PROPERTY(bool quoteEnabled READ quoteEnabled NOTIFY changed)

    // --- confirmation ----------------------------------------------------------
    Q_PROPERTY(QString amountText READ amountText NOTIFY changed)
    Q_PROPERTY(QString feeText READ feeText NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    // Kopecks of the quote, for the approximate amounts.
    Q_PROPERTY(qint64 amountMinor READ amountMinor NOTIFY changed)
    Q_PROPERTY(qint64 feeMinor READ feeMinor NOTIFY changed)
    Q_PROPERTY(qint64 totalMinor READ totalMinor NOTIFY changed)
    Q_PROPERTY(bool deferred READ deferred NOTIFY changed)
    Q_PROPERTY(QString consentLabel READ consentLabel NOTIFY changed)
    Q_PROPERTY(bool consent READ consent WRITE setConsent NOTIFY changed)
    Q_PROPERTY(bool payEnabled READ payEnabled NOTIFY changed)

    // An action of the store runs: the sheet's controls wait.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    CatalogueDetailsViewModel(CatalogueSelection selection, QObject *parent = nullptr);
    ~CatalogueDetailsViewModel() override;

    const CatalogueDetailsState &state() const { return m_state; }

    QString title() const;
    bool hasQuote() const { return m_state.quote.has_value(); }
    bool showVariantPicker() const { return m_state.variants.size() >= 2; }
    QVariantList variantChoices() const;
    QString selectedCategory() const { return m_state.selectedCategory; }
    QString regionFailure() const;
    bool regionPending() const { return m_state.regionPending(); }

    QString offerSearch() const { return m_state.offerSearch; }
    void setOfferSearch(const QString &text);
    bool showRegionFilter() const { return m_state.regions().size() >= 2; }
    QVariantList regionFilterChoices() const;
    QString filterRegion() const { return m_state.filterRegion; }
    void setFilterRegion(const QString &region);
    bool showUnitFilter() const { return m_state.units().size() >= 2; }
    QVariantList unitFilterChoices() const;
    QString filterUnit() const { return m_state.filterUnit; }
    void setFilterUnit(const QString &unit);
    QVariantList sortChoices() const;
    QString sort() const { return m_state.sort; }
    void setSort(const QString &sort);
    QVariantList stockChoices() const;
    QString filterStock() const { return m_state.filterStock; }
    void setFilterStock(const QString &stock);
    QString foundText() const;
    CatalogueOfferListModel *offers() { return &m_offers; }
    bool nothingFound() const { return m_shown.isEmpty(); }

    bool blocked() const { return m_state.blocked(); }
    bool showOffer() const { return chosen() && !blocked(); }
    QString offerName() const;
    QString offerRegion() const;
    QString offerNote() const;
    QString offerPrice() const;
    QString quantityLabel() const;
    QString quantity() const { return m_state.quantity; }
    void setQuantity(const QString &text);
    QString rangeText() const;
    QVariantList fields() const;
    bool showCountry() const { return m_state.details.restrictions.has_value(); }
    QVariantList countryChoices() const;
    QString country() const { return m_state.country; }
    void setCountry(const QString &code);
    QString productNote() const { return m_state.details.note; }
    QString fundingNote() const;
    bool quoteEnabled() const;

    QString amountText() const;
    QString feeText() const;
    QString totalText() const;
    qint64 amountMinor() const { return m_state.quote ? m_state.quote->amount : 0; }
    qint64 feeMinor() const { return m_state.quote ? m_state.quote->fee : 0; }
    qint64 totalMinor() const { return m_state.quote ? m_state.quote->total : 0; }
    bool deferred() const { return m_state.quote && m_state.quote->isDeferred(); }
    QString consentLabel() const;
    bool consent() const { return m_state.consent; }
    void setConsent(bool on);
    bool payEnabled() const;
    bool busy() const;

    // The sheet is on show: repairs the choice, gives every recipient field
    // an empty input and starts the variant job.
    Q_INVOKABLE void appear();
    // The region picker chose a variant: its offers are fetched.
    Q_INVOKABLE void chooseVariant(const QString &category);
    // "Обновить" after a failed switch.
    Q_INVOKABLE void retryRegion();
    // An offer row was clicked (its position in the details).
    Q_INVOKABLE void select(int offerIndex);
    Q_INVOKABLE void setInput(const QString &fieldId, const QString &text);
    // "Рассчитать сумму".
    Q_INVOKABLE void calculate();
    // "Назад" from the confirmation: the inputs stay, the box is unticked.
    Q_INVOKABLE void back();
    // "Списать с Dodazu".
    Q_INVOKABLE void pay();

    // Switches to the variant selectedCategory; reports only through the
    // state. Public for tests.
    QCoro::Task<void> loadRegion(CancelToken cancel);

Q_SIGNALS:
    void changed();
    void fieldsChanged();
    // The order is placed: the sheet closes.
    void closeRequested();

private:
    // After any change: the list, the repaired choice, the views.
    void refresh();
    const CatalogueOffer *chosen() const;
    QString ownerId() const;
    QCoro::Task<void> regionTask(CancelToken cancel);

    static QCoro::Task<void> quoteWork(QPointer<CatalogueDetailsViewModel> self, CatalogueDetails details,
                                       CatalogueOffer offer, QString quantity, QMap<QString, QString> inputs,
                                       QString country);
    static QCoro::Task<void> orderWork(QPointer<CatalogueDetailsViewModel> self, CatalogueQuote quote,
                                       QJsonObject purchase);

    CatalogueDetailsState m_state;
    // What the held quote buys (its request and amount), for the checkout.
    QJsonObject m_purchase;
    QList<int> m_shown;
    bool m_appeared = false;
    CatalogueOfferListModel m_offers;
    CancellableJob m_regionJob;
    CancellableJob m_retryJob;
};
