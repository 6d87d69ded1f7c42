#pragma once

// The way back to the home shell's Nodes tab for screens that hold no reference to the shell
// (an offer in the profile list, the trial picker pushed over the shell).
//
// The shell that is shown keeps its state in one process-wide slot: it fills the slot when
// its state is created, before it is first drawn, and empties it when that state is
// disposed. At most one shell is shown at a time; nothing else touches the slot.
class HomeShell
{
public:
    // What the switch needs of the shown shell's state: the selection of a tab
    // (0 "Home", 1 "Nodes", 2 "Orders", 3 "Account").
    class Tabs
    {
    public:
        virtual ~Tabs() = default;
        virtual void select(int index) = 0;
    };

    static constexpr int nodesTab = 1;

    // Closes every page above the navigator's first route (each completes without a result),
    // then, at once, selects the Nodes tab of the shown shell, if a shell is shown.
    static void showTab();

    // Called by the shell's state when it is created: it replaces whatever the slot held.
    static void fillSlot(Tabs *state);
    // Called by the shell's state when it is disposed: empties the slot only if it still
    // holds that very state, so a newer shell keeps it.
    static void emptySlot(Tabs *state);
    // The state in the slot, or null.
    static Tabs *liveShell();
};
