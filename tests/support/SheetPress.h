#pragma once

#include <QtGlobal>
#include <functional>

// The customer's press on the control of a sheet that reads an outcome, for
// tests of the store that have no window of their own: the real sheet is
// shown in a window of its own over the window's layers (SheetHost,
// NoticeLayer, FocusRingLayer, in Main.qml's order) for the running store's
// open sheets; the press waits until the sheet has been seen (the top layer,
// uncovered, in the active window, for the pause: WalletSheets::isSeen),
// moving the fake clock with `drive` and asking the window back when a
// window of another test took the front, then presses the control through its
// accessibility action, as a screen reader does. The window goes after the
// press. False (with a warning) when the sheet is not open or never seen.
//     QVERIFY(SheetPress::understood([this](qint64 ms) { rig.drive(ms); }));
namespace SheetPress {

using Drive = std::function<void(qint64 ms)>;

// "Понятно" on the outcomes sheet.
bool understood(const Drive &drive);
// "Готово" on the payment sheet.
bool done(const Drive &drive);
// The action of the outcomes sheet's row (0 the first): "Открыть операцию"
// or "Открыть историю".
bool outcomeAction(int row, const Drive &drive);

} // namespace SheetPress
