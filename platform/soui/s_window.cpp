/*
 * SWindow is a Qt widget that runs a Windows-style message model on top of Qt. Qt events for
 * painting, mouse, wheel, keys, focus and timers are turned into WM_* messages, with points in
 * host coordinates. SSendMessage hands each message to ProcessSwndMessage, which calls a virtual
 * On* handler. A handler that clears the handled flag leaves the Qt event unaccepted. Each window
 * keeps its own parent pointer, ordered child list, visible_ flag and state bits beside Qt's; the
 * parent's UpdateChildrenPosition places visible children in list order. InitFromXml builds a
 * window from a layout node and sends WM_CREATE once, and FireEvent gives an event to the window's
 * own subscribers before the host.
 */
#include "platform/soui/s_window.h"

#include <algorithm>

#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QWheelEvent>

#include "platform/base/logging.h"
#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_skin_pool_mgr.h"
#include "platform/soui/toolkit_messages.h"
#include "platform/soui/toolkit_text.h"
#include "platform/soui/virtual_keys.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Maps a "cursor" attribute value, trimmed and lower-cased, to a Qt shape. SetAttribute scans the
// table linearly, and a name not in it unsets the cursor.
struct CursorName {
  const wchar_t* name;
  Qt::CursorShape shape;
};
const CursorName kCursors[] = {
    {L"arrow", Qt::ArrowCursor},       {L"hand", Qt::PointingHandCursor},
    {L"ibeam", Qt::IBeamCursor},       {L"wait", Qt::WaitCursor},
    {L"cross", Qt::CrossCursor},       {L"sizewe", Qt::SizeHorCursor},
    {L"sizens", Qt::SizeVerCursor},    {L"sizenwse", Qt::SizeFDiagCursor},
    {L"sizenesw", Qt::SizeBDiagCursor}, {L"sizeall", Qt::SizeAllCursor},
    {L"no", Qt::ForbiddenCursor},      {L"help", Qt::WhatsThisCursor},
    {L"uparrow", Qt::UpArrowCursor},
};

// Builds the MK_* bits that mouse messages carry in wParam from Qt's held buttons and modifiers.
// Other buttons and modifiers such as Alt have no bit and are dropped. For the wheel only the low
// 16 bits are kept.
WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  WPARAM keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (mods & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

// The message for a left, right or middle button; 0 for any other button.
UINT ButtonMessage(Qt::MouseButton button, UINT left, UINT right, UINT middle) {
  switch (button) {
    case Qt::LeftButton:
      return left;
    case Qt::RightButton:
      return right;
    case Qt::MiddleButton:
      return middle;
    default:
      return 0;
  }
}

// Undoes the MAKELPARAM packing done in ForwardMouse and enterEvent. GET_X_LPARAM and GET_Y_LPARAM
// read the halves as signed 16-bit values, so a point left of or above the host origin stays
// negative.
QPoint PointOf(LPARAM lParam) { return QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); }

}  // namespace

// Chooses the skin state index by precedence: disabled (3) beats pushed or checked (2), which
// beats hover (1), else normal (0). For example, Hover|PushDown gives 2, and Disable|Hover gives
// 3.
int IIdxFromState(DWORD state) {
  if (state & WndState_Disable) return 3;
  if (state & (WndState_PushDown | WndState_Check)) return 2;
  if (state & WndState_Hover) return 1;
  return 0;
}

// Mouse tracking delivers moves with no button held. Windows take no focus until the "focusable"
// attribute asks for it. Hover state comes from enterEvent and leaveEvent messages.
SWindow::SWindow() {
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover, false);
}

SWindow::~SWindow() {
  // Children are QObject children and die with this widget; forget them
  // first so nothing walks a half-destroyed list.
  for (SWindow* child : children_) child->parentWnd_ = nullptr;
  children_.clear();
  // Unlinks this window from a parent that still lists it, so the parent's children_ holds no
  // pointer to the deleted object.
  if (parentWnd_) parentWnd_->DetachChild(this);
}

// ---- tree ----

SWindow* SWindow::GetParent() const { return parentWnd_; }

// Follows parentWnd_ links, not Qt parents. A detached window is its own top. GetContainer reads
// container_ from the window found here.
SWindow* SWindow::GetTopLevelParent() const {
  const SWindow* top = this;
  while (top->parentWnd_) top = top->parentWnd_;
  return const_cast<SWindow*>(top);
}

SWindow* SWindow::GetFirstChild() const { return children_.empty() ? nullptr : children_.front(); }

SWindow* SWindow::GetLastChild() const { return children_.empty() ? nullptr : children_.back(); }

// A linear search in the parent's list, so stepping through every sibling this way is quadratic.
// Returns null for the last child or when this window is not in the list.
SWindow* SWindow::GetNextSibling() const {
  if (!parentWnd_) return nullptr;
  const auto& list = parentWnd_->children_;
  auto it = std::find(list.begin(), list.end(), this);
  return (it == list.end() || ++it == list.end()) ? nullptr : *it;
}

