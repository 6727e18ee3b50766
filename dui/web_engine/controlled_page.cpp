/*
 * Guards one page: main-frame navigations must be http or https unless the owner announced the
 * load, and bound script functions reach C++ through prompt() calls carrying a per-page token.
 * BindFunction stores the callback and, once per name, injects a main-world script at document
 * creation; javaScriptPrompt recognises the token, checks the caller's origin, parses the JSON
 * argument array and returns the callback's text. ExpectOwnerLoad has to come right before the
 * owner's own load so that the next typed navigation is remembered as allowed.
 */
#include "dui/web_engine/controlled_page.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "platform/base/logging.h"

namespace SOUI {
namespace {

// As far back as a user is likely to step through the owner's own pages.
constexpr size_t kOwnerAddressesKept = 32;

bool IsWebScheme(const QUrl& url) {
  const QString scheme = url.scheme();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Frames inside a page may also show blank, inline and generated documents.
bool IsFrameScheme(const QUrl& url) {
  const QString scheme = url.scheme();
  return IsWebScheme(url) || scheme == QLatin1String("about") ||
         scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

std::wstring Wide(const QString& text) { return text.toStdWString(); }

// Four system-random 32-bit words, each written as eight zero-padded hex digits, give a
// 32-character token; a word of 0x1a becomes 0000001a.
QString RandomToken() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  QString token;
  for (quint32 word : words) token += QString::number(word, 16).rightJustified(8, QLatin1Char('0'));
  return token;
}

// Only the function's closure knows the token; the arguments travel as the
// prompt's default text (the message is cut short by the engine), and
// non-string ones as null so the owner's side can refuse them.
QString BindingScript(const QString& name, const QString& token) {
  // The name goes through JSON as a one-element array with its brackets cut off, leaving a quoted,
  // escaped string literal usable as the property key.
  return QStringLiteral(
             "(function() {"
             "  var ask = window.prompt.bind(window);"
             "  var token = '%1';"
             "  var call = function() {"
             "    var args = [];"
             "    for (var i = 0; i < arguments.length; ++i)"
             "      args.push(typeof arguments[i] === 'string' ? arguments[i] : null);"
             "    var answer = ask(token, JSON.stringify(args));"
             "    return answer === null ? undefined : answer;"
             "  };"
             "  Object.defineProperty(window, %2, {value: call, writable: false,"
             "                                     configurable: false});"
             "})();")
      .arg(token, QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact))
                      .mid(1)
                      .chopped(1));
}

}  // namespace

int EngineNavigationKind(QWebEnginePage::NavigationType type) {
  switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked: return 0;
    case QWebEnginePage::NavigationTypeFormSubmitted: return 1;
    case QWebEnginePage::NavigationTypeBackForward: return 2;
    case QWebEnginePage::NavigationTypeReload: return 3;
    default: return 5;
  }
}

ControlledPage::ControlledPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), token_(RandomToken()) {}

void ControlledPage::BindFunction(const std::string& name, int, ScriptFunction fn) {
  // Rebinding a known name only swaps the callback, which is looked up by name at call time; a
  // second injection would redefine a non-configurable property.
  const bool known = functions_.count(name) != 0;
  functions_[name] = std::move(fn);
  if (known) return;
  QWebEngineScript script;
  script.setName(QString::fromStdString("bind " + name));
  // The script's token is the page token plus the name and a colon, so each prompt message reads
  // token, name, colon.
  script.setSourceCode(BindingScript(QString::fromStdString(name), token_ + QString::fromStdString(
                                                                               name + ":")));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  scripts().insert(script);
}

bool ControlledPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                             bool isMainFrame) {
  if (!isMainFrame) {
    if (IsFrameScheme(url)) return true;
    LOG(WARNING) << "web view: a frame's " << url.scheme().toStdString() << " address refused";
    return false;
  }
  // The first typed main-frame navigation after ExpectOwnerLoad counts as the owner's and is
  // remembered, keeping at most 32 with the oldest dropped; a later non-web address passes only if
  // it is among them.
  if (ownerLoadPending_ && type == NavigationTypeTyped) {
    ownerLoadPending_ = false;
    ownerAddresses_.push_back(url);
    if (ownerAddresses_.size() > kOwnerAddressesKept) ownerAddresses_.pop_front();
  } else if (!IsWebScheme(url) && std::find(ownerAddresses_.begin(), ownerAddresses_.end(),
                                            url) == ownerAddresses_.end()) {
    LOG(WARNING) << "web view: a " << url.scheme().toStdString() << " address refused";
    return false;
  }
  if (!navigation_) return true;
  return navigation_(EngineNavigationKind(type), Wide(url.toString()));
}

bool ControlledPage::CallerIsMainPage(const QUrl& securityOrigin) const {
  const QUrl page = url();
  // A non-web page accepts calls only from non-web origins; a web page only from the same scheme,
  // host and port, where an unset port (-1) matches only an unset one.
  if (!IsWebScheme(page)) return !IsWebScheme(securityOrigin);
  return securityOrigin.scheme() == page.scheme() && securityOrigin.host() == page.host() &&
         securityOrigin.port(-1) == page.port(-1);
}

bool ControlledPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                      const QString& defaultValue, QString* result) {
  if (!msg.startsWith(token_))
    return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
  const qsizetype nameEnd = msg.indexOf(QLatin1Char(':'), token_.size());
  // The colon must be the last character; a missing one gives -1, never the last index. Returning
  // false cancels the prompt, so the script gets null and returns undefined.
  if (nameEnd != msg.size() - 1 || !CallerIsMainPage(securityOrigin)) return false;
  const auto found = functions_.find(msg.mid(token_.size(), nameEnd - token_.size()).toStdString());
  if (found == functions_.end() || !found->second) return false;
  const QJsonDocument call = QJsonDocument::fromJson(defaultValue.toUtf8());
  // Anything but a JSON array, malformed text included, refuses the call.
  if (!call.isArray()) return false;
  std::vector<ScriptArgument> args;
  for (const QJsonValue& value : call.array()) {
    if (value.isString())
      args.emplace_back(Wide(value.toString()));
    else
      args.emplace_back(std::nullopt);
  }
  const std::optional<std::wstring> answer = found->second(args);
  if (!answer) return false;
  *result = QString::fromStdWString(*answer);
  return true;
}

}  // namespace SOUI
