// A value of any copyable type, as service properties and bundle manifest
// headers hold it. ToString gives the text that LDAP filters compare against.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace us {

class Any;

namespace detail {

template <class T, class = void>
struct IsStreamable : std::false_type {};
template <class T>
struct IsStreamable<
    T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {};

template <class T>
struct IsSequence : std::false_type {};
template <class T, class A>
struct IsSequence<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsStringMap : std::false_type {};
template <class T, class C, class A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

std::string demangle(const std::type_info& type);
void jsonQuote(std::ostream& os, const std::string& text);

template <class T>
void writeValue(std::ostream& os, const T& value, bool json);

template <class T>
void writeValue(std::ostream& os, const T& value, bool json) {
  if constexpr (std::is_same_v<T, bool>) {
    os << (value ? "true" : "false");
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (json) {
      jsonQuote(os, value);
    } else {
      os << value;
    }
  } else if constexpr (std::is_same_v<T, Any>) {
    os << (json ? value.ToJSON() : value.ToString());
  } else if constexpr (IsSequence<T>::value) {
    os << '[';
    const char* sep = "";
    for (const auto& element : value) {
      os << sep;
      writeValue(os, element, json);
      sep = ",";
    }
    os << ']';
  } else if constexpr (IsStringMap<T>::value) {
    os << '{';
    const char* sep = "";
    for (const auto& [key, element] : value) {
      os << sep;
      if (json) {
        jsonQuote(os, key);
        os << ':';
      } else {
        os << key << " : ";
      }
      writeValue(os, element, json);
      sep = ", ";
    }
    os << '}';
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                       std::is_same_v<T, unsigned char>) {
    os << static_cast<int>(value);
  } else if constexpr (IsStreamable<T>::value) {
    if (json && !std::is_arithmetic_v<T>) {
      std::ostringstream text;
      text << value;
      jsonQuote(os, text.str());
    } else {
      os << value;
    }
  } else {
    // A type without a text form shows its name, so a filter never matches
    // it by accident and a log still says what it was.
    os << demangle(typeid(T));
  }
}

}  // namespace detail

class Any {
 public:
  Any() = default;

  template <class V, class = std::enable_if_t<!std::is_same_v<std::decay_t<V>, Any>>>
  Any(V&& value) : content_(new Holder<std::decay_t<V>>(std::forward<V>(value))) {}

  Any(const Any& other) : content_(other.content_ ? other.content_->Clone() : nullptr) {}
  Any(Any&& other) noexcept = default;
  Any& operator=(const Any& other) {
    Any(other).Swap(*this);
    return *this;
  }
  Any& operator=(Any&& other) noexcept = default;
  template <class V, class = std::enable_if_t<!std::is_same_v<std::decay_t<V>, Any>>>
  Any& operator=(V&& value) {
    Any(std::forward<V>(value)).Swap(*this);
    return *this;
  }

  Any& Swap(Any& other) noexcept {
    content_.swap(other.content_);
    return *this;
  }

  bool Empty() const { return !content_; }

  // Text of the value: numbers and strings as written, bool as "true" or
  // "false", vectors as "[a,b]", string maps as "{k : v, ...}". An empty Any
  // gives an empty text.
  std::string ToString() const { return content_ ? content_->ToString() : std::string(); }
  // The same value as JSON ("null" for an empty Any).
  std::string ToJSON() const { return content_ ? content_->ToJSON() : std::string("null"); }

  const std::type_info& Type() const { return content_ ? content_->Type() : typeid(void); }

 private:
  template <class T>
  friend T* any_cast(Any* operand);

  struct Placeholder {
    virtual ~Placeholder() = default;
    virtual const std::type_info& Type() const = 0;
    virtual Placeholder* Clone() const = 0;
    virtual std::string ToString() const = 0;
    virtual std::string ToJSON() const = 0;
  };

  template <class V>
  struct Holder final : Placeholder {
    template <class U>
    explicit Holder(U&& value) : held(std::forward<U>(value)) {}
    const std::type_info& Type() const override { return typeid(V); }
    Placeholder* Clone() const override { return new Holder(held); }
    std::string ToString() const override { return text(false); }
    std::string ToJSON() const override { return text(true); }
    std::string text(bool json) const {
      if constexpr (std::is_same_v<V, std::string>) {
        if (!json) return held;
      }
      std::ostringstream os;
      detail::writeValue(os, held, json);
      return os.str();
    }
    V held;
  };

  std::unique_ptr<Placeholder> content_;
};

inline std::ostream& operator<<(std::ostream& os, const Any& any) { return os << any.ToString(); }

// Thrown by the reference forms of any_cast when the Any holds another type
// (or nothing).
class BadAnyCastException : public std::bad_cast {
 public:
  explicit BadAnyCastException(std::string message = "Failed to convert between Any types")
      : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

namespace detail {
[[noreturn]] void throwBadAnyCast(const std::type_info& from, const std::type_info& to);
}

// Pointer forms: null when the Any is null, empty or holds another type.
template <class T>
T* any_cast(Any* operand) {
  if (operand && operand->Type() == typeid(T)) {
    return &static_cast<Any::Holder<T>*>(operand->content_.get())->held;
  }
  return nullptr;
}

template <class T>
const T* any_cast(const Any* operand) {
  return any_cast<T>(const_cast<Any*>(operand));
}

// Reference and value forms: BadAnyCastException on a type mismatch.
template <class ValueType>
ValueType any_cast(const Any& operand) {
  using Plain = std::remove_cv_t<std::remove_reference_t<ValueType>>;
  const Plain* result = any_cast<Plain>(&operand);
  if (!result) detail::throwBadAnyCast(operand.Type(), typeid(Plain));
  return *result;
}

template <class ValueType>
ValueType any_cast(Any& operand) {
  using Plain = std::remove_cv_t<std::remove_reference_t<ValueType>>;
  Plain* result = any_cast<Plain>(&operand);
  if (!result) detail::throwBadAnyCast(operand.Type(), typeid(Plain));
  return *result;
}

template <class ValueType>
const ValueType& ref_any_cast(const Any& operand) {
  const ValueType* result = any_cast<ValueType>(&operand);
  if (!result) detail::throwBadAnyCast(operand.Type(), typeid(ValueType));
  return *result;
}

template <class ValueType>
ValueType& ref_any_cast(Any& operand) {
  ValueType* result = any_cast<ValueType>(&operand);
  if (!result) detail::throwBadAnyCast(operand.Type(), typeid(ValueType));
  return *result;
}

using AnyMap = std::map<std::string, Any>;

}  // namespace us