SWindow* SWindow::GetPrevSibling() const {
  if (!parentWnd_) return nullptr;
  const auto& list = parentWnd_->children_;
  auto it = std::find(list.begin(), list.end(), this);
  return (it == list.end() || it == list.begin()) ? nullptr : *(it - 1);
}

SWindow* SWindow::FindChildByName(const std::wstring& name, int depth) const {
  // depth counts levels: 1 looks only at direct children, each recursion passes depth-1, and a
  // negative depth stays -1 and searches the whole subtree. An empty name never matches.
  if (name.empty() || depth == 0) return nullptr;
  // Breadth first: a nearer window of the name wins over a deeper one.
  for (SWindow* child : children_) {
    if (child->name_ == name) return child;
  }
  for (SWindow* child : children_) {
    if (SWindow* found = child->FindChildByName(name, depth < 0 ? -1 : depth - 1)) return found;
  }
  return nullptr;
}

// The same walk and depth rules as FindChildByName, but with no empty-value check, so any id value
// is compared.
SWindow* SWindow::FindChildByID(int id, int depth) const {
  if (depth == 0) return nullptr;
  for (SWindow* child : children_) {
    if (child->id_ == id) return child;
  }
  for (SWindow* child : children_) {
    if (SWindow* found = child->FindChildByID(id, depth < 0 ? -1 : depth - 1)) return found;
  }
  return nullptr;
}

// Rejects a null child, this window itself, or a child that already has a parent. A null `after`
// appends; otherwise the child goes just after `after` and the call fails if `after` is not a
// child. With [a,b] and after=a the list becomes [a,child,b]. List order is layout order, and no
// relayout happens here.
bool SWindow::InsertChild(SWindow* child, SWindow* after) {
  if (!child || child == this || child->parentWnd_) return false;
  auto pos = children_.end();
  if (after) {
    pos = std::find(children_.begin(), children_.end(), after);
    if (pos == children_.end()) return false;
    ++pos;
  }
  children_.insert(pos, child);
  child->parentWnd_ = this;
  // Making it a Qt child means Qt deletes it with this window and paints it inside this one.
  child->setParent(this);
  // setParent hides a widget; keep the window's own visibility.
  child->QWidget::setVisible(child->visible_);
  return true;
}

// Only edits the list and removes every copy of the pointer. Callers clear parentWnd_ themselves.
void SWindow::DetachChild(SWindow* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

// Gives the child back to the caller: it is hidden and has no Qt parent, so it is not deleted with
// this window. visible_ is kept, so a later InsertChild restores its visibility. The remaining
// siblings are laid out again.
bool SWindow::RemoveChild(SWindow* child) {
  if (!child || child->parentWnd_ != this) return false;
  DetachChild(child);
  child->parentWnd_ = nullptr;
  child->QWidget::setVisible(false);
  child->setParent(nullptr);
  UpdateChildrenPosition();
  return true;
}

// Sends WM_DESTROY through the child's subtree while the tree is still linked, then unlinks it.
// The actual deletion is queued to the event loop, so the pointer stays valid until control
// returns there.
bool SWindow::DestroyChild(SWindow* child) {
  if (!child || child->parentWnd_ != this) return false;
  child->NotifyDestroy();
  DetachChild(child);
  child->parentWnd_ = nullptr;
  child->hide();
  child->deleteLater();
  UpdateChildrenPosition();
  return true;
}

// destroyed_ makes this run once per window. Children get WM_DESTROY before their parent, and
// timers are stopped first, so no WM_TIMER arrives afterwards.
void SWindow::NotifyDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  for (SWindow* child : children_) child->NotifyDestroy();
  for (const auto& timer : timers_) killTimer(timer.second);
  timers_.clear();
  SSendMessage(WM_DESTROY);
}

// Only the top-level window holds container_. A window not attached under a host gets null, and
// then scale is 100 and events stay local.
SHostWnd* SWindow::GetContainer() const { return GetTopLevelParent()->container_; }

HWND SWindow::GetHostHwnd() const {
  SHostWnd* host = GetContainer();
  return host ? host->m_hWnd : nullptr;
}

// ---- XML ----

void SWindow::ApplyStyleClass(const std::wstring& className) {
  // Copies every attribute of the style class except "name" as a loading-time attribute.
  // InitFromXml applies the class before the node's own attributes, so the node's values override
  // the class's. Without an application, nothing happens.
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return;
  pugi::xml_node style = app->GetStyleClass(className);
  for (pugi::xml_attribute attr : style.attributes()) {
    if (std::string(attr.name()) == "name") continue;
    SetAttribute(Utf8ToWide(attr.name()), Utf8ToWide(attr.value()), TRUE);
  }
}

