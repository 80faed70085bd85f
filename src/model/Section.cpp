/*
 * Maps the window's sections to their texts and symbols, and offers the same to QML by integer.
 * The Russian raw value does three jobs: it is the section's id, the key that fromRawValue()
 * searches for and the text that title() translates, so rewording one changes all three. Integers
 * from QML pass through a range check before they become a Section.
 */
#include "model/Section.h"

#include "localization/L.h"

namespace Sections {

const QList<Section> &allCases()
{
    // Built on the first call and then shared by reference. The list is kept by hand: a section
    // missing here would be unknown to fromRawValue() and absent from both QML lists.
    static const QList<Section> cases{Section::home,     Section::steam,   Section::playstation,
                                      Section::catalogue, Section::accounts, Section::history,
                                      Section::plans,    Section::settings, Section::notifications};
    return cases;
}

QString rawValue(Section section)
{
    // Without a default label, compilers can warn when a new section has no case. The empty return
    // after the switch covers values outside the enum.
    switch (section) {
    case Section::home: return Lraw("Обзор");
    case Section::steam: return Lraw("Пополнить Steam");
    case Section::playstation: return Lraw("PlayStation");
    case Section::catalogue: return Lraw("Игры и приложения");
    case Section::accounts: return Lraw("Аккаунты");
    case Section::history: return Lraw("История");
    case Section::plans: return Lraw("Подписка");
    case Section::settings: return Lraw("Профиль");
    case Section::notifications: return Lraw("Уведомления");
    }
    return {};
}

std::optional<Section> fromRawValue(const QString &text)
{
    for (Section section : allCases()) {
        // Compares with the raw value, not the translated title, so the result does not depend on
        // the interface language.
        if (rawValue(section) == text)
            return section;
    }
    return std::nullopt;
}

QString title(Section section)
{
    return L(rawValue(section));
}

QString symbol(Section section)
{
    switch (section) {
    case Section::home: return QStringLiteral("square.grid.2x2");
    case Section::steam: return QStringLiteral("gamecontroller");
    case Section::playstation: return QStringLiteral("playstation.logo");
    case Section::catalogue: return QStringLiteral("square.grid.2x2.fill");
    case Section::accounts: return QStringLiteral("person.crop.rectangle.stack");
    case Section::history: return QStringLiteral("clock.arrow.circlepath");
    case Section::plans: return QStringLiteral("sparkles");
    case Section::settings: return QStringLiteral("person.crop.circle");
    case Section::notifications: return QStringLiteral("bell");
    }
    return {};
}

bool inNavigationList(Section section)
{
    return section != Section::settings;
}

} // namespace Sections

namespace {
std::optional<Section> sectionOf(int value)
{
    // The bounds rely on home being declared first and notifications last, with no gaps: 0 to 8
    // pass, -1 and 9 give none. A section added after notifications needs a new upper bound.
    if (value < int(Section::home) || value > int(Section::notifications))
        return std::nullopt;
    return Section(value);
}
} // namespace

QVariantList SectionsQml::all() const
{
    QVariantList out;
    for (Section section : Sections::allCases())
        out.append(int(section));
    return out;
}

QVariantList SectionsQml::navigation() const
{
    QVariantList out;
    // Keeps the order of allCases(), so the result is 0 to 6 and then 8, with the profile's 7
    // skipped.
    for (Section section : Sections::allCases()) {
        if (Sections::inNavigationList(section))
            out.append(int(section));
    }
    return out;
}

QString SectionsQml::title(int section) const
{
    // An integer outside the range gives an empty string, here and in the two functions below.
    const auto s = sectionOf(section);
    return s ? Sections::title(*s) : QString();
}

QString SectionsQml::rawValue(int section) const
{
    const auto s = sectionOf(section);
    return s ? Sections::rawValue(*s) : QString();
}

QString SectionsQml::symbol(int section) const
{
    const auto s = sectionOf(section);
    return s ? Sections::symbol(*s) : QString();
}
