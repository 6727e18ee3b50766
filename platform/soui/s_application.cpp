/*
 * Sets up the application object: it creates a QApplication when none exists, sets up the render,
 * loop and skin factories, and registers windows and skins. The first one constructed becomes the
 * global instance the static helpers use. Resources come from providers searched newest first, and
 * a provider's init tables fill the string, color, skin, font and style tables. Images load by id
 * from files or providers, trying an @2x variant above 100 % scale. Run drives one message loop at
 * a time, and the main host window's destruction quits it.
 */
#include "platform/soui/s_application.h"

#include <fstream>

#include <QApplication>
#include <QFile>

#include "platform/base/logging.h"
#include "platform/soui/attr_values.h"
#include "platform/soui/font_description.h"
#include "platform/soui/picture_from_bytes.h"
#include "platform/soui/res_id.h"
#include "platform/soui/s_notify_center.h"
#include "platform/soui/s_object_default_register.h"
#include "platform/soui/s_render_factory.h"
#include "platform/soui/s_skin_obj_base.h"
#include "platform/soui/s_window.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_api.h"

namespace SOUI {
namespace {

// The first application constructed. When it is null, the static value helpers fall back to plain
// parsing and file-only images.
SApplication* g_app = nullptr;

// The loop factory used until SetMsgLoopFactory installs another; it makes and deletes plain
// SMessageLoop objects.
class SDefMsgLoopFactory : public TObjRefImpl<IMsgLoopFactory> {
 public:
  SMessageLoop* CreateMsgLoop() override { return new SMessageLoop; }
  void DestroyMsgLoop(SMessageLoop* loop) override { delete loop; }
};

// Named ids of the caption buttons, loaded into every application at construction.
const SNamedID kSystemNamedIds[] = {
    {L"btn_close", kIdBtnClose},
    {L"btn_max", kIdBtnMax},
    {L"btn_restore", kIdBtnRestore},
    {L"btn_min", kIdBtnMin},
};

// The layouts name Windows fonts; these are the installed fonts that stand
// in for them.
void SubstituteWindowsFonts() {
  // Qt tries each substitute in order when the named family is not installed.
  QFont::insertSubstitutions(QString::fromUtf8("微软雅黑"),
                             {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                              QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")});
  QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"),
                             {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
  QFont::insertSubstitutions(QString::fromUtf8("宋体"),
                             {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                              QStringLiteral("DejaVu Serif")});
  QFont::insertSubstitutions(QStringLiteral("SimSun"),
                             {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("DejaVu Serif")});
}

// "name.png" -> "name@2x.png", "name" -> "name@2x"; empty for a name that
// is already a @2x one.
std::wstring WithHiDpiSuffix(const std::wstring& path) {
  size_t base = path.find_last_of(L"/\\");
  base = base == std::wstring::npos ? 0 : base + 1;
  size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || dot < base) dot = path.size();
  std::wstring stem = path.substr(base, dot - base);
  std::wstring lower = ToLowerAscii(stem);
  // "btn@2X" also counts as a @2x name, since the stem is lowered for the test; an empty stem such
  // as ".png" gives empty.
  if (stem.empty() || (lower.size() >= 3 && lower.compare(lower.size() - 3, 3, L"@2x") == 0))
    return {};
  return path.substr(0, dot) + L"@2x" + path.substr(dot);
}

// "file:" ids keep their prefix with the path suffixed. Other ids are rebuilt as TYPE:NAME with
// IMG as the default type, so "logo" becomes "IMG:logo@2x".
std::wstring HiDpiImageId(const std::wstring& id) {
  if (StartsWithNoCase(id, L"file:")) {
    std::wstring path = WithHiDpiSuffix(id.substr(5));
    return path.empty() ? path : L"file:" + path;
  }
  ResId res = ParseResId(id, L"IMG");
  std::wstring name = WithHiDpiSuffix(res.name);
  return name.empty() ? name : res.type + L":" + name;
}

// "file:path" from the disc, otherwise from the application's packages
// (none without an application).
QImage LoadImageFrom(const SApplication* app, const std::wstring& id) {
  QImage image;
  if (StartsWithNoCase(id, L"file:")) {
    // Here Qt chooses the decoder from the file itself; a failed load gives a null image.
    if (!image.load(ToQString(id.substr(5)))) return {};
    return image;
  }
  if (!app) return {};
  ResId res = ParseResId(id, L"IMG");
  std::string bytes;
  // Providers are searched through the application, newest first, and the bytes are decoded by
  // their signature.
  if (!app->GetRawBuffer(res.type, res.name, &bytes)) return {};
  return PictureFromBytes(bytes.data(), bytes.size());
}

}  // namespace

// The order matters: Qt exists before fonts are substituted, and the built-in skin pool is pushed
// before the registrars add skins. The global is also set before they run. The last BOOL argument
// is unused.
SApplication::SApplication(IRenderFactory* renderFactory, HINSTANCE instance,
                           const wchar_t* hostClassName, ISystemObjectRegister* systemObjectRegister,
                           BOOL)
    : instance_(instance), hostClassName_(hostClassName ? hostClassName : L"") {
  if (!QApplication::instance()) {
    // Static storage keeps argc and argv alive as long as the QApplication, which keeps references
    // to them.
    static int argc = 1;
    static char name[] = "lumo";
    static char* argv[] = {name, nullptr};
    ownedQtApp_ = std::make_unique<QApplication>(argc, argv);
  }
  SubstituteWindowsFonts();
  defaultFontDesc_ = L"face:微软雅黑,size:12";
  if (renderFactory) {
    // A given render factory gains a reference. The default one is adopted without one, since a
    // new object already counts one.
    renderFactory_.Reset(renderFactory);
  } else {
    renderFactory_.Reset(new SRenderFactory, false);
  }
  loopFactory_.Reset(new SDefMsgLoopFactory, false);
  builtinSkins_.Reset(new SSkinPool, false);
  skinPools_.PushSkinPool(builtinSkins_.get());
  InitXmlNamedID(kSystemNamedIds, static_cast<int>(std::size(kSystemNamedIds)), TRUE);
  // Only the first application becomes global; a later one leaves it in place.
  if (!g_app) g_app = this;
  // Without a registrar, the default one registers the built-in windows and skins; it lives only
  // during construction.
  SObjectDefaultRegister defaults;
  ISystemObjectRegister* registrar = systemObjectRegister ? systemObjectRegister : &defaults;
  registrar->RegisterWindows(this);
  registrar->RegisterSkins(this);
}

// The handler and providers are released first, then every pushed skin pool is popped, before the
// built-in pool's own reference goes.
SApplication::~SApplication() {
  if (g_app == this) g_app = nullptr;
  realWndHandler_.Reset();
  providers_.clear();
  while (skinPools_.PopSkinPool()) {
  }
  builtinSkins_.Reset();
}

SApplication* SApplication::getSingletonPtr() { return g_app; }

SWindow* SApplication::CreateWindowByName(const std::wstring& tag) const {
  // An object made for the tag that is not a window is deleted and null returned; a null object
  // also gives null.
  SObject* object = CreateObject({tag, Window});
  auto* window = dynamic_cast<SWindow*>(object);
  if (object && !window) delete object;
  return window;
}

SSkinObjBase* SApplication::CreateSkinByName(const std::wstring& tag) const {
  SObject* object = CreateObject({tag, Skin});
  auto* skin = dynamic_cast<SSkinObjBase*>(object);
  if (object && !skin) delete object;
  return skin;
}

// ---- resources ----

bool SApplication::AddResProvider(IResProvider* provider, const wchar_t* key) {
  if (!provider) return false;
  providers_.emplace_back(provider);
  // A non-empty key loads the provider's init tables at once from the resource it names.
  if (key && *key) LoadSystemNamedResource(provider, key);
  return true;
}

bool SApplication::RemoveResProvider(IResProvider* provider) {
  // Only the first entry for the provider is removed.
  for (auto it = providers_.begin(); it != providers_.end(); ++it) {
    if (it->get() == provider) {
      providers_.erase(it);
      return true;
    }
  }
  return false;
}

bool SApplication::HasResource(const std::wstring& type, const std::wstring& name) const {
  // Later providers are searched first, so a provider added later overrides earlier ones for the
  // same resource.
  for (auto it = providers_.rbegin(); it != providers_.rend(); ++it) {
    if ((*it)->HasResource(type, name)) return true;
  }
  return false;
}

bool SApplication::GetRawBuffer(const std::wstring& type, const std::wstring& name,
                                std::string* bytes) const {
  for (auto it = providers_.rbegin(); it != providers_.rend(); ++it) {
    if ((*it)->GetRawBuffer(type, name, bytes)) return true;
  }
  return false;
}

bool SApplication::LoadXmlFrom(const IResProvider* provider, const std::wstring& id,
                               pugi::xml_document& doc, const std::wstring& defaultType) const {
  ResId res = ParseResId(id, defaultType);
  std::string bytes;
  // With a provider, only that provider is searched; without one, all of them are.
  bool found = provider ? provider->GetRawBuffer(res.type, res.name, &bytes)
                        : GetRawBuffer(res.type, res.name, &bytes);
  if (!found) return false;
  pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
  if (!parsed) {
    LOG(WARNING) << "resource " << res.type << ":" << res.name
                 << " is not well-formed XML: " << parsed.description();
    return false;
  }
  return true;
}

bool SApplication::LoadXmlDocment(pugi::xml_document& doc, const std::wstring& name,
                                  const std::wstring& type) {
  std::wstring id = type.empty() ? name : type + L":" + name;
  // A name given without a type is a LAYOUT resource.
  if (!LoadXmlFrom(nullptr, id, doc, L"LAYOUT")) {
    LOG(WARNING) << "XML resource " << id << " not found";
    return false;
  }
  return true;
}

QImage SApplication::LoadImage2(const std::wstring& id, int scale) const {
  // Above 100 % the @2x image is tried first. It comes back with a device pixel ratio of 2, so it
  // draws at half its pixel size.
  if (scale > 100) {
    QImage hiDpi = LoadImage2x(id);
    if (!hiDpi.isNull()) return hiDpi;
  }
  return LoadImageFrom(this, id);
}

QImage SApplication::LoadImage2x(const std::wstring& id) const {
  std::wstring hiDpiId = HiDpiImageId(id);
  if (hiDpiId.empty()) return {};
  QImage image = LoadImageFrom(this, hiDpiId);
  if (!image.isNull()) image.setDevicePixelRatio(2.0);
  return image;
}

int SApplication::LoadSystemNamedResource(IResProvider* provider, const wchar_t* key) {
  if (!provider) return -1;
  pugi::xml_document doc;
  // A null key reads uidef:xml_init. This returns -1 for no provider or for a missing or malformed
  // resource.
  if (!LoadXmlFrom(provider, key ? key : L"uidef:xml_init", doc, L"UIDEF")) return -1;
  return LoadInitTables(provider, doc.document_element());
}

int SApplication::LoadTable(IResProvider* provider, const pugi::xml_node& node, const char* what) {
  pugi::xml_document external;
  pugi::xml_node table = node;
  // A table with src is read from that resource as a values resource by default, first from the
  // same provider and then from all of them.
  if (pugi::xml_attribute src = node.attribute("src")) {
    if (!LoadXmlFrom(provider, Utf8ToWide(src.value()), external, L"values") &&
        !LoadXmlFrom(nullptr, Utf8ToWide(src.value()), external, L"values")) {
      LOG(WARNING) << "init table " << what << " names a missing " << src.value();
      return 0;
    }
    table = external.document_element();
  }
  int taken = 0;
  std::string kind = what;
  // A skin table goes whole to the built-in pool, and its count is what the pool reports.
  if (kind == "skin") return builtinSkins_->LoadSkins(table);
  for (pugi::xml_node item = table.first_child(); item; item = item.next_sibling()) {
    if (item.type() != pugi::node_element) continue;
    std::wstring name = Utf8ToWide(item.attribute("name").value());
    std::wstring value = Utf8ToWide(item.attribute("value").value());
    // Items without a name are skipped; a repeated name keeps the last value.
    if (name.empty()) continue;
    if (kind == "string") {
      strings_[name] = value;
    } else {
      // The color parser is given GetColorByName, which looks names up among the colors read so
      // far.
      colors_[name] = ColorFromString(value, [this](const std::wstring& n, COLORREF* c) {
        return GetColorByName(n, c);
      });
    }
    ++taken;
  }
  return taken;
}

int SApplication::LoadInitTables(IResProvider* provider, const pugi::xml_node& root) {
  int taken = 0;
  for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
    // Table tags match without regard to ASCII case.
    std::string name = ToLowerAscii(std::string(node.name()));
    if (name == "string" || name == "color" || name == "skin") {
      taken += LoadTable(provider, node, name.c_str());
    } else if (name == "font") {
      std::wstring desc;
      // A font entry builds a description from face and size alone and replaces the default only
      // when at least one is given. It still counts as taken when neither is given.
      if (auto face = node.attribute("face")) desc += L"face:" + Utf8ToWide(face.value());
      if (auto size = node.attribute("size"))
        desc += (desc.empty() ? L"" : L",") + std::wstring(L"size:") + Utf8ToWide(size.value());
      if (!desc.empty()) defaultFontDesc_ = desc;
      ++taken;
    } else if (name == "style") {
      // Style classes from every init table gather under one style root; unnamed classes are
      // skipped.
      if (!styles_.document_element()) styles_.append_child("style");
      for (pugi::xml_node cls = node.first_child(); cls; cls = cls.next_sibling()) {
        if (cls.type() != pugi::node_element || !cls.attribute("name")) continue;
        styles_.document_element().append_copy(cls);
        ++taken;
      }
    }
  }
  return taken;
}

// ---- tables and values ----

std::wstring SApplication::GetString(const std::wstring& value) const {
  // "@string/title" looks up "title" in the resolver first, then in the string table, and else
  // returns the key itself. Other values come back unchanged, and an empty resolved text falls
  // through to the table.
  if (!StartsWithNoCase(value, L"@string/")) return value;
  std::wstring key = value.substr(8);
  if (stringResolver_) {
    std::wstring text = stringResolver_(key);
    if (!text.empty()) return text;
  }
  auto found = strings_.find(key);
  return found != strings_.end() ? found->second : key;
}

bool SApplication::GetColorByName(const std::wstring& name, COLORREF* color) const {
  auto found = colors_.find(name);
  if (found == colors_.end()) return false;
  if (color) *color = found->second;
  return true;
}

pugi::xml_node SApplication::GetStyleClass(const std::wstring& name) const {
  std::string utf8 = WideToUtf8(name);
  // The first class with the name wins, so classes loaded earlier shadow later ones of the same
  // name.
  for (pugi::xml_node cls : styles_.document_element().children()) {
    if (utf8 == cls.attribute("name").value()) return cls;
  }
  return {};
}

void SApplication::SetStringResolver(std::function<std::wstring(const std::wstring&)> resolver) {
  stringResolver_ = std::move(resolver);
}

QFont SApplication::GetDefaultFont(int scale) const {
  QFont base;
  // A description without a size keeps this 12 px unscaled.
  base.setPixelSize(12);
  return FontFromDescription(defaultFontDesc_, base, scale);
}

std::wstring SApplication::StringFromValue(const std::wstring& value) {
  if (g_app) return g_app->GetString(value);
  // Without an application, the @string/ prefix is simply dropped.
  return StartsWithNoCase(value, L"@string/") ? value.substr(8) : value;
}

COLORREF SApplication::ColorFromValue(const std::wstring& value) {
  if (!g_app) return ColorFromString(value);
  return ColorFromString(value, [](const std::wstring& name, COLORREF* color) {
    return g_app->GetColorByName(name, color);
  });
}

QFont SApplication::DefaultFont(int scale) {
  if (g_app) return g_app->GetDefaultFont(scale);
  QFont base;
  // The 12 px is scaled in integer arithmetic: scale 150 gives 18 and scale 125 gives 15.
  base.setPixelSize(12 * scale / 100);
  return base;
}

QImage SApplication::LoadImageById(const std::wstring& id, int scale) {
  if (g_app) return g_app->LoadImage2(id, scale);
  if (scale > 100) {
    QImage hiDpi = LoadImage2xById(id);
    if (!hiDpi.isNull()) return hiDpi;
  }
  // Without an application, only file: ids can load.
  return LoadImageFrom(nullptr, id);
}

QImage SApplication::LoadImage2xById(const std::wstring& id) {
  if (g_app) return g_app->LoadImage2x(id);
  std::wstring hiDpiId = HiDpiImageId(id);
  QImage image = hiDpiId.empty() ? QImage() : LoadImageFrom(nullptr, hiDpiId);
  if (!image.isNull()) image.setDevicePixelRatio(2.0);
  return image;
}

// ---- named ids ----

int SApplication::InitXmlNamedID(const SNamedID* table, int count, BOOL) {
  if (!table || count <= 0) return 0;
  int taken = 0;
  for (int i = 0; i < count; ++i) {
    // Entries with a null name are skipped, and a repeated name takes the later value. The BOOL
    // argument is unused.
    if (!table[i].name) continue;
    namedIds_[table[i].name] = table[i].value;
    ++taken;
  }
  return taken;
}

int SApplication::NamedIdToValue(const std::wstring& name) const {
  auto found = namedIds_.find(name);
  // Unknown names map to 0.
  return found == namedIds_.end() ? 0 : found->second;
}

// ---- real windows, loop ----

void SApplication::SetRealWndHandler(IRealWndHandler* handler) { realWndHandler_.Reset(handler); }

void SApplication::SetMsgLoopFactory(IMsgLoopFactory* factory) {
  // A null factory keeps the current one.
  if (factory) loopFactory_.Reset(factory);
}

int SApplication::Run(HWND mainWnd) {
  // A nested Run returns -1 at once. A main window that is no longer a window is still recorded
  // but returns 0 without running.
  if (loop_) return -1;  // one run at a time
  mainWnd_ = mainWnd;
  if (mainWnd && !::IsWindow(mainWnd)) return 0;
  // The local reference keeps the factory alive through the run even if SetMsgLoopFactory replaces
  // it meanwhile. The loop is thus destroyed by the factory that made it.
  SAutoRefPtr<IMsgLoopFactory> factory = loopFactory_;
  SMessageLoop* loop = factory->CreateMsgLoop();
  if (!loop) return -1;
  loop_ = loop;
  // The notify center hears of the loop's start here and of its end once Run returns.
  if (SNotifyCenter* center = SNotifyCenter::getSingletonPtr()) center->OnLoopStarted();
  int code = loop->Run();
  if (SNotifyCenter* center = SNotifyCenter::getSingletonPtr()) center->OnLoopEnded();
  // loop_ is cleared before the loop is destroyed, so a Quit after the run does nothing.
  loop_ = nullptr;
  factory->DestroyMsgLoop(loop);
  return code;
}

void SApplication::Quit(int exitCode) {
  if (loop_) loop_->Quit(exitCode);
}

void SApplication::OnHostDestroyed(HWND hwnd) {
  // Only the main host window ends the run, and it ends with code 0.
  if (hwnd && hwnd == mainWnd_) Quit(0);
}

}  // namespace SOUI