// Order: class style, node attributes, inner text, child windows, OnInitFinished, WM_CREATE (once
// per window, guarded by created_), then child layout. The children therefore exist when
// OnInitFinished and OnCreate run.
BOOL SWindow::InitFromXml(pugi::xml_node node) {
  if (!node) return FALSE;
  if (pugi::xml_attribute cls = node.attribute("class")) ApplyStyleClass(Utf8ToWide(cls.value()));
  bool hasText = false;
  for (pugi::xml_attribute attr : node.attributes()) {
    // The lower-cased name is used only for these checks; SetAttribute receives the original name
    // and lower-cases it itself.
    std::wstring name = ToLowerAscii(Utf8ToWide(attr.name()));
    if (name == L"class") continue;
    if (name == L"text") hasText = true;
    SetAttribute(Utf8ToWide(attr.name()), Utf8ToWide(attr.value()), TRUE);
  }
  // Element text is the window text only when there is no text attribute. It is trimmed, so
  // whitespace-only content leaves the text as it was.
  if (!hasText) {
    std::wstring inner = TrimBlanks(Utf8ToWide(node.text().get()));
    if (!inner.empty()) SetWindowText(inner);
  }
  CreateChildren(node);
  OnInitFinished(node);
  if (!created_) {
    created_ = true;
    SSendMessage(WM_CREATE);
  }
  UpdateChildrenPosition();
  return TRUE;
}

// Each element child names a registered control class; unknown names are skipped with a warning.
// The child is inserted before its own InitFromXml, so during attribute parsing it already reaches
// the host (scale, skins) through its parent. Returns FALSE only when there is no application.
BOOL SWindow::CreateChildren(pugi::xml_node node) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return FALSE;
  for (pugi::xml_node xmlChild = node.first_child(); xmlChild;
       xmlChild = xmlChild.next_sibling()) {
    if (xmlChild.type() != pugi::node_element) continue;
    SWindow* child = app->CreateWindowByName(Utf8ToWide(xmlChild.name()));
    if (!child) {
      LOG(WARNING) << "layout names an unknown control \"" << xmlChild.name() << "\"";
      continue;
    }
    InsertChild(child);
    child->InitFromXml(xmlChild);
  }
  return TRUE;
}

// Windows are created from the children of the fragment's first node, so controls must be wrapped
// in one element: "<x><button/><text/></x>" creates two windows.
BOOL SWindow::CreateChildrenFromXml(const std::string& xmlUtf8) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xmlUtf8.data(), xmlUtf8.size())) return FALSE;
  BOOL ok = CreateChildren(doc.first_child());
  UpdateChildrenPosition();
  return ok;
}

// ---- attributes ----

HRESULT SWindow::SetAttribute(const std::wstring& name, const std::wstring& value,
                              BOOL loading) {
  // Keys match case-insensitively. The result is S_OK for a change that needs a repaint and
  // S_FALSE when handled without one; AfterAttribute repaints only on S_OK outside loading.
  // Invalid geometry returns E_INVALIDARG before AfterAttribute runs.
  std::wstring key = ToLowerAscii(name);
  HRESULT hr = S_OK;
  bool relayout = false;
  if (key == L"name") {
    name_ = value;
    hr = S_FALSE;
  } else if (key == L"id") {
    int id = 0;
    if (ParseInt(value, &id)) {
      id_ = id;
    } else if (SApplication* app = SApplication::getSingletonPtr()) {
      id_ = app->NamedIdToValue(TrimBlanks(value));
    }
    hr = S_FALSE;
  } else if (key == L"pos") {
    if (!pos_.ParsePos(value)) return E_INVALIDARG;
    relayout = true;
  } else if (key == L"width") {
    if (!pos_.ParseWidth(value)) return E_INVALIDARG;
    relayout = true;
  } else if (key == L"height") {
    if (!pos_.ParseHeight(value)) return E_INVALIDARG;
    relayout = true;
  } else if (key == L"size") {
    if (!pos_.ParseSize(value)) return E_INVALIDARG;
    relayout = true;
  } else if (key == L"offset") {
    if (!pos_.ParseOffset(value)) return E_INVALIDARG;
    relayout = true;
  } else if (key == L"visible" || key == L"show") {
    // While loading, the parent is not asked to repaint; the whole layout will be painted anyway.
    SetVisible(BoolFromString(value), !loading);
    hr = S_FALSE;
  } else if (key == L"enable") {
    EnableWindow(BoolFromString(value), !loading);
    hr = S_FALSE;
  } else if (key == L"disable") {
    EnableWindow(!BoolFromString(value), !loading);
    hr = S_FALSE;
  } else if (key == L"text") {
    SetWindowText(value);
    hr = S_FALSE;
  } else if (key == L"tip") {
    rawTip_ = value;
    tip_ = SApplication::StringFromValue(value);
    setToolTip(ToQString(tip_));
    hr = S_FALSE;
  } else if (key == L"cursor") {
    std::wstring v = ToLowerAscii(TrimBlanks(value));
    auto it = std::find_if(std::begin(kCursors), std::end(kCursors),
                           [&](const CursorName& c) { return v == c.name; });
    if (it != std::end(kCursors)) setCursor(it->shape);
    else unsetCursor();
    hr = S_FALSE;
  } else if (key == L"skin") {
    // hr stays S_OK, and SetBkgndSkin already repaints.
    SetBkgndSkin(GetSkinByName(TrimBlanks(value)));
  } else if (key == L"data") {
    // Parsed as a signed number and reinterpreted at pointer width, so "-1" becomes all bits set.
    userData_ = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(IntFromString(value)));
    hr = S_FALSE;
  } else if (key == L"focusable") {
    setFocusPolicy(BoolFromString(value) ? Qt::StrongFocus : Qt::NoFocus);
    hr = S_FALSE;
  } else if (key == L"msgtransparent") {
    setAttribute(Qt::WA_TransparentForMouseEvents, BoolFromString(value));
    hr = S_FALSE;
  } else if (key == L"class") {
    // Applies a style class set at run time. InitFromXml skips this key in its loop because it has
    // already applied the class.
    ApplyStyleClass(value);
  } else {
    // Other keys go to the style. E_FAIL means the style did not know the key, and it is passed on
    // to the base object without AfterAttribute.
    hr = style_.SetAttribute(key, value);
    if (hr == E_FAIL) return SObject::SetAttribute(name, value, loading);
  }
  if (relayout && !loading) RequestRelayout();
  return AfterAttribute(name, value, loading, hr);
}

