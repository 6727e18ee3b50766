#pragma once
// A list of named values in groups: a group row (with a sign that folds it)
// followed by its items, each drawn as name and value in two columns, the
// name column "nameWidth" pixels wide (100 by default). The layout may give
// <groups><propgroup name=><propitem name= value=/></propgroup></groups>.
// A click on a group row folds or unfolds it.

#include <string>
#include <vector>

#include "platform/soui/s_list_box.h"

namespace SOUI {

class SPropertyGrid : public SListBox {
  SOUI_CLASS_NAME(SPropertyGrid, SListBox, L"propgrid")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  BOOL CreateChildren(pugi::xml_node node) override;

  // The new group's index.
  int InsertGroup(const std::wstring& name);
  // False for a group index that does not exist.
  bool InsertItem(int group, const std::wstring& name, const std::wstring& value);
  // The first item of that name, in any group.
  bool SetItemValue(const std::wstring& name, const std::wstring& value);
  std::wstring GetItemValue(const std::wstring& name) const;
  bool HasItem(const std::wstring& name) const;
  int GetGroupCount() const { return static_cast<int>(groups_.size()); }
  std::wstring GetGroupName(int group) const;
  // The first group of that name; -1 when there is none.
  int FindGroup(const std::wstring& name) const;
  // What the group row shows; false for a group index that does not exist.
  bool SetGroupName(int group, const std::wstring& name);
  int GetGroupItemCount(int group) const;
  bool ExpandGroup(int group, bool expand);
  bool IsGroupExpanded(int group) const;
  void RemoveAllProperties();

  // What a list row shows: a group (item -1) or an item of a group.
  struct Row {
    int group = -1;
    int item = -1;
  };
  Row GetRow(int listIndex) const;

 protected:
  void DrawItem(SRenderTarget* rt, const QRect& rect, int index) override;
  void OnLButtonDown(UINT flags, QPoint pt) override;

 private:
  struct Property {
    std::wstring name, value;
  };
  struct Group {
    std::wstring name;
    bool expanded = true;
    std::vector<Property> items;
  };
  void Rebuild();
  const Property* Find(const std::wstring& name) const;

  std::vector<Group> groups_;
  std::vector<Row> rows_;
  int nameWidth_ = 100;
};

}  // namespace SOUI
