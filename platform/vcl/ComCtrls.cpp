/*
 * Holds the state and events of list, page, status, button and up-down controls and renders them
 * as snapshot text. Items and sheets keep a raw pointer back to their view or page control, and
 * changes that concern siblings are made there: an item's selection goes through ItemSelecting, a
 * sheet's visibility through SetActivePage. The item, column and panel lists own their elements by
 * unique_ptr, so pointers handed out survive insertion and sorting while indexes shift. The page
 * list holds sheets it does not own, so a destroyed sheet takes itself out.
 */
#include "platform/vcl/ComCtrls.h"

#include <algorithm>

namespace ecvcl {

namespace {

}  // namespace

// ---- TListItem

void TListItem::SetCaption(const AnsiString& caption) {
  // Stored before the sort because AlphaSort compares captions; afterwards Index() may differ,
  // while the item's address stays the same.
  caption_ = caption;
  if (owner_->sortType_ == stText || owner_->sortType_ == stBoth) owner_->AlphaSort();
}

// subItemImages_ grows only when an image is set, so it can be shorter than the sub-items; an
// index beyond it reads as -1 rather than raising.
int TListItem::SubItemImages(int index) const {
  return index >= 0 && index < static_cast<int>(subItemImages_.size()) ? subItemImages_[index] : -1;
}

void TListItem::SetSubItemImages(int index, int image) {
  if (index < 0 || index >= subItems_.Count()) ListIndexError(index);
  // Gaps are filled with -1: setting image 7 at index 2 on an empty list gives -1, -1, 7.
  if (index >= static_cast<int>(subItemImages_.size())) subItemImages_.resize(index + 1, -1);
  subItemImages_[index] = image;
}

void TListItem::SetSelected(bool selected) {
  if (selected_ == selected) return;
  owner_->ItemSelecting(this, selected);
}

bool TListItem::Focused() const { return owner_->focused_ == this; }

void TListItem::SetFocused(bool focused) {
  if (focused)
    owner_->focused_ = this;
  else if (owner_->focused_ == this)
    owner_->focused_ = nullptr;
}

int TListItem::Index() const { return owner_->items_.IndexOf(this); }

// ---- TListItems

TListItem* TListItems::Item(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return items_[index].get();
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int index) {
  // Count() itself is allowed and means append; inserting does not sort, even in a sorted view.
  if (index < 0 || index > Count()) ListIndexError(index);
  items_.insert(items_.begin() + index, std::make_unique<TListItem>(owner_));
  return items_[index].get();
}

void TListItems::Delete(int index) {
  TListItem* item = Item(index);
  // The view drops its focused_ pointer before the erase frees the item; no OnSelectItem is fired
  // for a selected one.
  owner_->ItemRemoving(item);
  items_.erase(items_.begin() + index);
}

void TListItems::Clear() {
  while (!items_.empty()) Delete(Count() - 1);
}

int TListItems::IndexOf(const TListItem* item) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].get() == item) return i;
  return -1;
}

// ---- TListColumns

TListColumn* TListColumns::Items(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return columns_[index].get();
}

TListColumn* TListColumns::Add() {
  columns_.push_back(std::make_unique<TListColumn>());
  return columns_.back().get();
}

// ---- TListView

TListView::TListView(TComponent* AOwner) : TWinControl(AOwner), items_(this) {
  TabStop = true;
  Color = clWindow;
}

// Deselections are reported before the new selection. In single selection, choosing B while A is
// selected fires (A, false), then (B, true), and during the first event neither is selected.
void TListView::ItemSelecting(TListItem* item, bool selected) {
  if (selected && !MultiSelect)
    for (int i = 0; i < items_.Count(); ++i) {
      TListItem* other = items_[i];
      if (other != item && other->selected_) {
        other->selected_ = false;
        if (OnSelectItem) OnSelectItem(this, other, false);
      }
    }
  item->selected_ = selected;
  if (OnSelectItem) OnSelectItem(this, item, selected);
}

void TListView::ItemRemoving(TListItem* item) {
  if (focused_ == item) focused_ = nullptr;
}

TListItem* TListView::Selected() const {
  for (int i = 0; i < items_.Count(); ++i)
    if (items_[i]->Selected()) return items_[i];
  return nullptr;
}

// Deselects the others here because ItemSelecting leaves them alone in a multi-selection view. An
// item that is already selected stays so without an event.
void TListView::SetSelected(TListItem* item) {
  for (int i = 0; i < items_.Count(); ++i)
    if (items_[i] != item && items_[i]->Selected()) items_[i]->SetSelected(false);
  if (item) item->SetSelected(true);
}

int TListView::ItemIndex() const {
  const TListItem* s = Selected();
  return s ? s->Index() : -1;
}

void TListView::SetItemIndex(int index) {
  SetSelected(index >= 0 && index < items_.Count() ? items_[index] : nullptr);
}

void TListView::SetSortType(TSortType sortType) {
  sortType_ = sortType;
  if (sortType_ == stText || sortType_ == stBoth) AlphaSort();
}

void TListView::AlphaSort() {
  // Only the owning pointers are rearranged, so focused_ and each item's selection follow the item
  // to its new index.
  std::stable_sort(items_.items_.begin(), items_.items_.end(),
                   [](const auto& a, const auto& b) { return AnsiCompareText(a->Caption(), b->Caption()) < 0; });
}