// A hook for derived controls to react after any attribute. The base version repaints only for
// S_OK when not loading.
HRESULT SWindow::AfterAttribute(const std::wstring&, const std::wstring&, BOOL loading,
                                HRESULT hr) {
  if (!loading && hr == S_OK) Invalidate();
  return hr;
}

// ---- geometry ----

QPoint SWindow::HostOffset() const {
  // The origin is the host widget, else the top-level window. A window not under that origin falls
  // back to pos(), which is relative to its Qt parent. Mouse messages and painting use these host
  // coordinates.
  const QWidget* origin = nullptr;
  if (SHostWnd* host = GetContainer()) origin = host->GetHostWidget();
  if (!origin) origin = GetTopLevelParent();
  if (origin == this) return QPoint(0, 0);
  if (!origin->isAncestorOf(this)) return pos();
  return mapTo(origin, QPoint(0, 0));
}

QRect SWindow::GetWindowRect() const { return QRect(HostOffset(), size()); }

// RECT right and bottom are exclusive: QRect(10,20,30,40) gives RECT{10,20,40,60}. QRect::right()
// would give 39.
void SWindow::GetWindowRect(RECT* rect) const {
  if (!rect) return;
  QRect r = GetWindowRect();
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void SWindow::GetClientRect(RECT* rect) const {
  if (!rect) return;
  QRect r = GetClientRect();
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Measures with a painter on a 1x1 image because no widget painter is needed. Uses the
// normal-state font (index 0). Empty text gives an empty size.
QSize SWindow::MeasureWindowText() {
  std::wstring text = GetWindowText();
  if (text.empty()) return {};
  QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&probe);
  SRenderTarget rt(&painter);
  rt.SelectFont(style_.GetFont(0, GetScale()));
  return rt.MeasureText(text);
}

// The skin size is scaled by percent and then grown to fit the text in each dimension: a 40x20
// skin at scale 150 gives 60x30. The width and height hints are ignored here.
QSize SWindow::GetDesiredSize(int, int) {
  QSize size;
  if (skin_) size = skin_->GetSkinSize() * GetScale() / 100;
  return size.expandedTo(MeasureWindowText());
}

void SWindow::GetTextRect(QRect* rect) {
  if (rect) *rect = GetClientRect();
}

// Geometry is set relative to the Qt parent, and then this window's own children are placed.
void SWindow::OnRelayout(const QRect& rect) {
  setGeometry(rect);
  UpdateChildrenPosition();
}

// laidOutSize_ lets resizeEvent skip a second layout for a size already handled. Hidden children
// are skipped and never become `prev`, so the next visible sibling is placed relative to the last
// visible one. The desired-size callback runs only if pos_ needs it.
void SWindow::UpdateChildrenPosition() {
  laidOutSize_ = size();
  int scale = GetScale();
  const QRect* prev = nullptr;
  QRect prevRect;
  for (SWindow* child : children_) {
    if (!child->visible_) continue;
    QRect rect = child->pos_.Compute(
        size(), prev, [&] { return child->GetDesiredSize(width(), height()); }, scale);
    child->OnRelayout(rect);
    // The placed geometry is copied, because OnRelayout may be overridden, and the copy keeps
    // `prev` valid for the next child.
    prevRect = child->geometry();
    prev = &prevRect;
  }
}

// Position attributes are evaluated by the parent, so the parent lays out all siblings again. A
// window with no parent only re-places its own children.
void SWindow::RequestRelayout() {
  if (parentWnd_) parentWnd_->UpdateChildrenPosition();
  else UpdateChildrenPosition();
}

// Percent scale; 100 when the window has no host.
int SWindow::GetScale() const {
  SHostWnd* host = GetContainer();
  return host ? host->GetScale() : 100;
}

// ---- state ----

DWORD SWindow::GetState() const {
  // Adds derived bits: Disable when Qt reports the widget disabled, including through a disabled
  // ancestor, and Invisible from visible_.
  DWORD state = state_;
  if (!isEnabled()) state |= WndState_Disable;
  if (!visible_) state |= WndState_Invisible;
  return state;
}

// Compares the full derived state, so removing a bit that Qt still implies (such as Disable under
// a disabled parent) fires no OnStateChanged. Returns the state from before the change.
DWORD SWindow::ModifyState(DWORD add, DWORD remove, BOOL update) {
  DWORD oldState = GetState();
  state_ = (state_ & ~remove) | add;
  DWORD newState = GetState();
  if (newState != oldState) {
    OnStateChanged(oldState, newState);
    if (update) Invalidate();
  }
  return oldState;
}

void SWindow::OnStateChanged(DWORD, DWORD) {}

void SWindow::SetCheck(BOOL checked) {
  if (checked) ModifyState(WndState_Check, 0);
  else ModifyState(0, WndState_Check);
}

// With checkParent, Qt's enabled flag also reflects disabled ancestors; without it, only this
// window's own bit counts.
BOOL SWindow::IsDisabled(BOOL checkParent) const {
  return checkParent ? !isEnabled() : (state_ & WndState_Disable) != 0;
}

// Disabling also drops Hover and PushDown, so a re-enabled window starts in the normal look.
// OnStateChanged fires only if the derived state changed.
void SWindow::EnableWindow(BOOL enable, BOOL update) {
  DWORD oldState = GetState();
  if (enable) state_ &= ~static_cast<DWORD>(WndState_Disable);
  else state_ |= WndState_Disable;
  setEnabled(enable != FALSE);
  if (!enable) state_ &= ~static_cast<DWORD>(WndState_Hover | WndState_PushDown);
  DWORD newState = GetState();
  if (oldState != newState) {
    OnStateChanged(oldState, newState);
    if (update) Invalidate();
  }
}

BOOL SWindow::IsVisible(BOOL checkParent) const {
  if (!visible_) return FALSE;
  if (!checkParent) return TRUE;
  for (const SWindow* p = parentWnd_; p; p = p->parentWnd_) {
    if (!p->visible_) return FALSE;
  }
  return TRUE;
}

// visible_ is what layout and IsVisible read. The parent lays out again so that siblings placed
// relative to this one follow the change.
void SWindow::SetVisible(BOOL visible, BOOL update) {
  bool v = visible != FALSE;
  if (visible_ == v) return;
  visible_ = v;
  // A window without a parent would become a top-level window in Qt.
  if (parentWidget()) QWidget::setVisible(v);
  if (parentWnd_) parentWnd_->UpdateChildrenPosition();
  SSendMessage(WM_SHOWWINDOW, v ? 1 : 0);
  if (update && parentWnd_) parentWnd_->Invalidate();
}

// ---- text ----

std::wstring SWindow::GetWindowText(BOOL raw) const {
  // The stored text is resolved through StringFromValue on every call, so a language change
  // affects the result without storing anything.
  return raw ? text_ : SApplication::StringFromValue(text_);
}

void SWindow::SetWindowText(const std::wstring& text) {
  // The same text again paints the same pixels: no repaint, which for a
  // control over a picture would be a repaint of the picture beneath too.
  if (text == text_) return;
  text_ = text;
  Invalidate();
}

// ---- timers ----

BOOL SWindow::SetTimer(UINT id, UINT elapseMs) {
  KillTimer(id);
  int qtId = startTimer(static_cast<int>(std::max<UINT>(elapseMs, 1)));
  if (qtId == 0) return FALSE;
  timers_[id] = qtId;
  return TRUE;
}

// FALSE for an id with no running timer.
BOOL SWindow::KillTimer(UINT id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return FALSE;
  killTimer(found->second);
  timers_.erase(found);
  return TRUE;
}

// ---- look ----

void SWindow::SetBkgndSkin(SSkinObjBase* skin) {
  skin_.Reset(skin);
  Invalidate();
}

// Null when there is no pool manager or the name is empty. The skin is requested for the current
// scale.
SSkinObjBase* SWindow::GetSkinByName(const std::wstring& name) const {
  SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr();
  return pools && !name.empty() ? pools->GetSkin(name, GetScale()) : nullptr;
}

// Qt's update() queues one repaint and merges repeated calls.
void SWindow::Invalidate() { update(); }

// Converts host coordinates to widget coordinates by subtracting this window's host offset.
void SWindow::InvalidateRect(const QRect& hostRect) { update(hostRect.translated(-HostOffset())); }

void SWindow::BeforePaint(SRenderTarget* rt) {
  // Font and text colour follow the state index, so hover or disabled text can differ. OnPaint
  // calls this only when there is text to draw.
  int index = GetStateIndex();
  rt->SelectFont(style_.GetFont(index, GetScale()));
  rt->SetTextColor(style_.GetTextColor(index));
}

void SWindow::AfterPaint(SRenderTarget*) {}

void SWindow::DrawText(SRenderTarget* rt, const std::wstring& text, const QRect& rect,
                       UINT format) {
  rt->DrawText(text, rect, format);
}

// ---- messages ----

LRESULT SWindow::SSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled) {
  // Saving and restoring msgHandled_ keeps a message sent from inside a handler from overwriting
  // the outer handler's flag.
  BOOL saved = msgHandled_;
  LRESULT result = 0;
  BOOL done = ProcessSwndMessage(msg, wParam, lParam, result);
  msgHandled_ = saved;
  if (handled) *handled = done;
  return result;
}

