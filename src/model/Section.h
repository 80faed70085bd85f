#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The nine pages of the main window, in sidebar order. A page's raw value is
// its Russian title (shown through the text lookup).
enum class Section { home, steam, playstation, catalogue, accounts, history, plans, settings, notifications };

namespace Sections {

// The nine, in declaration order.
const QList<Section> &allCases();
// The Russian title: "Обзор", "Пополнить Steam", ... (also the id).
QString rawValue(Section section);
inline QString id(Section section) { return rawValue(section); }
// The section whose title equals text exactly, or none.
std::optional<Section> fromRawValue(const QString &text);
// The title in the current interface language.
QString title(Section section);
// The sidebar symbol name ("square.grid.2x2", "gamecontroller", ...).
QString symbol(Section section);
// All but the profile page are in the navigation list; the profile sits
// lower in the sidebar on its own.
bool inNavigationList(Section section);

} // namespace Sections

// QML's view of the sections, the singleton "Sections": each case as an
// integer constant (Sections.home ... Sections.notifications) and the helpers
// by that integer.
class SectionsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Sections)
    QML_SINGLETON
    Q_PROPERTY(int home READ home CONSTANT)
    Q_PROPERTY(int steam READ steam CONSTANT)
    Q_PROPERTY(int playstation READ playstation CONSTANT)
    Q_PROPERTY(int catalogue READ catalogue CONSTANT)
    Q_PROPERTY(int accounts READ accounts CONSTANT)
    Q_PROPERTY(int history READ history CONSTANT)
    Q_PROPERTY(int plans READ plans CONSTANT)
    Q_PROPERTY(int settings READ settings CONSTANT)
    Q_PROPERTY(int notifications READ notifications CONSTANT)
    Q_PROPERTY(QVariantList all READ all CONSTANT)
    Q_PROPERTY(QVariantList navigation READ navigation CONSTANT)

public:
    explicit SectionsQml(QObject *parent = nullptr) : QObject(parent) {}

    int home() const { return int(Section::home); }
    int steam() const { return int(Section::steam); }
    int playstation() const { return int(Section::playstation); }
    int catalogue() const { return int(Section::catalogue); }
    int accounts() const { return int(Section::accounts); }
    int history() const { return int(Section::history); }
    int plans() const { return int(Section::plans); }
    int settings() const { return int(Section::settings); }
    int notifications() const { return int(Section::notifications); }
    QVariantList all() const;
    QVariantList navigation() const;

    Q_INVOKABLE QString title(int section) const;
    Q_INVOKABLE QString rawValue(int section) const;
    Q_INVOKABLE QString symbol(int section) const;
};
