// Small named typed values: the payload of a device entry (the desktop source keeps a window
// handle in one named "Handle") and the entries of a source's property list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace orvista {

class TzelVariant {
 public:
  // Kind numbers index KindName(); only 1 (Boolean) and 9 (Cardinal) are ever set.
  static constexpr int32_t kUnknown = 0;
  static constexpr int32_t kBoolean = 1;
  static constexpr int32_t kCardinal = 9;
  static constexpr int32_t kKindCount = 18;

  explicit TzelVariant(std::string name) : Name(std::move(name)) {}
  // Stores a window handle as a Cardinal.
  TzelVariant(std::string name, uint32_t windowHandle) : Name(std::move(name)) {
    SetAsCardinal(windowHandle);
  }
  virtual ~TzelVariant() = default;

  void SetAsBoolean(bool b) {
    Value = b;
    Kind = kBoolean;
  }
  void SetAsCardinal(uint32_t u) {
    Value = u;
    Kind = kCardinal;
  }
  // The value as a signed 32-bit number: false/true as 0/1, a Cardinal reinterpreted, null as 0.
  int32_t AsInteger() const;
  bool AsBoolean() const { return AsInteger() != 0; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(Value); }

  // Name of a kind number ("Unknown" for numbers outside the table).
  static const char* KindName(int32_t kind);

  std::string Name;
  std::variant<std::monostate, bool, uint32_t> Value;
  int32_t Kind = kUnknown;
};

// Ordered list that owns its items.
class TzelVariantList {
 public:
  void Add(std::unique_ptr<TzelVariant> item) { Items.push_back(std::move(item)); }
  // Creates an item of kind 0 with that name, appends it and returns it (owned by the list).
  TzelVariant& AddNew(const std::string& name);
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // Item at index, or nullptr outside 0..Count()-1.
  TzelVariant* Item(int32_t index) const;
  // First item with exactly that name, or nullptr.
  TzelVariant* Find(const std::string& name) const;

  std::vector<std::unique_ptr<TzelVariant>> Items;
};

}  // namespace orvista