BOOL SWindow::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Handled is assumed first; base handlers that want default behaviour call SetMsgHandled(FALSE),
  // as the right-button and key handlers do, and then the Qt event stays unaccepted. Unlisted
  // messages return FALSE.
  SetMsgHandled(TRUE);
  switch (msg) {
    case WM_CREATE: result = OnCreate(reinterpret_cast<void*>(lParam)); break;
    case WM_DESTROY: OnDestroy(); break;
    case WM_PAINT: OnPaint(reinterpret_cast<SRenderTarget*>(wParam)); break;
    case WM_SIZE:
      OnSize(static_cast<UINT>(wParam), QSize(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      break;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); break;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), PointOf(lParam)); break;
    case WM_MOUSEHOVER: OnMouseHover(static_cast<UINT>(wParam), PointOf(lParam)); break;
    case WM_MOUSELEAVE: OnMouseLeave(); break;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), PointOf(lParam)); break;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), PointOf(lParam)); break;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(static_cast<UINT>(wParam), PointOf(lParam)); break;
    case WM_RBUTTONDOWN: OnRButtonDown(static_cast<UINT>(wParam), PointOf(lParam)); break;
    case WM_RBUTTONUP: OnRButtonUp(static_cast<UINT>(wParam), PointOf(lParam)); break;
    case WM_MOUSEWHEEL:
      // The low word holds the key bits and the high word the delta, read back as signed: -120 is
      // stored as 0xFF88 and becomes short -120.
      result = OnMouseWheel(static_cast<UINT>(wParam & 0xFFFF),
                            static_cast<short>((wParam >> 16) & 0xFFFF), PointOf(lParam));
      break;
    case WM_KEYDOWN:
      // The low word of lParam is the repeat count; flags are always passed as 0.
      OnKeyDown(static_cast<UINT>(wParam), static_cast<UINT>(lParam & 0xFFFF), 0);
      break;
    case WM_KEYUP:
      OnKeyUp(static_cast<UINT>(wParam), static_cast<UINT>(lParam & 0xFFFF), 0);
      break;
    case WM_CHAR: OnChar(static_cast<UINT>(wParam), static_cast<UINT>(lParam & 0xFFFF), 0); break;
    case WM_SETFOCUS: OnSetFocus(); break;
    case WM_KILLFOCUS: OnKillFocus(); break;
    case WM_TIMER: OnTimer(static_cast<UINT>(wParam)); break;
    case UM_SETSCALE: OnScaleChanged(static_cast<int>(wParam)); break;
    case UM_SETLANGUAGE: OnLanguageChanged(); break;
    case UM_SETCOLORIZE: OnColorize(static_cast<COLORREF>(wParam)); break;
    default: SetMsgHandled(FALSE); break;
  }
  return IsMsgHandled();
}