void TListView::SelectAll() {
  for (int i = 0; i < items_.Count(); ++i) items_[i]->SetSelected(true);
}

void TListView::ClearSelection() { SetSelected(nullptr); }

void TListView::UserSelect(int index) {
  TListItem* item = items_.Item(index);
  SetSelected(item);
  focused_ = item;
}

AnsiString TListView::SnapshotValue() const {
  return "[" + IntToStr(ItemIndex()) + "/" + IntToStr(items_.Count()) + "]";
}

std::vector<AnsiString> TListView::SnapshotLines() const {
  std::vector<AnsiString> lines;
  if (columns_.Count() > 0) {
    AnsiString header = "  ";
    for (int c = 0; c < columns_.Count(); ++c) header += (c ? " | " : "") + columns_[c]->Caption;
    lines.push_back(header);
  }
  AppendSnapshotRows(lines, items_.Count(), "rows", [this](int i) {
    const TListItem* item = items_[i];
    // The two-character marker lines up with the header's indent; a selected row can read "> Bolt
    // | M6 [image 2]".
    AnsiString line = (item->Selected() ? "> " : "  ") + item->Caption();
    for (int s = 0; s < item->SubItems().Count(); ++s) line += " | " + item->SubItems()[s];
    if (item->ImageIndex >= 0) line += " [image " + IntToStr(item->ImageIndex) + "]";
    return line;
  });
  return lines;
}

// ---- TTabSheet / TPageControl

TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* pageControl) {
  if (pageControl_ == pageControl) return;
  // Leaves the old control first. If this was its active page, that control has no active page
  // until one is set or added.
  if (pageControl_) {
    std::erase(pageControl_->pages_, this);
    if (pageControl_->active_ == this)
      pageControl_->active_ = nullptr;
  }
  pageControl_ = pageControl;
  SetParent(pageControl);
  if (!pageControl) return;
  // Joined before SetActivePage, which sets visibility by walking pages_. The sheet becomes active
  // only if no page is; otherwise it is hidden.
  pageControl->pages_.push_back(this);
  if (!pageControl->active_)
    pageControl->SetActivePage(this);
  else
    SetVisible(false);
}

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  const auto& pages = pageControl_->pages_;
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) { TabStop = true; }

TPageControl::~TPageControl() {
  // The sheets are destroyed by the base class after this list is gone.
  for (TTabSheet* p : pages_) p->pageControl_ = nullptr;
  pages_.clear();
  active_ = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
  if (index < 0 || index >= PageCount()) ListIndexError(index);
  return pages_[index];
}

void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->PageControl() != this) return;
  active_ = page;
  for (TTabSheet* p : pages_) p->SetVisible(p == page);
}

int TPageControl::ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int index) {
  SetActivePage(index >= 0 && index < PageCount() ? pages_[index] : nullptr);
}

bool TPageControl::UserSelectPage(int index) {
  TTabSheet* page = Pages(index);
  if (page == active_) return false;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return false;
  SetActivePage(page);
  if (OnChange) OnChange(this);
  return true;
}

AnsiString TPageControl::SnapshotValue() const {
  return active_ ? "page \"" + active_->Caption() + "\"" : AnsiString("no page");
}

// ---- TStatusBar

TStatusPanel* TStatusPanels::Add() { return panels_.emplace_back(std::make_unique<TStatusPanel>()).get(); }

TStatusPanel* TStatusPanels::Items(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return panels_[index].get();
}

AnsiString TStatusBar::SnapshotValue() const {
  AnsiString value;
  for (int i = 0; i < Panels.Count(); ++i) value += (i ? " | \"" : "\"") + Panels[i]->Text + "\"";
  return value;
}

// ---- TToolButton

void TToolButton::ActionChanged(TActionProperty changed) {
  TGraphicControl::ActionChanged(changed);
  if (TCustomAction* a = CustomActionOf(Action())) {
    if (changed == apAll || changed == apImageIndex) ImageIndex = a->ImageIndex();
    if (changed == apAll || changed == apChecked) Down = a->Checked();
  }
}

// ---- TUpDown

void TUpDown::SetPosition(int position) {
  // std::clamp needs its lower bound not above the upper one, hence the min and max; with 0 ..
  // 100, 130 becomes 100.
  position_ = std::clamp(position, std::min(Min, Max), std::max(Min, Max));
  if (associate_) associate_->SetText(IntToStr(position_));
}

void TUpDown::SetAssociate(TWinControl* control) {
  associate_ = control;
  if (associate_) associate_->SetText(IntToStr(position_));
}

void TUpDown::UserClick(TUDBtnType button) {
  // Wrapping drops the overshoot: with 0 .. 10 and Increment 3, 9 goes to 12 and then to Min, 0.
  // Without Wrap, SetPosition holds it at 10. OnClick fires even if the position stays put.
  int next = position_ + (button == btNext ? Increment : -Increment);
  if (Wrap && next > Max) next = Min;
  if (Wrap && next < Min) next = Max;
  SetPosition(next);
  if (OnClick) OnClick(this, button);
}

}  // namespace ecvcl
