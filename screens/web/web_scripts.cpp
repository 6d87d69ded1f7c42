/*
 * Holds the three scripts a web tab injects, each built once as a function-local static string and
 * returned by reference. The trim script adds one style element and hides sign-out and some
 * account links, running again on page events and through a mutation observer. The sign-out script
 * catches clicks on sign-out controls and reports them to the host. The sign-in check returns a
 * one-word answer for the tab to read.
 */
#include "web_scripts.h"

namespace WebScripts {

const QString &pageTrim()
{
    // The element id 'pev-hide' and the flag window.__pevObs stop reruns from adding a second
    // style or observer. The orders-only class widens the account content on orders or view-order
    // paths: "/my-account/view-order/5/" matches, while "/my-account/ordersx" does not, because
    // "orders" must be followed by a slash or the end.
    static const QString script = QStringLiteral(R"JS((function () {
  var rules =
    '.main-header, .menu-header, .mainhead, header, #masthead, .site-header, #wpadminbar,' +
    ' .box-image { display: none !important; }\n' +
    'html { margin-top: 0 !important; }\n' +
    'body, #pageholder { padding-top: 0 !important; }\n' +
    '#content, .site-content, main#main, .mirask-landing-container' +
    ' { padding-top: 12px !important; }\n' +
    '.woocommerce-MyAccount-navigation-link--orders,' +
    ' .woocommerce-MyAccount-navigation-link--downloads,' +
    ' .woocommerce-MyAccount-navigation-link--customer-logout { display: none !important; }\n' +
    ':root.pev-orders-only .woocommerce-MyAccount-navigation { display: none !important; }\n' +
    ':root.pev-orders-only .woocommerce-MyAccount-content { width: 100% !important;' +
    ' float: none !important; margin: 0 !important; max-width: 100% !important; }\n';
  var menus = 'nav, ul, ol, .woocommerce-MyAccount-navigation, .um-account-nav, .um-account-side';

  function addStyle() {
    try {
      if (document.getElementById('pev-hide')) return;
      var style = document.createElement('style');
      style.id = 'pev-hide';
      style.textContent = rules;
      (document.head || document.documentElement).appendChild(style);
      if (/\/my-account\/(orders|view-order)(\/|$)/.test(location.pathname))
        document.documentElement.classList.add('pev-orders-only');
    } catch (e) {}
  }

  function hideLinks() {
    try {
      var links = document.querySelectorAll('a[href]');
      for (var i = 0; i < links.length; i++) {
        var link = links[i];
        var h = String(link.getAttribute('href')).toLowerCase();
        var bare = h.split('?')[0].split('#')[0];
        var hit = /\/my-account\/(orders|downloads)\/?$/.test(bare) ||
          h.indexOf('customer-logout') !== -1;
        if (!hit || !link.closest(menus)) continue;
        (link.closest('li') || link).style.setProperty('display', 'none', 'important');
      }
    } catch (e) {}
  }

  function trim() {
    addStyle();
    hideLinks();
  }

  trim();
  try {
    document.addEventListener('DOMContentLoaded', trim);
    window.addEventListener('load', trim);
    if (!window.__pevObs) {
      window.__pevObs = true;
      new MutationObserver(hideLinks).observe(document.documentElement,
                                              {childList: true, subtree: true});
    }
  } catch (e) {}
})();)JS");
    return script;
}

const QString &signOut()
{
    // Registered in the capture phase, so it sees the click before the page's own handlers. A
    // control matches when its href contains "logout" or its text without whitespace is "logout"
    // or "signout", e.g. "Sign out". Hosts with chrome.webview get a posted message; others
    // navigate to the pev scheme.
    static const QString script = QStringLiteral(R"JS((function () {
  if (window.__pevLogout) return;
  window.__pevLogout = true;
  document.addEventListener('click', function (event) {
    var target = event.target;
    if (!target || typeof target.closest !== 'function') return;
    var control = target.closest('a,button');
    if (!control) return;
    var href = (control.getAttribute('href') || '').toLowerCase();
    var txt = (control.textContent || '').toLowerCase().replace(/\s/g, '');
    if (href.indexOf('logout') === -1 && txt !== 'logout' && txt !== 'signout') return;
    event.preventDefault();
    event.stopPropagation();
    if (window.chrome && window.chrome.webview) {
      window.chrome.webview.postMessage('pev-logout');
    } else {
      window.location.href = 'pev://logout';
    }
  }, true);
})();)JS");
    return script;
}

const QString &signInCheck()
{
    // Returns "wait" while the URL still carries the pev_app_login marker or before the body
    // exists, so the caller reloads only on a definite "no".
    static const QString script = QStringLiteral(R"JS((function () {
  if (String(location.href).indexOf('pev_app_login') !== -1 || !document.body) return 'wait';
  return document.body.classList.contains('logged-in') ? 'yes' : 'no';
})();)JS");
    return script;
}

} // namespace WebScripts
