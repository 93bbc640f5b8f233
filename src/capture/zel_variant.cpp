/*
 * Reads named values back as numbers, names their kinds and looks entries up in the list that owns
 * them. The number read depends on what Value holds, not on Kind. Pointers and references handed
 * out stay valid when more items are added, since each item is its own heap object.
 */
#include "capture/zel_variant.h"

#include <array>

namespace orvista {

int32_t TzelVariant::AsInteger() const {
  if (const bool* b = std::get_if<bool>(&Value)) return *b ? 1 : 0;
  // Values above 2147483647 come out negative: 4294967295 reads as -1.
  if (const uint32_t* u = std::get_if<uint32_t>(&Value)) return static_cast<int32_t>(*u);
  return 0;
}

const char* TzelVariant::KindName(int32_t kind) {
  static constexpr std::array<const char*, kKindCount> kNames = {
      "Unknown", "Boolean", "Byte",   "ShortInt", "Char",     "DateTime",
      "Word",    "SmallInt", "Integer", "Cardinal", "Int64",   "Single",
      "Double",  "Extended", "String", "Object",   "Stream",  "Interface"};
  if (kind < 0 || kind >= kKindCount) return kNames[0];
  return kNames[static_cast<size_t>(kind)];
}

TzelVariant& TzelVariantList::AddNew(const std::string& name) {
  Items.push_back(std::make_unique<TzelVariant>(name));
  return *Items.back();
}

TzelVariant* TzelVariantList::Item(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return Items[static_cast<size_t>(index)].get();
}

TzelVariant* TzelVariantList::Find(const std::string& name) const {
  for (const auto& item : Items)
    if (item->Name == name) return item.get();
  return nullptr;
}

}  // namespace orvista
