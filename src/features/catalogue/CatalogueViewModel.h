#pragma once

#include "features/catalogue/CatalogueDetailsViewModel.h"
#include "features/catalogue/CataloguePresentation.h"
#include "features/catalogue/CatalogueProductModel.h"
#include "features/catalogue/CatalogueRecords.h"
#include "platform/Cancellation.h"
#include "store/WalletNavigation.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

// The state and rules of the catalogue page (CatalogueView.qml): the family
// tabs and their rail, the brand rail, the search, the item look-ups with
// their background reload every 300 s, and the product cards. One per page:
// the catalogue page and the PlayStation page never share state.
//
// Loads are ordered by a load id: the one started last wins, and the answer
// of any other is dropped after the look-up and again after its index is
// built (off the main thread).
class CatalogueViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Set once, when the page is made.
    Q_PROPERTY(bool playstation READ playstation WRITE setPlaystation NOTIFY playstationChanged)
    // [{id, title}] of the six families; titles are source texts (L.t).
    Q_PROPERTY(QVariantList families READ families CONSTANT)
    Q_PROPERTY(QString family READ family NOTIFY familyChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // "*": all brands.
    Q_PROPERTY(QString brand READ brand NOTIFY brandChanged)
    Q_PROPERTY(QStringList brands READ brands NOTIFY indexChanged)
    Q_PROPERTY(bool showBrandRail READ showBrandRail NOTIFY indexChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The last foreground failure in the interface language, or "".
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    Q_PROPERTY(CatalogueProductModel *products READ products CONSTANT)
    // Source texts of the page (shown through L.t).
    Q_PROPERTY(QString title READ title NOTIFY playstationChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY playstationChanged)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder NOTIFY playstationChanged)
    Q_PROPERTY(bool showGiftsHint READ showGiftsHint NOTIFY familyChanged)
    // "catalogue" or "playstation": the page's identity and tour anchor.
    Q_PROPERTY(QString pageId READ pageId NOTIFY playstationChanged)
    // The family rail: tabs hidden beyond its edges, the more-tabs button.
    Q_PROPERTY(bool railHiddenLeft READ railHiddenLeft NOTIFY railChanged)
    Q_PROPERTY(bool railHiddenRight READ railHiddenRight NOTIFY railChanged)
    Q_PROPERTY(bool showMoreTabs READ showMoreTabs NOTIFY railChanged)
    Q_PROPERTY(QString moreTabsSymbol READ moreTabsSymbol NOTIFY railChanged)
    Q_PROPERTY(bool moreTabsPulsing READ moreTabsPulsing NOTIFY railChanged)
    // A product is open (its sheet is shown).
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    // The open product's sheet, or null.
    Q_PROPERTY(CatalogueDetailsViewModel *details READ details NOTIFY selectionChanged)

public:
    static constexpr qint64 reloadIntervalMs = 300'000;

    struct Family
    {
        QString id;
        QString title; // Russian source text, looked up where it is shown
    };
    static const QList<Family> &familyTable();

    explicit CatalogueViewModel(QObject *parent = nullptr);
    ~CatalogueViewModel() override;

    bool playstation() const { return m_playstation; }
    void setPlaystation(bool playstation);
    QVariantList families() const;
    QString family() const { return m_family; }
    QString search() const { return m_search; }
    void setSearch(const QString &text);
    QString brand() const { return m_brand; }
    QStringList brands() const { return m_index.brands; }
    bool showBrandRail() const { return !m_playstation && m_index.brands.size() >= 2; }
    bool signedIn() const;
    bool loading() const { return m_loading; }
    QString failure() const;
    CatalogueProductModel *products() { return &m_products; }
    QString title() const;
    QString subtitle() const;
    QString searchPlaceholder() const;
    bool showGiftsHint() const { return !m_playstation && m_family == QLatin1String("gifts"); }
    QString pageId() const;
    bool railHiddenLeft() const { return m_railEdges.left; }
    bool railHiddenRight() const { return m_railEdges.right; }
    bool showMoreTabs() const;
    QString moreTabsSymbol() const;
    bool moreTabsPulsing() const;
    bool hasSelection() const { return m_selection.has_value(); }
    const std::optional<CatalogueSelection> &selection() const { return m_selection; }
    CatalogueDetailsViewModel *details() const { return m_details; }

    // "cards" on the PlayStation page, else the chosen family.
    QString requestFamily() const;
    // "true-cards" ...: the page task restarts when it changes.
    QString taskKey() const;
    const CatalogueIndex &index() const { return m_index; }
    const std::optional<CatalogueIndex> &completeIndex() const { return m_completeIndex; }
    QString completeFamily() const { return m_completeFamily; }
    QString completeOwner() const { return m_completeOwner; }
    // The product groups the grid shows.
    QList<CatalogueProductGroup> visibleItems() const;

    // The page came on screen: resets the brand and starts the page task
    // (a foreground load, then a background reload every 300 s).
    Q_INVOKABLE void appear();
    // A family tab: signed in, also empties the search and resets the brand.
    Q_INVOKABLE void selectFamily(const QString &id);
    Q_INVOKABLE void selectBrand(const QString &brand);
    // "Найти": a foreground load of the typed text.
    Q_INVOKABLE void find();
    Q_INVOKABLE void signIn();
    // Rail geometry changed: recomputes which tabs are hidden.
    Q_INVOKABLE void updateRail(qreal contentWidth, qreal containerWidth, qreal contentX);
    // Where the rail's edge fade ends, as a fraction of its width.
    Q_INVOKABLE static qreal railFade(qreal width);
    // The more-tabs button was used.
    Q_INVOKABLE void noteMoreTabsUsed();
    // A card was chosen: opens its product as a store action (open()).
    Q_INVOKABLE void open(int row);
    // The product sheet closed, by its own means or after an order.
    Q_INVOKABLE void closeSelection();
    // Opens a product: gathers every variant (from the whole-family index
    // when it is this family's and this account's, else one look-up of the
    // whole family), fetches its offers and sets the selection. An opening
    // that a newer load, a family change, another account or the page's end
    // made stale ends quietly.
    QCoro::Task<void> openProduct(CatalogueProductGroup group);
    // The variants of a group: those of the index's group of the same key
    // (its own when the index has none), led by the group's first variant
    // when none has the group's id.
    static QList<CatalogueItem> gatherVariants(const CatalogueProductGroup &group, const CatalogueIndex *index);

    // Loads the item list of the request family with the search text.
    QCoro::Task<void> load(bool background, CancelToken cancel = {});

Q_SIGNALS:
    void playstationChanged();
    void familyChanged();
    void searchChanged();
    void brandChanged();
    void indexChanged();
    void signedInChanged();
    void loadingChanged();
    void failureChanged();
    void railChanged();
    void selectionChanged();

private:
    // Another account signed in, or none: the page starts over.
    void accountChanged();
    // The load that accountChanged() asked for, once the store has started.
    void loadForAccount();
    void restartTask();
    QCoro::Task<void> pageTask(CancelToken cancel);
    QCoro::Task<void> findJob(CancelToken cancel);
    static QCoro::Task<void> openWork(QPointer<CatalogueViewModel> self, CatalogueProductGroup group);
    QString ownerId() const;
    void setLoading(bool on);
    void setFailure(const QString &source);
    void setBrand(const QString &brand);
    void setIndex(CatalogueIndex index);
    void setSelection(std::optional<CatalogueSelection> selection);
    void refreshProducts();

    bool m_playstation = false;
    QString m_family = QStringLiteral("cards");
    QString m_search;
    QString m_brand = QStringLiteral("*");
    QUuid m_loadID = QUuid::createUuid();
    CatalogueIndex m_index;
    std::optional<CatalogueSelection> m_selection;
    CatalogueDetailsViewModel *m_details = nullptr;
    // The product sheet is a sheet of the navigation, given m_details.
    QPointer<WalletNavigation> m_navigation;
    std::optional<CatalogueIndex> m_completeIndex;
    QString m_completeFamily;
    QString m_completeOwner;
    QString m_failure; // source text
    bool m_loading = false;
    CatalogueRailEdges m_railEdges;
    bool m_categoriesMoved = false;
    bool m_shown = false;
    bool m_loadForAccount = false;
    CancellableJob m_task;
    CancellableJob m_find;
    CatalogueProductModel m_products;
};
