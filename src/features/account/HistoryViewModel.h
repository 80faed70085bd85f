#pragma once

#include "features/account/HistoryRules.h"
#include "platform/Cancellation.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class WalletStore;

// The state and rules of the history page (HistoryView.qml): the search
// text and kind filter of WalletHistoryControls, the page on screen with its
// rows and total, the pager and the export. While shown, the page runs one
// load job keyed by HistoryRules::reloadKey: a change of the page, filter,
// search text or the store's recent operations replaces the job; a search
// waits 0.3 s after the last keystroke.
//
// `loading` belongs to the run that set it: a run replaced while it waits
// leaves the flag to the run that replaced it.
class HistoryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(int page READ page NOTIFY listChanged)
    Q_PROPERTY(int total READ total NOTIFY listChanged)
    Q_PROPERTY(QVariantList rows READ rowsValue NOTIFY listChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY listChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY stateChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY stateChanged)
    Q_PROPERTY(bool exportEnabled READ exportEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString pagerText READ pagerText NOTIFY stateChanged)
    // [{key, title, selected}] of the five kind chips.
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY stateChanged)
    Q_PROPERTY(bool showClear READ showClear NOTIFY queryChanged)

public:
    explicit HistoryViewModel(QObject *parent = nullptr);
    ~HistoryViewModel() override;
    // The store QML sees unless a test gives another one (before appear()).
    void setStore(WalletStore *store);

    QString query() const { return m_query; }
    // A new text or kind returns to page 1.
    void setQuery(const QString &query);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    int page() const { return int(m_page); }
    int total() const { return int(m_total); }
    const QList<WalletOperation> &rows() const { return m_rows; }
    QVariantList rowsValue() const;
    bool isEmpty() const { return m_rows.isEmpty(); }
    bool loading() const { return m_loading; }
    bool canGoBack() const;
    bool canGoForward() const;
    bool exportEnabled() const;
    QString pagerText() const;
    QVariantList kinds() const;
    bool showClear() const { return !m_query.isEmpty(); }
    const HistoryRules::Window &window() const { return m_window; }

    // The page came on screen / left it.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    // Esc and the clear button: empty text, loaded at once.
    Q_INVOKABLE void clearSearch() { setQuery(QString()); }
    Q_INVOKABLE void exportCsv();

Q_SIGNALS:
    void queryChanged();
    void filterChanged();
    void listChanged();
    void loadingChanged();
    void stateChanged();

private:
    // Another account (or none): the rows, the pager and the search of the
    // last one go at once, before the next account's list is asked for.
    void startOver();
    void setPage(qint64 page);
    void reloadIfChanged();
    QCoro::Task<void> load(CancelToken cancel, quint64 run);
    void setLoading(bool on, quint64 run);

    QPointer<WalletStore> m_store;
    QString m_query;
    QString m_filter = QStringLiteral("all");
    qint64 m_page = 1;
    QList<WalletOperation> m_rows;
    qint64 m_total = 0;
    bool m_loading = false;
    HistoryRules::Window m_window;

    bool m_shown = false;
    QString m_reloadKey;
    CancellableJob m_job;
    quint64 m_runs = 0;
    quint64 m_loadingOwner = 0;
};
