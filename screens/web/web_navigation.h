#pragma once

#include <QString>
#include <QUrl>

// What a web tab does with the addresses its page goes to: the rules are pure, so they are
// decided here and only carried out by the tab.
namespace WebNavigation {

// Sign-out pages of the site, and the link the injected sign-out script raises.
bool isLogoutUrl(const QString &address);
// A link meant for another application: any scheme but the web's own and the page-internal
// ones, or a wallet's universal link.
bool isAppLink(const QUrl &address);
// A page of the card-payment provider (https only, the provider's domain or below it).
bool isCardPaymentPage(const QUrl &address);
// Whether a link for another application may be handed to the system. Only schemes known to
// reach a mail, phone or wallet application pass; anything that could open or run something
// local ("file", "smb", "ssh", unknown schemes) never leaves the tab.
bool mayOpenExternally(const QUrl &address);

// The address as handed to another program: a mail address loses the parameters that ask
// the mail program to attach local files ("attach", "attachment").
QUrl forOtherProgram(const QUrl &address);

// The address as a link, when it is one: valid and with a scheme.
bool parses(const QUrl &address);

// Where the service's own pages are: the address names the service's host.
bool isServiceAddress(const QString &address);
// A finished page of the service that must show the user signed in: not a REST address, not
// the signed-in hand-off while it runs, not a sign-out page.
bool needsSignInCheck(const QString &address);
// An order page, after which the account's nodes may have changed.
bool isOrderPage(const QString &address);
// Whether the address shows the tab's own page of the service (query and fragment aside, a
// missing trailing "/" aside).
bool showsOwnPage(const QString &address, const QString &tabPath);

enum class FollowUp {
    None,
    SignOut,        // the tab's sign-out callback
    OpenExternally, // the link goes to the system's handler
    PayInBrowser,   // the card payment goes to the browser and is watched
};

struct Decision
{
    bool allow = true;
    FollowUp followUp = FollowUp::None;
    bool operator==(const Decision &) const = default;
};

// The answer to one navigation request of the view, in any frame. `byUser`: the navigation
// comes from the user's own action (a link clicked, a form sent), not from the page's
// scripts by themselves. A link for another application is handed on only then; an address
// that does not parse is never let through, since the view would hand a scheme it does not
// know to the system itself. The follow-up runs after the answer has been given.
Decision decide(const QString &address, bool mainFrame, bool byUser);

} // namespace WebNavigation
