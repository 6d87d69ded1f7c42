/*
 * Keeps one process-wide pointer to the tab shell on screen, which showTab uses after returning to
 * the first page.
 */
#include "home_shell.h"

#include "screens/app/navigator.h"

namespace {

HomeShell::Tabs *&slot()
{
    static HomeShell::Tabs *shown = nullptr;
    return shown;
}

} // namespace

void HomeShell::showTab()
{
    Navigator::instance()->popToFirst();
    // The closing pages' transitions need not end first.
    if (Tabs *shell = slot())
        shell->select(nodesTab);
}

void HomeShell::fillSlot(Tabs *state)
{
    slot() = state;
}

void HomeShell::emptySlot(Tabs *state)
{
    // Only the registered shell clears the slot, so a shell that leaves late keeps a newer one in
    // place.
    if (slot() == state)
        slot() = nullptr;
}

HomeShell::Tabs *HomeShell::liveShell()
{
    return slot();
}
