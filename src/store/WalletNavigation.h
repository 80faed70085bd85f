#pragma once

#include "model/Section.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

// Where the customer is: the section whose page shows and the sheets open
// over it. A sheet is one value of Sheet, one row of the page table
// (WalletNavigation.cpp) and one QML file; opening it takes an optional
// argument that the sheet's page reads (the payment sheet's operation).
//
// The open sheets form a stack whose layers keep the order of the enum, so
// the payment always covers a sheet opened from it and the feedback sheet
// lies below everything. Every write notifies sheetChanged(sheet), also one
// that changes nothing; sheetsChanged() follows a change of the stack.
//
// While the session waits for confirmation (the app lock, or a run not yet
// confirmed) only the sheets marked so in the page table open: the sign-in
// and the full confirmation. Every other opening is refused, whoever asks,
// and the sheets open when it began are closed.
class WalletNavigation : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // A Section as an integer (QML: Sections.home ...).
    Q_PROPERTY(int section READ sectionIndex WRITE setSectionIndex NOTIFY sectionChanged)
    // The open sheets by name, bottom to top.
    Q_PROPERTY(QStringList openSheets READ openSheetNames NOTIFY sheetsChanged)

public:
    // Bottom to top.
    enum class Sheet {
        feedback,
        deposit,
        balanceReturn,
        account,
        catalogueProduct,
        reauth,
        signIn,
        pinOffer,
        update,
        payment,
        // What became of submissions in doubt: above everything, the
        // payment sheet of an order it opens too.
        outcomes,
    };
    Q_ENUM(Sheet)

    // Who presents a sheet and what it holds back while open.
    enum class Layer {
        // Opened from the store: holds back the corner notices, the tour and
        // the PIN offer.
        Modal,
        // Presented by the root view's own rules (the PIN offer, the update
        // sheet): holds back nothing.
        View,
    };

    // One row of the page table.
    struct SheetPage
    {
        Sheet sheet;
        // Its name: the objectName "sheet-<name>" of the page, the key of closeSheet.
        QString name;
        // The QML file of its page (a qrc URL) and the properties set on it.
        QUrl page;
        QVariantMap properties;
        Layer layer = Layer::Modal;
        // Closable by the customer while an action runs.
        bool closableWhileBusy = true;
        // Opens, and stays open, while the session waits for confirmation.
        bool whileConfirming = false;
    };
    struct SectionPage
    {
        Section section;
        QUrl page;
        QVariantMap properties;
    };

    // Every sheet in enum order; every section in Sections::allCases() order.
    static const QList<SheetPage> &sheetPages();
    static const SheetPage &sheetPage(Sheet sheet);
    static const QList<SectionPage> &sectionPages();
    static const SectionPage &sectionPage(Section section);
    static QString name(Sheet sheet) { return sheetPage(sheet).name; }
    static std::optional<Sheet> sheetNamed(const QString &name);
    // The rule of the table: may the sheet be open now?
    static bool mayOpen(Sheet sheet, bool confirming) { return !confirming || sheetPage(sheet).whileConfirming; }

    struct Entry
    {
        Sheet sheet;
        QVariant argument;
    };

    explicit WalletNavigation(QObject *parent = nullptr);

    Section section() const { return m_section; }
    // Every write notifies, also of an equal value.
    void setSection(Section section);
    int sectionIndex() const { return int(m_section); }
    void setSectionIndex(int section);

    // The session waits for confirmation (the store keeps this in step with
    // its needsRunConfirmation). Turning it on closes the sheets that may
    // not stay open.
    bool confirming() const { return m_confirming; }
    void setConfirming(bool on);
    bool mayOpen(Sheet sheet) const { return mayOpen(sheet, m_confirming); }
    // Closes every open sheet that shows the account (all but the rows
    // marked whileConfirming).
    void closeAccountSheets();

    // Opens the sheet (or gives an open one the new argument); false, and
    // nothing changes, when the sheet may not open now.
    Q_INVOKABLE bool open(WalletNavigation::Sheet sheet, const QVariant &argument = {});
    Q_INVOKABLE void close(WalletNavigation::Sheet sheet);
    void setOpen(Sheet sheet, bool open)
    {
        if (open)
            this->open(sheet);
        else
            close(sheet);
    }
    bool isOpen(Sheet sheet) const;
    // The argument the open sheet was given; invalid when closed or given none.
    QVariant argument(Sheet sheet) const;
    // The same by the sheet's name, for its page (read again on sheetChanged).
    Q_INVOKABLE QVariant argumentOf(const QString &name) const;
    // Bottom to top.
    const QList<Entry> &stack() const { return m_stack; }
    QList<Sheet> openSheets() const;
    QStringList openSheetNames() const;

    // QML's "WalletNavigation" is the navigation of WalletStore::current().
    static WalletNavigation *create(QQmlEngine *, QJSEngine *);

Q_SIGNALS:
    void sectionChanged();
    void sheetChanged(WalletNavigation::Sheet sheet);
    void sheetsChanged();
    void confirmingChanged();

private:
    Section m_section = Section::home;
    QList<Entry> m_stack;
    bool m_confirming = false;
};

struct WalletNavigationSingleton
{
    Q_GADGET
    QML_FOREIGN(WalletNavigation)
    QML_NAMED_ELEMENT(WalletNavigation)
    QML_SINGLETON
public:
    static WalletNavigation *create(QQmlEngine *engine, QJSEngine *js) { return WalletNavigation::create(engine, js); }
};
