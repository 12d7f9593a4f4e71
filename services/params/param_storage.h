// misc::tqParamStorage: a store of named, typed parameters addressed by three
// name parts (company, product, section) and the parameter's own name.
//
// What a caller may rely on, for every store of the system: a write stores
// the value or throws; a throwing read returns a stored value or throws;
// ReadParam returns the default where the store holds no value under the
// name. One store object is not for two threads at once.
#pragma once

#include <cstdint>
#include <list>
#include <utility>

#include "runtime/tqstring.h"

namespace misc {

// The 32-bit long and unsigned long of the stored form: kept apart from int
// and unsigned int in the overload set, and 4 bytes wide on every platform.
enum class tqLong : std::int32_t {};
enum class tqULong : std::uint32_t {};

// The fourteen value types in interface order: X(value type, argument type,
// name of the throwing read's middle part).
#define TQ_PARAM_VALUE_TYPES(X)                        \
  X(bool, bool, Bool)                                  \
  X(float, float, Float)                               \
  X(double, double, Double)                            \
  X(::misc::tqstring, const ::misc::tqstring&, String) \
  X(int, int, Int)                                     \
  X(unsigned int, unsigned int, UInt)                  \
  X(std::int64_t, std::int64_t, Int64)                 \
  X(std::uint64_t, std::uint64_t, UInt64)              \
  X(::misc::tqLong, ::misc::tqLong, Long)              \
  X(::misc::tqULong, ::misc::tqULong, ULong)           \
  X(short, short, Short)                               \
  X(unsigned short, unsigned short, UShort)            \
  X(char, char, Char)                                  \
  X(unsigned char, unsigned char, UChar)

using tqParamList = std::list<std::pair<tqstring, tqstring>>;

class tqParamStorage {
 public:
  tqParamStorage(const tqstring& company, const tqstring& product, const tqstring& section);
  tqParamStorage(const tqParamStorage&) = delete;
  tqParamStorage& operator=(const tqParamStorage&) = delete;
  virtual ~tqParamStorage();

  virtual void SetCompanyName(const tqstring& name);
  virtual const tqstring& GetCompanyName() const;
  virtual void SetProductName(const tqstring& name);
  virtual const tqstring& GetProductName() const;
  virtual void SetSectionName(const tqstring& name);
  virtual const tqstring& GetSectionName() const;

#define TQ_PARAM_DECLARE_(T, A, S)                            \
  virtual void WriteParam(const tqstring& name, A value) = 0; \
  virtual T Read##S##Param(const tqstring& name) = 0;         \
  virtual T ReadParam(const tqstring& name, A defaultValue) = 0;
  TQ_PARAM_VALUE_TYPES(TQ_PARAM_DECLARE_)
#undef TQ_PARAM_DECLARE_

  // A text literal is a text, not a bool (a pointer would convert to bool
  // before it converts to tqstring).
  void WriteParam(const tqstring& name, const char16_t* value) { WriteParam(name, tqstring(value)); }
  void WriteParam(const tqstring& name, const char* value) { WriteParam(name, tqstring(value)); }
  tqstring ReadParam(const tqstring& name, const char16_t* defaultValue) {
    return ReadParam(name, tqstring(defaultValue));
  }
  tqstring ReadParam(const tqstring& name, const char* defaultValue) {
    return ReadParam(name, tqstring(defaultValue));
  }

  // Names of the sections below this one, or of this section's parameters;
  // the second member of each pair is left empty.
  virtual tqParamList EnumerateSections() = 0;
  virtual tqParamList EnumerateParams() = 0;
  virtual void DeleteSection(const tqstring& name) = 0;
  virtual void DeleteParam(const tqstring& name) = 0;
  // The store allocates the bytes with new[] and hands them over; the caller
  // frees them with delete[].
  virtual std::uint32_t ReadBinaryParam(const tqstring& name, unsigned char*& buffer) = 0;
  virtual void WriteBinaryParam(const tqstring& name, const unsigned char* data, std::uint32_t count) = 0;
  virtual bool GetStorageFlag() = 0;

 private:
  tqstring companyName;
  tqstring productName;
  tqstring sectionName;
};

}  // namespace misc
