#pragma once
// The toolkit application: one per process, made on the UI thread. It makes
// sure a QApplication exists (and owns it when it had to make it), and holds
// the object factories, the resource providers, the skin pools, the string,
// colour and style tables, the named ids and the message loop.
//
// Resource look-up order: providers are asked from the most recently added
// to the first, so a package added later overrides earlier ones.
// Default types: a bare name is a "LAYOUT" for LoadXmlDocment and an "IMG"
// for LoadImage2.
//
// Init tables: AddResProvider with a key (default "uidef:xml_init") loads
// that XML from the new provider. Its root's children:
//   <font face=".." size=".."/>          the default font
//   <string src="values:string"/>        or inline <string><item name= value=/>
//   <color src="values:color"/>          or inline, values as colours
//   <skin src="values:skin"/>            or inline skin elements
//   <style><class name=".." .../></style> attribute sets for "class"
// String references: "@string/NAME" is the string resolver's text for NAME
// (the language texts), else the string table's, else NAME itself.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <pugixml.hpp>

#include "platform/soui/msg_loop_factory.h"
#include "platform/soui/obj_ref.h"
#include "platform/soui/real_wnd_handler.h"
#include "platform/soui/render_factory.h"
#include "platform/soui/res_provider.h"
#include "platform/soui/s_object_factory_mgr.h"
#include "platform/soui/s_skin_pool.h"
#include "platform/soui/s_skin_pool_mgr.h"
#include "platform/soui/system_object_register.h"
#include "platform/win/win_types.h"

class QApplication;

namespace SOUI {

class SWindow;
class SSkinObjBase;

struct SNamedID {
  const wchar_t* name;
  int value;
};

// The named ids every application knows.
constexpr int kIdBtnClose = 65536;
constexpr int kIdBtnMax = 65537;
constexpr int kIdBtnRestore = 65538;
constexpr int kIdBtnMin = 65539;

class SApplication : public SObjectFactoryMgr {
 public:
  // `renderFactory` may be null (the toolkit's own is used); the registrar
  // null means the toolkit's default one.
  SApplication(IRenderFactory* renderFactory, HINSTANCE instance,
               const wchar_t* hostClassName = L"SOUIHOST",
               ISystemObjectRegister* systemObjectRegister = nullptr, BOOL imeApp = FALSE);
  ~SApplication() override;

  static SApplication* getSingletonPtr();
  static SApplication& getSingleton() { return *getSingletonPtr(); }

  HINSTANCE GetInstance() const { return instance_; }
  const std::wstring& GetHostClassName() const { return hostClassName_; }
  IRenderFactory* GetRenderFactory() const { return renderFactory_.get(); }

  // Objects by tag.
  SWindow* CreateWindowByName(const std::wstring& tag) const;
  SSkinObjBase* CreateSkinByName(const std::wstring& tag) const;

  // Resources.
  bool AddResProvider(IResProvider* provider, const wchar_t* key = L"uidef:xml_init");
  bool RemoveResProvider(IResProvider* provider);
  size_t GetResProviderCount() const { return providers_.size(); }
  bool HasResource(const std::wstring& type, const std::wstring& name) const;
  bool GetRawBuffer(const std::wstring& type, const std::wstring& name, std::string* bytes) const;
  // `name` may carry its type ("LAYOUT:XML_MAINWND") when `type` is empty.
  bool LoadXmlDocment(pugi::xml_document& doc, const std::wstring& name,
                      const std::wstring& type = L"");
  // "file:path" reads a file; otherwise a package resource. Null on failure.
  // Above 100 % `scale` the "@2x" picture beside it ("name@2x.png", or the
  // resource "TYPE:name@2x") is taken when there is one, with a device pixel
  // ratio of 2 so its size stays in logical pixels; else the plain one.
  QImage LoadImage2(const std::wstring& id, int scale = 100) const;
  // Only the "@2x" picture (ratio 2), or null when there is none.
  QImage LoadImage2x(const std::wstring& id) const;
  // Loads the init tables from the provider's resource `key`; the count of
  // entries taken, -1 when the provider has no such resource.
  int LoadSystemNamedResource(IResProvider* provider, const wchar_t* key = L"uidef:xml_init");

  // Tables and values.
  std::wstring GetString(const std::wstring& value) const;
  bool GetColorByName(const std::wstring& name, COLORREF* color) const;
  pugi::xml_node GetStyleClass(const std::wstring& name) const;
  void SetStringResolver(std::function<std::wstring(const std::wstring& key)> resolver);
  QFont GetDefaultFont(int scale) const;
  // Without an application these fall back to plain parsing.
  static std::wstring StringFromValue(const std::wstring& value);
  static COLORREF ColorFromValue(const std::wstring& value);
  static QFont DefaultFont(int scale);
  static QImage LoadImageById(const std::wstring& id, int scale = 100);
  static QImage LoadImage2xById(const std::wstring& id);

  // Named ids ("id" attributes may be names). Later entries replace
  // earlier ones of the same name; returns the count taken.
  int InitXmlNamedID(const SNamedID* table, int count, BOOL sorted);
  int NamedIdToValue(const std::wstring& name) const;

  // Skins.
  SSkinPool* GetBuiltinSkinPool() const { return builtinSkins_.get(); }
  SSkinPoolMgr* GetSkinPoolMgr() { return &skinPools_; }

  // Real-window placeholders.
  void SetRealWndHandler(IRealWndHandler* handler);
  IRealWndHandler* GetRealWndHandler() const { return realWndHandler_.get(); }

  // The loop. Run makes a loop with the factory and runs it until it is
  // quit or the main window is destroyed; returns the exit code.
  void SetMsgLoopFactory(IMsgLoopFactory* factory);
  IMsgLoopFactory* GetMsgLoopFactory() const { return loopFactory_.get(); }
  int Run(HWND mainWnd);
  HWND GetMainWnd() const { return mainWnd_; }
  SMessageLoop* GetMsgLoop() const { return loop_; }
  void Quit(int exitCode = 0);
  // Called by host windows as they are destroyed.
  void OnHostDestroyed(HWND hwnd);

 private:
  int LoadInitTables(IResProvider* provider, const pugi::xml_node& root);
  int LoadTable(IResProvider* provider, const pugi::xml_node& node, const char* what);
  bool LoadXmlFrom(const IResProvider* provider, const std::wstring& id, pugi::xml_document& doc,
                   const std::wstring& defaultType) const;

  std::unique_ptr<QApplication> ownedQtApp_;
  HINSTANCE instance_;
  std::wstring hostClassName_;
  SAutoRefPtr<IRenderFactory> renderFactory_;
  std::vector<SAutoRefPtr<IResProvider>> providers_;  // oldest first
  std::map<std::wstring, std::wstring> strings_;
  std::map<std::wstring, COLORREF> colors_;
  pugi::xml_document styles_;
  std::wstring defaultFontDesc_;
  std::function<std::wstring(const std::wstring&)> stringResolver_;
  std::map<std::wstring, int> namedIds_;
  SSkinPoolMgr skinPools_;
  SAutoRefPtr<SSkinPool> builtinSkins_;
  SAutoRefPtr<IRealWndHandler> realWndHandler_;
  SAutoRefPtr<IMsgLoopFactory> loopFactory_;
  SMessageLoop* loop_ = nullptr;
  HWND mainWnd_ = nullptr;
};

}  // namespace SOUI
