#pragma once
// Scroll bars that stay put. A QAbstractScrollArea lays its children out again whenever a
// scroll bar's range changes, even when its policy shows the bar always; a growing log changes
// the range on every step, and each relayout repaints both bars and the panels behind them.
class QAbstractScrollArea;

namespace wn {

// Shows both bars always and cuts the relayout on a range change. Qt has no public way to do
// the latter: the connection goes to a private slot and is cut by its name. Returns false, and
// warns, when this Qt has no such connection (the log then works, only slower); a test checks
// it, so a Qt that renames the slot is caught by the suite rather than by users.
bool keepScrollBarsFixed(QAbstractScrollArea& area);

}  // namespace wn
