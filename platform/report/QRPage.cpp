/*
 * Answers lookups on a page by walking its bands or items from front to back. The pointers
 * returned lead into the page's own vectors, so adding or removing bands or items can leave them
 * dangling.
 */
#include "platform/report/QRPage.h"

std::vector<std::string> TQRPage::BandNames() const {
  std::vector<std::string> names;
  for (const auto& b : Bands) names.push_back(b.Name);
  return names;
}

const TQRPageBand* TQRPage::FindBand(const std::string& name) const {
  for (const auto& b : Bands)
    if (b.Name == name) return &b;
  return nullptr;
}

std::vector<std::string> TQRPage::Texts() const {
  std::vector<std::string> texts;
  for (const auto& i : Items)
    if (i.Kind == TQRItemKind::Text) texts.push_back(i.Text);
  return texts;
}

const TQRPageItem* TQRPage::FindText(const std::string& component) const {
  for (const auto& i : Items)
    if (i.Kind == TQRItemKind::Text && i.Name == component) return &i;
  return nullptr;
}
