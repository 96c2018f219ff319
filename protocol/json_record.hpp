#pragma once
// The JSON record mapper. An answer record declares its fields once with AB_RECORD; the JSON key
// of each field is the field's own name. Reading fills the fields whose keys are present and of
// the right type; a missing key leaves the field at its initial value, a wrong type does too and
// writes a log line. Writing gives the same keys back (the service answers with these records).
//
//   struct ErrorChecker {
//       Text err;
//       AB_RECORD(ErrorChecker, err)
//   };
//   auto rec = FromJson<ErrorChecker>(body);   // none when body is not a JSON object
//   if (rec && !rec->err.empty()) Show(rec->err.str());
//
// Field types: Text (none or a text), std::string, int32_t, int64_t, float, double, bool, another
// record, std::vector<T> of any of these, std::optional<std::vector<T>> (a list that may be
// absent).
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace ab::protocol {

// A text field that can be none (key absent or null) or a text (possibly empty); callers can tell
// the two apart with isNone(). str() reads none as the empty text.
class Text {
  public:
    Text() = default;
    Text(std::string value) : value_(std::move(value)) {}
    Text(std::string_view value) : value_(std::string(value)) {}
    Text(const char* value) : value_(std::string(value)) {}
    static Text None() { return Text(); }

    bool isNone() const { return !value_.has_value(); }
    // True for none and for the empty text.
    bool empty() const { return !value_ || value_->empty(); }
    const std::string& str() const {
        static const std::string kEmpty;
        return value_ ? *value_ : kEmpty;
    }
    const std::optional<std::string>& opt() const { return value_; }
    void reset() { value_.reset(); }

    friend bool operator==(const Text& a, const Text& b) { return a.value_ == b.value_; }
    friend bool operator==(const Text& a, std::string_view b) {
        return a.value_.has_value() && *a.value_ == b;
    }
    friend bool operator==(const Text& a, const char* b) { return a == std::string_view(b); }
    friend bool operator==(const Text& a, const std::string& b) { return a == std::string_view(b); }
    // For test messages: none prints as (none), a text in quotes.
    friend std::ostream& operator<<(std::ostream& os, const Text& t) {
        return t.isNone() ? (os << "(none)") : (os << '"' << *t.value_ << '"');
    }

  private:
    std::optional<std::string> value_;
};

namespace record_detail {

template <class Owner, class Member>
struct FieldRef {
    const char* name;
    Member Owner::*ptr;
};

template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(T::abRecordFields())>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// std::optional<record> or std::optional<std::vector<T>>: a value that may be absent.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Logs one mapping problem: "<Record>.<field>: <what>".
void LogMismatch(std::string_view record, std::string_view field, std::string_view expected,
                 const nlohmann::json& got);
void LogNotObject(std::string_view record, std::string_view why);

template <class T>
bool ReadValue(const nlohmann::json& j, T& out, std::string_view rec, std::string_view field);

template <class R>
void ReadRecord(const nlohmann::json& obj, R& out) {
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    auto it = obj.find(f.name);
                    if (it == obj.end()) return;
                    ReadValue(*it, out.*(f.ptr), R::abRecordName(), f.name);
                }(),
                ...);
        },
        R::abRecordFields());
}

template <class T>
bool ReadValue(const nlohmann::json& j, T& out, std::string_view rec, std::string_view field) {
    if constexpr (std::is_same_v<T, Text>) {
        if (j.is_null()) {
            out = Text::None();
            return true;
        }
        if (!j.is_string()) {
            LogMismatch(rec, field, "text", j);
            return false;
        }
        out = Text(j.get<std::string>());
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) {
            if (!j.is_null()) LogMismatch(rec, field, "text", j);
            return false;
        }
        out = j.get<std::string>();
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) {
            LogMismatch(rec, field, "boolean", j);
            return false;
        }
        out = j.get<bool>();
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(std::is_signed_v<T>, "integer fields are signed");
        // Whole numbers only, and only when they fit the field.
        if (j.is_number_integer() || j.is_number_unsigned()) {
            if (j.is_number_unsigned()) {
                auto v = j.get<uint64_t>();
                if (v <= static_cast<uint64_t>(std::numeric_limits<T>::max())) {
                    out = static_cast<T>(v);
                    return true;
                }
            } else {
                auto v = j.get<int64_t>();
                if (v >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                    v <= static_cast<int64_t>(std::numeric_limits<T>::max())) {
                    out = static_cast<T>(v);
                    return true;
                }
            }
        } else if (j.is_number_float()) {
            // A whole number written with a fraction part ("3.0"); range first, since casting
            // an out-of-range double to an integer is undefined.
            double d = j.get<double>();
            if (d >= static_cast<double>(std::numeric_limits<T>::min()) &&
                d < -static_cast<double>(std::numeric_limits<T>::min()) &&
                d == static_cast<double>(static_cast<T>(d))) {
                out = static_cast<T>(d);
                return true;
            }
        }
        LogMismatch(rec, field, sizeof(T) == 4 ? "32-bit integer" : "integer", j);
        return false;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) {
            LogMismatch(rec, field, "number", j);
            return false;
        }
        out = j.get<T>();
        return true;
    } else if constexpr (IsRecord<T>::value) {
        if (j.is_null()) return false;
        if (!j.is_object()) {
            LogMismatch(rec, field, "object", j);
            return false;
        }
        ReadRecord(j, out);
        return true;
    } else if constexpr (IsOptional<T>::value) {
        if (j.is_null()) {
            out.reset();
            return true;
        }
        typename T::value_type value{};
        if (!ReadValue(j, value, rec, field)) return false;
        out = std::move(value);
        return true;
    } else if constexpr (IsVector<T>::value) {
        if (j.is_null()) return false;
        if (!j.is_array()) {
            LogMismatch(rec, field, "list", j);
            return false;
        }
        T list;
        list.reserve(j.size());
        for (const auto& item : j) {
            // An element of the wrong type stays at its initial value, so indexes keep lining up.
            typename T::value_type v{};
            ReadValue(item, v, rec, field);
            list.push_back(std::move(v));
        }
        out = std::move(list);
        return true;
    } else {
        static_assert(sizeof(T) == 0, "field type not supported by the record mapper");
    }
}

