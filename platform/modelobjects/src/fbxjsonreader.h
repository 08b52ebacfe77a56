// The one reader of the optional members of the stand-ins' JSON records (the scene options, the
// modeling settings): each call reads one member into its field when present and answers false,
// with the reason, for a member that does not fit; a missing member leaves the field as it was.
// Below it, the checks and database writes those records share.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "grxcolor.h"
#include "rsedatabase.h"
#include "qztext.h"

// A record's text as a JSON object; anything else is refused with the reason.
inline bool FBxParseJsonObject(const std::string& text, nlohmann::json& json, std::string& reason) {
  json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    reason = "not a JSON object";
    return false;
  }
  return true;
}

class FBxJsonReader {
 public:
  FBxJsonReader(const nlohmann::json& object, std::string& reason, const char* where) : m_object(object), m_reason(reason), m_where(where) {}

  bool Flag(const char* name, bool& field) {
    const nlohmann::json* value = Find(name);
    if (!value) return m_ok;
    if (!value->is_boolean()) return Fail(name, "a true or false");
    field = value->get<bool>();
    return true;
  }
  template <class T>
  bool Integer(const char* name, T& field) {
    const nlohmann::json* value = Find(name);
    if (!value) return m_ok;
    if (value->is_number_unsigned()) {
      const auto number = value->get<uint64_t>();
      if (number > static_cast<uint64_t>(std::numeric_limits<T>::max())) return Fail(name, "a number of its range");
      field = static_cast<T>(number);
      return true;
    }
    if (!value->is_number_integer()) return Fail(name, "a whole number");
    const auto number = value->get<int64_t>();
    if (number < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        number > static_cast<int64_t>(std::numeric_limits<T>::max()))
      return Fail(name, "a number of its range");
    field = static_cast<T>(number);
    return true;
  }
  bool Real(const char* name, double& field) {
    const nlohmann::json* value = Find(name);
    if (!value) return m_ok;
    if (!value->is_number() || !std::isfinite(value->get<double>())) return Fail(name, "a finite number");
    field = value->get<double>();
    return true;
  }
  bool Text(const char* name, std::wstring& field) {
    const nlohmann::json* value = Find(name);
    if (!value) return m_ok;
    if (!value->is_string()) return Fail(name, "a text");
    field = QzText::FromUtf8(value->get<std::string>());
    return true;
  }
  bool Fraction(const char* name, float& field) {
    double number = field;
    if (!Real(name, number)) return false;
    if (number < 0.0 || number > 1.0) return Fail(name, "a number from 0 to 1");
    field = static_cast<float>(number);
    return true;
  }
  bool Color(const char* name, GRxColor& field) {
    const nlohmann::json* value = Find(name);
    if (!value) return m_ok;
    if (!value->is_array() || value->size() != 4) return Fail(name, "four channels");
    float channels[4];
    for (size_t i = 0; i < 4; ++i) {
      const nlohmann::json& channel = (*value)[i];
      if (!channel.is_number()) return Fail(name, "four channels");
      const double number = channel.get<double>();
      if (!(number >= 0.0 && number <= 1.0)) return Fail(name, "channels from 0 to 1");
      channels[i] = static_cast<float>(number);
    }
    field = GRxColor{channels[0], channels[1], channels[2], channels[3]};
    return true;
  }
  template <class XYZ>
  bool Coordinates(const char* name, XYZ& field) {
    const nlohmann::json* value = Find(name);
    if (!value) return m_ok;
    if (!value->is_array() || value->size() != 3) return Fail(name, "three coordinates");
    double xyz[3];
    for (size_t i = 0; i < 3; ++i) {
      const nlohmann::json& c = (*value)[i];
      if (!c.is_number() || !std::isfinite(c.get<double>())) return Fail(name, "three finite coordinates");
      xyz[i] = c.get<double>();
    }
    field.x = xyz[0];
    field.y = xyz[1];
    field.z = xyz[2];
    return true;
  }

 private:
  const nlohmann::json* Find(const char* name) const {
    auto it = m_object.find(name);
    return it == m_object.end() ? nullptr : &*it;
  }
  bool Fail(const char* name, const char* expected) {
    m_ok = false;
    m_reason = std::string(m_where) + name + " is not " + expected;
    return false;
  }

  const nlohmann::json& m_object;
  std::string& m_reason;
  const char* m_where;
  bool m_ok = true;
};


// What the records kept as a database value and a document file key share (R has
// `static bool FromJson(const std::string&, R&, std::string&)`).

// A file whose key does not read as an R is damaged; absent, the file is fine.
template <class R>
HRESULT FBxCheckFileKey(const std::string& fileText, const char* key) {
  const nlohmann::json json = nlohmann::json::parse(fileText, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
  auto value = json.find(key);
  if (value == json.end()) return S_OK;
  R read;
  std::string reason;
  return R::FromJson(value->dump(), read, reason) ? S_OK : HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
}

// A file's text as the database's first value of key: S_FALSE when the database already holds
// one, E_INVALIDARG for a text that does not read as an R.
template <class R>
HRESULT FBxLoadDatabaseValue(RSeDatabase* database, const wchar_t* key, const std::string& text) {
  if (!database) return E_INVALIDARG;
  if (database->GetValue(key)) return S_FALSE;
  R read;
  std::string reason;
  if (!R::FromJson(text, read, reason)) return E_INVALIDARG;
  database->LoadValue(key, QzText::FromUtf8(text));
  return S_OK;
}

// The database's answer to a write of the value as an HRESULT; E_FAIL without a database.
inline HRESULT FBxSetDatabaseValue(RSeDatabase* database, const wchar_t* key, const std::string& json) {
  if (!database) return E_FAIL;
  const UTxResult result = database->SetValue(key, QzText::FromUtf8(json));
  if (result.IsSuccess()) return S_OK;
  const HRESULT code = static_cast<HRESULT>(result.Code());
  return FAILED(code) ? code : E_FAIL;
}
