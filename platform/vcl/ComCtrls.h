// List views, page controls and tab sheets, tool bars and tool buttons,
// status bars, up-down controls and rich edits.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"

inline namespace ecvcl {

class TListView;

class TListItem {
 public:
  explicit TListItem(TListView* owner) : owner_(owner) {}
  const AnsiString& Caption() const { return caption_; }
  // A sorted view moves the item to its place.
  void SetCaption(const AnsiString& caption);
  int ImageIndex = -1;
  void* Data = nullptr;
  bool Checked = false;
  TStrings& SubItems() { return subItems_; }
  const TStrings& SubItems() const { return subItems_; }
  // -1 for a sub-item without image.
  int SubItemImages(int index) const;
  void SetSubItemImages(int index, int image);
  // Selecting from code notifies the view as a click would (OnSelectItem).
  bool Selected() const { return selected_; }
  void SetSelected(bool selected);
  bool Focused() const;
  void SetFocused(bool focused);
  int Index() const;
  TListView* Owner() const { return owner_; }

 private:
  friend class TListView;
  TListView* owner_;
  AnsiString caption_;
  TStringList subItems_;
  std::vector<int> subItemImages_;
  bool selected_ = false;
};

class TListItems {
 public:
  explicit TListItems(TListView* owner) : owner_(owner) {}
  int Count() const { return static_cast<int>(items_.size()); }
  // EListError outside 0 .. Count() - 1.
  TListItem* Item(int index) const;
  TListItem* operator[](int index) const { return Item(index); }
  TListItem* Add();
  TListItem* Insert(int index);
  void Delete(int index);
  void Clear();
  int IndexOf(const TListItem* item) const;
  void BeginUpdate() {}
  void EndUpdate() {}

 private:
  friend class TListView;
  TListView* owner_;
  std::vector<std::unique_ptr<TListItem>> items_;
};

class TListColumn {
 public:
  AnsiString Caption;
  int Width = 50;
  int MinWidth = 0;
  bool AutoSize = false;
  TAlignment Alignment = taLeftJustify;
};

class TListColumns {
 public:
  int Count() const { return static_cast<int>(columns_.size()); }
  TListColumn* Items(int index) const;
  TListColumn* operator[](int index) const { return Items(index); }
  TListColumn* Add();
  void Clear() { columns_.clear(); }

 private:
  std::vector<std::unique_ptr<TListColumn>> columns_;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TSortType { stNone, stData, stText, stBoth };
enum TItemChange { ctText, ctImage, ctState };
using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;

class TListView : public TWinControl {
 public:
  explicit TListView(TComponent* AOwner);
  TListColumns& Columns() { return columns_; }
  const TListColumns& Columns() const { return columns_; }
  TListItems& Items() { return items_; }
  const TListItems& Items() const { return items_; }

  // The first selected item, or null; setting selects only that item (null
  // clears the selection).
  TListItem* Selected() const;
  void SetSelected(TListItem* item);
  int ItemIndex() const;
  void SetItemIndex(int index);
  TListItem* ItemFocused() const { return focused_; }
  void SetItemFocused(TListItem* item) { focused_ = item; }

  TViewStyle ViewStyle = vsIcon;
  bool ReadOnly = false;
  bool RowSelect = false;
  bool GridLines = false;
  bool MultiSelect = false;
  bool HideSelection = true;
  TCustomImageList* SmallImages = nullptr;
  TCustomImageList* LargeImages = nullptr;

  // stText and stBoth keep the items ordered by caption (AnsiCompareText,
  // stable); setting it sorts at once.
  TSortType SortType() const { return sortType_; }
  void SetSortType(TSortType sortType);
  void AlphaSort();
  // Every item selected (in a single-selection view the last one stays
  // selected, as in Windows) / none.
  void SelectAll();
  void ClearSelection();

  // The user clicks the item: it becomes the selected and focused one.
  void UserSelect(int index);

  AnsiString SnapshotValue() const override;
  std::vector<AnsiString> SnapshotLines() const override;

  TLVSelectItemEvent OnSelectItem;

 private:
  friend class TListItem;
  friend class TListItems;
  void ItemSelecting(TListItem* item, bool selected);
  void ItemRemoving(TListItem* item);
  TListColumns columns_;
  TListItems items_;
  TListItem* focused_ = nullptr;
  TSortType sortType_ = stNone;
};

class TPageControl;

class TTabSheet : public TWinControl {
 public:
  using TWinControl::TWinControl;
  ~TTabSheet() override;
  TPageControl* PageControl() const { return pageControl_; }
  // Puts the sheet on the page control (as its parent and last page).
  void SetPageControl(TPageControl* pageControl);
  int PageIndex() const;
  bool TabVisible = true;
  int ImageIndex = -1;

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
};

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// Only the active page is visible. Changing the page from code fires
// nothing; the user's change asks OnChanging, then fires OnChange.
class TPageControl : public TWinControl {
 public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const;
  TTabSheet* ActivePage() const { return active_; }
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);
  // Returns whether the page changed.
  bool UserSelectPage(int index);
  TCustomImageList* Images = nullptr;
  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  AnsiString SnapshotValue() const override;

 private:
  friend class TTabSheet;
  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
};

class TToolBar : public TWinControl {
 public:
  using TWinControl::TWinControl;
  TCustomImageList* Images = nullptr;
  bool ShowCaptions = false;
  bool Flat = false;
};

// A panel of a status bar: its text and width.
struct TStatusPanel {
  AnsiString Text;
  int Width = 50;
};

class TStatusPanels {
 public:
  TStatusPanel* Add();
  int Count() const { return static_cast<int>(panels_.size()); }
  // EListError outside 0 .. Count() - 1.
  TStatusPanel* Items(int index) const;
  TStatusPanel* operator[](int index) const { return Items(index); }

 private:
  std::vector<std::unique_ptr<TStatusPanel>> panels_;
};

// A status bar of panels; the snapshot shows the panels' texts.
class TStatusBar : public TWinControl {
 public:
  using TWinControl::TWinControl;
  TStatusPanels Panels;
  AnsiString SnapshotValue() const override;
};

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

// Follows its action's image index too.
class TToolButton : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  int ImageIndex = -1;
  TToolButtonStyle Style = tbsButton;
  bool Down = false;
  void ActionChanged(TActionProperty changed = apAll) override;
};

enum TUDBtnType { btNext, btPrev };
using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;

// Keeps Position within Min .. Max and writes it into the associated
// control's text.
class TUpDown : public TWinControl {
 public:
  explicit TUpDown(TComponent* AOwner) : TWinControl(AOwner) {}
  int Position() const { return position_; }
  void SetPosition(int position);
  int Min = 0;
  int Max = 100;
  int Increment = 1;
  bool Wrap = false;
  TWinControl* Associate() const { return associate_; }
  void SetAssociate(TWinControl* control);
  // The user presses the arrow: Position moves by Increment, then OnClick.
  void UserClick(TUDBtnType button);
  TUDClickEvent OnClick;
  AnsiString SnapshotValue() const override { return IntToStr(position_); }

 private:
  int position_ = 0;
  TWinControl* associate_ = nullptr;
};

class TRichEdit : public TCustomMemo {
 public:
  using TCustomMemo::TCustomMemo;
  bool PlainText = false;
};

}  // namespace ecvcl
