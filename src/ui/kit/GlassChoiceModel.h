/*
 * Declares a list model that joins three inputs, the choices, the selection and the query, into
 * filtered rows and a few values derived from them. Each setter stores its input, signals it and
 * refreshes what depends on it, so the inputs may be set in any order. Nothing here writes the
 * selection by itself: it changes only through setSelection.
 */
#pragma once

#include "ui/kit/GlassChoice.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The picker's options as QML sees them: the tile's shown choice and the
// sheet's filtered list with its height.
//     GlassChoiceModel { choices: picker.choices; selection: picker.selection; query: search.text }
class GlassChoiceModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // A list of {id, title, detail} objects, in display order.
    Q_PROPERTY(QVariantList choices READ choicesVariant WRITE setChoicesVariant NOTIFY choicesChanged)
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY rowsChanged)
    Q_PROPERTY(qreal listHeight READ listHeight NOTIFY rowsChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedDetail READ selectedDetail NOTIFY selectionChanged)
public:
    // Starts above Qt::UserRole to keep clear of Qt's own roles.
    enum Role { ChoiceIdRole = Qt::UserRole + 1, TitleRole, DetailRole, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    QVariantList choicesVariant() const { return GlassChoice::toVariantList(m_choices); }
    // Converts each entry and hands over to setChoices, so an equal list sent again from QML
    // causes no reset.
    void setChoicesVariant(const QVariantList &choices);
    void setChoices(const QList<GlassChoice> &choices);
    QString selection() const { return m_selection; }
    void setSelection(const QString &selection);
    QString query() const { return m_query; }
    void setQuery(const QString &query);

    qreal listHeight() const { return GlassChoice::listHeight(int(m_rows.size())); }
    // False for an id that no choice has, even when the selection is not empty.
    bool hasSelection() const { return GlassChoice::selected(m_choices, m_selection) != nullptr; }
    QString selectedTitle() const;
    QString selectedDetail() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void choicesChanged();
    // Also sent when the choices change, because the selected title and detail depend on both.
    void selectionChanged();
    void queryChanged();
    void rowsChanged();

private:
    void rebuild();

    QList<GlassChoice> m_choices;
    // The choices that match m_query, in the same order; replaced only inside a model reset in
    // rebuild.
    QList<GlassChoice> m_rows;
    QString m_selection;
    QString m_query;
};
