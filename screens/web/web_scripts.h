#pragma once

#include <QString>

// The scripts a web tab runs in its pages. They are constant texts of the app: nothing of a
// page's content ever goes into them.
namespace WebScripts {

// Hides the site's own header, menus and sign-out entries; idempotent, so it may run at page
// start and again at page finish. One style element and one observer per document.
const QString &pageTrim();
// Turns a click on a sign-out control into the link "pev://logout" (once per document).
const QString &signOut();
// "wait" while the signed-in hand-off runs or the page has no body, else "yes" when the page
// shows the user signed in and "no" when not.
const QString &signInCheck();

} // namespace WebScripts