// Sends to this window first and then to each child's subtree in list order.
void SWindow::SDispatchMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  SSendMessage(msg, wParam, lParam);
  // A copy: a handler may change the tree.
  std::vector<SWindow*> children = children_;
  for (SWindow* child : children) child->SDispatchMessage(msg, wParam, lParam);
}

int SWindow::OnCreate(void*) { return 0; }

void SWindow::OnDestroy() {}

void SWindow::OnPaint(SRenderTarget* rt) {
  // Draw order: background colour, the skin for the current state, then text inside GetTextRect
  // with the style's alignment.
  QRect rect = GetClientRect();
  int index = GetStateIndex();
  rt->FillSolidRect(rect, style_.GetBkgndColor());
  if (skin_) skin_->Draw(rt, rect, index);
  std::wstring text = GetWindowText();
  if (!text.empty()) {
    BeforePaint(rt);
    QRect textRect;
    GetTextRect(&textRect);
    DrawText(rt, text, textRect, style_.GetTextAlign());
    AfterPaint(rt);
  }
}

void SWindow::OnSize(UINT, QSize) {}

void SWindow::OnShowWindow(BOOL, UINT) {}

void SWindow::OnMouseMove(UINT, QPoint) {}

void SWindow::OnMouseHover(UINT, QPoint) {
  ModifyState(WndState_Hover, 0);
  EventSwndMouseHover event(this);
  FireEvent(event);
}

