#pragma once
// The engine page of one web view: navigation decisions go to the view's
// owner, the owner's script functions answer page scripts, and pages reach
// no scheme but http and https unless the owner loaded them itself.
//
// Page scripts call a bound function synchronously. The function, put into
// the main frame before any page script runs, asks through prompt() with a
// random token only it holds; the page's own prompts pass on untouched.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include "dui/web_engine.h"

namespace SOUI {

// Qt's navigation types as the control's engine kinds: link 0, form 1,
// back or forward 2, reload 3, anything else 5.
int EngineNavigationKind(QWebEnginePage::NavigationType type);

class ControlledPage : public QWebEnginePage {
 public:
  ControlledPage(QWebEngineProfile* profile, QObject* parent);

  void SetNavigationCallback(std::function<bool(int kind, const std::wstring& url)> cb) {
    navigation_ = std::move(cb);
  }
  void BindFunction(const std::string& name, int argumentCount, ScriptFunction fn);

  // The next main-frame load the engine starts on its own is the owner's
  // content, whatever its scheme; that address stays allowed in the history.
  void ExpectOwnerLoad() { ownerLoadPending_ = true; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                        const QString& defaultValue, QString* result) override;

 private:
  bool CallerIsMainPage(const QUrl& securityOrigin) const;

  std::function<bool(int, const std::wstring&)> navigation_;
  std::map<std::string, ScriptFunction> functions_;
  QString token_;
  bool ownerLoadPending_ = false;
  // The owner's recent loads (its markup lives in a data address).
  std::deque<QUrl> ownerAddresses_;
};

}  // namespace SOUI