template <class T>
void WriteValue(nlohmann::json& obj, const char* key, const T& v);

template <class T>
nlohmann::json ToValue(const T& v) {
    if constexpr (std::is_same_v<T, Text>) {
        return v.isNone() ? nlohmann::json() : nlohmann::json(v.str());
    } else if constexpr (IsRecord<T>::value) {
        nlohmann::json obj = nlohmann::json::object();
        std::apply([&](const auto&... f) { (WriteValue(obj, f.name, v.*(f.ptr)), ...); },
                   T::abRecordFields());
        return obj;
    } else if constexpr (IsOptional<T>::value) {
        return v ? ToValue(*v) : nlohmann::json();
    } else if constexpr (IsVector<T>::value) {
        nlohmann::json arr = nlohmann::json::array();
        for (const auto& item : v) arr.push_back(ToValue(item));
        return arr;
    } else {
        return nlohmann::json(v);
    }
}

template <class T>
void WriteValue(nlohmann::json& obj, const char* key, const T& v) {
    // A none text and an absent list are left out, so they read back as none.
    if constexpr (std::is_same_v<T, Text>) {
        if (v.isNone()) return;
    } else if constexpr (IsOptional<T>::value) {
        if (!v) return;
    }
    obj[key] = ToValue(v);
}

}  // namespace record_detail

// Fills `out` from a parsed JSON value. False (and a log line) when it is not an object; `out`
// is then unchanged.
template <class R>
bool FromJsonValue(const nlohmann::json& j, R& out) {
    static_assert(record_detail::IsRecord<R>::value, "not a record; declare it with AB_RECORD");
    if (!j.is_object()) {
        record_detail::LogNotObject(R::abRecordName(), "the answer is not a JSON object");
        return false;
    }
    record_detail::ReadRecord(j, out);
    return true;
}

// Maps a JSON text into a fresh record: none (and a log line) when the text does not parse or is
// not a JSON object.
template <class R>
std::optional<R> FromJson(std::string_view text) {
    static_assert(record_detail::IsRecord<R>::value, "not a record; declare it with AB_RECORD");
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) {
        record_detail::LogNotObject(R::abRecordName(), "the answer is not valid JSON");
        return std::nullopt;
    }
    R out{};
    if (!FromJsonValue(j, out)) return std::nullopt;
    return out;
}

// The record as a JSON object (none texts and absent lists left out).
template <class R>
nlohmann::json ToJsonValue(const R& rec) {
    static_assert(record_detail::IsRecord<R>::value, "not a record; declare it with AB_RECORD");
    return record_detail::ToValue(rec);
}

template <class R>
std::string ToJson(const R& rec) {
    return ToJsonValue(rec).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace ab::protocol

// Field list machinery: AB_RECORD(Type, f1, f2, ...) inside the struct, after the fields.
#define AB_REC_PARENS ()
#define AB_REC_EXPAND(...) \
    AB_REC_EXPAND4(AB_REC_EXPAND4(AB_REC_EXPAND4(AB_REC_EXPAND4(__VA_ARGS__))))
#define AB_REC_EXPAND4(...) \
    AB_REC_EXPAND3(AB_REC_EXPAND3(AB_REC_EXPAND3(AB_REC_EXPAND3(__VA_ARGS__))))
#define AB_REC_EXPAND3(...) \
    AB_REC_EXPAND2(AB_REC_EXPAND2(AB_REC_EXPAND2(AB_REC_EXPAND2(__VA_ARGS__))))
#define AB_REC_EXPAND2(...) \
    AB_REC_EXPAND1(AB_REC_EXPAND1(AB_REC_EXPAND1(AB_REC_EXPAND1(__VA_ARGS__))))
#define AB_REC_EXPAND1(...) __VA_ARGS__
#define AB_REC_FOR_EACH(T, ...) __VA_OPT__(AB_REC_EXPAND(AB_REC_FOR_EACH_HELPER(T, __VA_ARGS__)))
#define AB_REC_FOR_EACH_HELPER(T, f, ...)                       \
    ::ab::protocol::record_detail::FieldRef<T, decltype(T::f)>{ \
        #f, &T::f} __VA_OPT__(, AB_REC_FOR_EACH_AGAIN AB_REC_PARENS(T, __VA_ARGS__))
#define AB_REC_FOR_EACH_AGAIN() AB_REC_FOR_EACH_HELPER

#define AB_RECORD(Type, ...)                                        \
    static constexpr const char* abRecordName() {                   \
        return #Type;                                               \
    }                                                               \
    static auto abRecordFields() {                                  \
        return std::make_tuple(AB_REC_FOR_EACH(Type, __VA_ARGS__)); \
    }