void SWindow::OnMouseLeave() {
  ModifyState(0, WndState_Hover | WndState_PushDown);
  EventSwndMouseLeave event(this);
  FireEvent(event);
}

// A press on the host's caption area over a plain "window" starts moving the host and skips
// PushDown. Any other control there still gets its normal press.
void SWindow::OnLButtonDown(UINT, QPoint pt) {
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  // A press on bare window space of a host's caption moves the host.
  if (SHostWnd* host = GetContainer()) {
    if (host->IsCaptionPoint(pt) && std::wcscmp(GetObjectClass(), L"window") == 0) {
      host->BeginMove();
      return;
    }
  }
  ModifyState(WndState_PushDown, 0);
}

void SWindow::OnLButtonUp(UINT, QPoint) { ModifyState(0, WndState_PushDown); }

// A left double click behaves as a second press, so controls without their own double-click
// handling still react.
void SWindow::OnLButtonDblClk(UINT flags, QPoint pt) { OnLButtonDown(flags, pt); }

// Unhandled right-button messages leave the Qt event unaccepted, so Qt can pass it on to the
// parent widget.
void SWindow::OnRButtonDown(UINT, QPoint) { SetMsgHandled(FALSE); }

void SWindow::OnRButtonUp(UINT, QPoint) { SetMsgHandled(FALSE); }

BOOL SWindow::OnMouseWheel(UINT, short, QPoint) {
  SetMsgHandled(FALSE);
  return FALSE;
}

void SWindow::OnKeyDown(UINT, UINT, UINT) { SetMsgHandled(FALSE); }

void SWindow::OnKeyUp(UINT, UINT, UINT) { SetMsgHandled(FALSE); }

void SWindow::OnChar(UINT, UINT, UINT) { SetMsgHandled(FALSE); }

void SWindow::OnSetFocus() { Invalidate(); }

void SWindow::OnKillFocus() { Invalidate(); }

void SWindow::OnTimer(UINT) { SetMsgHandled(FALSE); }

void SWindow::OnScaleChanged(int) {
  // Fonts, skins and placements read the scale when used; the host lays
  // the tree out again after the notice.
  Invalidate();
}

void SWindow::OnLanguageChanged() {
  // Texts keep their references and resolve when drawn; the tip is a Qt
  // property and must be set again.
  if (!rawTip_.empty()) {
    tip_ = SApplication::StringFromValue(rawTip_);
    setToolTip(ToQString(tip_));
  }
  Invalidate();
}

void SWindow::OnColorize(COLORREF color) {
  if (skin_) skin_->OnColorize(color);
  Invalidate();
}

// ---- events ----

BOOL SWindow::FireEvent(EventArgs& event) {
  // Subscribers of this window are tried first; only an event they left unhandled goes to the
  // host. The result reports whether anyone handled it.
  events_.FireEvent(event);
  if (!event.handled) {
    if (SHostWnd* host = GetContainer()) host->DispatchEvent(&event);
  }
  return event.handled ? TRUE : FALSE;
}

BOOL SWindow::FireCommand() {
  EventCmd event(this);
  return FireEvent(event);
}

// ---- Qt side ----

void SWindow::paintEvent(QPaintEvent*) {
  // Style alpha 0..255 becomes opacity, so 128 draws at about 0.5. The painter is shifted by the
  // host offset so handlers draw in host coordinates.
  QPainter painter(this);
  painter.setOpacity(style_.GetAlpha() / 255.0);
  QPoint offset = HostOffset();
  painter.translate(-offset);
  SRenderTarget rt(&painter);
  rt.SelectFont(style_.GetFont(0, GetScale()));
  SSendMessage(WM_PAINT, reinterpret_cast<WPARAM>(&rt));
}

void SWindow::resizeEvent(QResizeEvent*) {
  // Children are laid out again only when the size differs from the one last laid out.
  if (size() != laidOutSize_) UpdateChildrenPosition();
  SSendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), height()));
}

void SWindow::showEvent(QShowEvent*) {}

