/*
 * Gives QML the home shell's switch to the Nodes tab as a singleton.
 */
#include "tab_switch.h"

#include "home_shell.h"

void TabSwitch::showTab()
{
    HomeShell::showTab();
}
