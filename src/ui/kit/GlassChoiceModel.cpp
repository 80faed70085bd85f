/*
 * Keeps the full list of choices and a filtered copy of it, and serves the copy as rows. A change
 * of choices or query filters again and resets the model; a change of selection leaves the rows
 * alone and only refreshes their selected flag. The selected title and detail are looked up in the
 * full list, so a search that hides the chosen option does not blank them.
 */
#include "ui/kit/GlassChoiceModel.h"

void GlassChoiceModel::setChoicesVariant(const QVariantList &choices)
{
    QList<GlassChoice> list;
    list.reserve(choices.size());
    for (const QVariant &v : choices)
        list.append(GlassChoice::fromVariant(v));
    setChoices(list);
}

void GlassChoiceModel::setChoices(const QList<GlassChoice> &choices)
{
    if (m_choices == choices)
        return;
    m_choices = choices;
    Q_EMIT choicesChanged();
    // The selected title, detail and hasSelection are looked up in the choices, so they can change
    // although the selection id did not. Handlers of these two signals still see the old rows, as
    // rebuild comes last.
    Q_EMIT selectionChanged();
    rebuild();
}

void GlassChoiceModel::setSelection(const QString &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
    // Every row is reported, since one may lose the flag while another gains it. The guard avoids
    // an index of -1 on an empty list.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
}

void GlassChoiceModel::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    rebuild();
}

QString GlassChoiceModel::selectedTitle() const
{
    const GlassChoice *c = GlassChoice::selected(m_choices, m_selection);
    return c ? c->title : QString();
}

QString GlassChoiceModel::selectedDetail() const
{
    const GlassChoice *c = GlassChoice::selected(m_choices, m_selection);
    return c ? c->detail : QString();
}

void GlassChoiceModel::rebuild()
{
    beginResetModel();
    m_rows = GlassChoice::filter(m_choices, m_query);
    endResetModel();
    Q_EMIT rowsChanged();
}

int GlassChoiceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GlassChoiceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const GlassChoice &c = m_rows.at(index.row());
    switch (role) {
    case ChoiceIdRole:
        return c.id;
    case TitleRole:
        return c.title;
    case DetailRole:
        return c.detail;
    case SelectedRole:
        return c.id == m_selection;
    }
    return {};
}

QHash<int, QByteArray> GlassChoiceModel::roleNames() const
{
    return {{ChoiceIdRole, "choiceId"}, {TitleRole, "title"}, {DetailRole, "detail"}, {SelectedRole, "selected"}};
}