void SWindow::hideEvent(QHideEvent*) {
  // Hover and pressed bits are cleared without a repaint, so the window is not shown hovered or
  // pressed when it appears again.
  if (state_ & (WndState_Hover | WndState_PushDown))
    ModifyState(0, WndState_Hover | WndState_PushDown, FALSE);
}

void SWindow::enterEvent(QEnterEvent* event) {
  // The entry point is converted to host coordinates like other mouse messages.
  QPoint pt = event->position().toPoint() + HostOffset();
  SSendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(pt.x(), pt.y()));
}

void SWindow::leaveEvent(QEvent*) { SSendMessage(WM_MOUSELEAVE); }

void SWindow::ForwardMouse(QMouseEvent* event, UINT msg) {
  // The handled flag becomes Qt's accepted flag; an unaccepted event goes on to the parent widget
  // and so to the parent window.
  QPoint pt = event->position().toPoint() + HostOffset();
  BOOL handled = FALSE;
  SSendMessage(msg, MouseKeys(event->buttons(), event->modifiers()), MAKELPARAM(pt.x(), pt.y()),
               &handled);
  event->setAccepted(handled);
}

void SWindow::mouseMoveEvent(QMouseEvent* event) { ForwardMouse(event, WM_MOUSEMOVE); }

void SWindow::mousePressEvent(QMouseEvent* event) {
  // Other buttons, such as side buttons, are ignored and passed on to Qt.
  UINT msg = ButtonMessage(event->button(), WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN);
  if (!msg) {
    event->ignore();
    return;
  }
  ForwardMouse(event, msg);
}

void SWindow::mouseReleaseEvent(QMouseEvent* event) {
  UINT msg = ButtonMessage(event->button(), WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP);
  if (!msg) {
    event->ignore();
    return;
  }
  ForwardMouse(event, msg);
}

void SWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click of another button arrives as a plain press of that button.
  if (event->button() != Qt::LeftButton) {
    mousePressEvent(event);
    return;
  }
  ForwardMouse(event, WM_LBUTTONDBLCLK);
}

void SWindow::wheelEvent(QWheelEvent* event) {
  // As on Windows, the wheel message carries screen coordinates.
  QPoint screen = event->globalPosition().toPoint();
  int delta = event->angleDelta().y();
  WPARAM keys = MouseKeys(event->buttons(), event->modifiers());
  // The delta is cut to 16 bits and stored in the high word; the key bits fill the low word.
  WPARAM wParam = (keys & 0xFFFF) | (static_cast<WPARAM>(static_cast<WORD>(delta)) << 16);
  BOOL handled = FALSE;
  SSendMessage(WM_MOUSEWHEEL, wParam, MAKELPARAM(screen.x(), screen.y()), &handled);
  event->setAccepted(handled);
}

void SWindow::keyPressEvent(QKeyEvent* event) {
  // A key with no virtual-key mapping sends no WM_KEYDOWN but can still produce characters.
  // Printable text sends one WM_CHAR per UCS-4 code point, so a surrogate pair arrives as one
  // character. The event is accepted if either message was handled.
  UINT vk = VirtualKeyFromQtKey(event->key(), event->modifiers() & Qt::KeypadModifier);
  BOOL handled = FALSE;
  if (vk) {
    SSendMessage(WM_KEYDOWN, vk, 1, &handled);
  }
  QString text = event->text();
  if (!text.isEmpty() && text[0].isPrint()) {
    BOOL charHandled = FALSE;
    for (uint ch : text.toUcs4()) SSendMessage(WM_CHAR, ch, 1, &charHandled);
    handled = handled || charHandled;
  }
  event->setAccepted(handled);
}

void SWindow::keyReleaseEvent(QKeyEvent* event) {
  UINT vk = VirtualKeyFromQtKey(event->key(), event->modifiers() & Qt::KeypadModifier);
  BOOL handled = FALSE;
  if (vk) SSendMessage(WM_KEYUP, vk, 1, &handled);
  event->setAccepted(handled);
}

void SWindow::focusInEvent(QFocusEvent*) { SSendMessage(WM_SETFOCUS); }

void SWindow::focusOutEvent(QFocusEvent*) { SSendMessage(WM_KILLFOCUS); }

void SWindow::timerEvent(QTimerEvent* event) {
  // Finds which window timer this Qt timer id belongs to. Qt timers that SetTimer did not start go
  // to QWidget.
  for (const auto& timer : timers_) {
    if (timer.second == event->timerId()) {
      SSendMessage(WM_TIMER, timer.first);
      return;
    }
  }
  QWidget::timerEvent(event);
}

void SWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // A parent's enabling changes this window's state index too.
    if (!isEnabled()) state_ &= ~static_cast<DWORD>(WndState_Hover | WndState_PushDown);
    Invalidate();
  }
  QWidget::changeEvent(event);
}

}  // namespace SOUI
