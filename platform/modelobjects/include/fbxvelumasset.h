// The asset engine's model: one asset instance (an appearance, material, physical or texture
// asset) with its properties and the instances connected to them, and the shared pointer the
// engine's callers hold one through.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "grxcolor.h"

namespace quorvel::platform::assets {

class IAssetInstance;

// Value types of a property (the product's AssetValueTypeEnum).
enum AssetValueType : int32_t {
  kBooleanValue = 0x18401,
  kIntegerValue = 0x18402,
  kChoiceValue = 0x18403,
  kFloatValue = 0x18404,
  kStringValue = 0x18405,
  kFilenameValue = 0x18406,
  kColorValue = 0x18407,
  kTextureValue = 0x18408,
  kReferenceValue = 0x18409,
};

// One value of a property: booleans as bool, integers and choices as int32_t, floats as double,
// colours as GRxColor; string, file name, texture and reference values as text.
using AssetValue = std::variant<bool, int32_t, double, std::wstring, GRxColor>;

// One choice of a choice property: its name, a second text, and the integer a value holds for it.
struct AssetChoice {
  std::wstring name;
  std::wstring text;
  int32_t value = 0;
  bool operator==(const AssetChoice&) const = default;
};

struct AssetProperty {
  std::wstring name;
  int32_t valueType = kStringValue;
  std::vector<AssetValue> values;
  std::wstring label;
  bool readOnly = false;
  bool allowsMultiple = false;
  bool hasLimits = false;
  double minimum = 0.0;
  double maximum = 0.0;
  // Whether a value may equal the limit.
  bool minimumInclusive = true;
  bool maximumInclusive = true;
  bool percentage = false;
  std::wstring units;
  std::vector<AssetChoice> choices;
  // Sub-assets hung under the property, told apart by their type string (several of one type only
  // where the property allows multiple values).
  std::vector<std::shared_ptr<IAssetInstance>> connected;
};

// What the engine knows of one asset. Instances of a library are the library's own: a change made
// through one is written by the library's commit, or undone by a refused one.
class IAssetInstance {
 public:
  IAssetInstance() = default;
  IAssetInstance(const IAssetInstance&) = default;
  IAssetInstance& operator=(const IAssetInstance&) = default;
  virtual ~IAssetInstance() = default;

  std::wstring id;
  // "appearance", "material", "physical" or "texture".
  std::wstring type;
  std::wstring uiName;
  std::wstring localName;
  // "/" between levels; the first is the asset's category.
  std::vector<std::wstring> categories;
  std::wstring versionGuid;
  int32_t textureType = 0;
  std::vector<AssetProperty> properties;

  AssetProperty* Find(const std::wstring& propertyName);
  const AssetProperty* Find(const std::wstring& propertyName) const;
};

// A deep copy: properties and every connected instance, each a new object.
std::shared_ptr<IAssetInstance> DeepCopy(const IAssetInstance& source);

}  // namespace quorvel::platform::assets

// Shared ownership of one asset instance (or none).
class FBxVelumAssetPtr {
 public:
  FBxVelumAssetPtr() = default;
  explicit FBxVelumAssetPtr(std::shared_ptr<quorvel::platform::assets::IAssetInstance> instance)
      : m_instance(std::move(instance)) {}

  bool IsNull() const { return !m_instance; }
  bool IsNotNull() const { return static_cast<bool>(m_instance); }
  quorvel::platform::assets::IAssetInstance* Get() const { return m_instance.get(); }
  quorvel::platform::assets::IAssetInstance* operator->() const { return m_instance.get(); }
  quorvel::platform::assets::IAssetInstance& operator*() const { return *m_instance; }
  const std::shared_ptr<quorvel::platform::assets::IAssetInstance>& Shared() const { return m_instance; }
  // The same instance.
  friend bool operator==(const FBxVelumAssetPtr& a, const FBxVelumAssetPtr& b) { return a.m_instance == b.m_instance; }

 private:
  std::shared_ptr<quorvel::platform::assets::IAssetInstance> m_instance;
};
