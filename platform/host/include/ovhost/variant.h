// The value that travels through the host's automation members: arguments and results.
//
// Header-only, so that a library that receives the host object (ovdesk) needs nothing of the
// host's own library to read results. Text forms are locale-free: a logical reads "T" or
// "F", a real number has "." as its decimal separator.
#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace ovhost {

class AutomationObject;

class Variant {
public:
    enum class Type { Empty, Bool, Int, Double, String, Object };

    Variant() = default;
    Variant(bool b) : type_(Type::Bool), int_(b ? 1 : 0) {}
    Variant(int32_t i) : type_(Type::Int), int_(i) {}
    Variant(int64_t i) : type_(Type::Int), int_(i) {}
    Variant(double d) : type_(Type::Double), real_(d) {}
    Variant(std::string s) : type_(Type::String), text_(std::move(s)) {}
    Variant(const char *s) : type_(Type::String), text_(s ? s : "") {}
    // The object is not owned: its maker keeps it alive while it is passed around.
    Variant(AutomationObject *object) : type_(Type::Object), object_(object) {}

    Type type() const { return type_; }
    bool IsEmpty() const { return type_ == Type::Empty; }
    AutomationObject *Object() const { return type_ == Type::Object ? object_ : nullptr; }

    // The text form: "" for empty, "T"/"F" for logicals, decimal digits for integers, the
    // shortest text that reads back the same for real numbers (at most 15 significant
    // digits where that is exact enough).
    std::string Text() const {
        switch (type_) {
        case Type::Empty:
        case Type::Object:
            return {};
        case Type::Bool:
            return int_ ? "T" : "F";
        case Type::Int:
            return std::to_string(int_);
        case Type::Double:
            return RealText(real_);
        case Type::String:
            return text_;
        }
        return {};
    }

    // A 32-bit integer: integers as they are, real numbers rounded to the nearest, texts
    // read as numbers. False when the value is no number or does not fit.
    bool ToInt32(int32_t *out) const {
        double v = 0;
        switch (type_) {
        case Type::Bool:
        case Type::Int:
            v = static_cast<double>(int_);
            break;
        case Type::Double:
            v = real_;
            break;
        case Type::String:
            if (!ParseNumber(text_, &v))
                return false;
            break;
        default:
            return false;
        }
        v = std::round(v);
        if (!(v >= -2147483648.0 && v <= 2147483647.0))
            return false;
        *out = static_cast<int32_t>(v);
        return true;
    }

    // Truth by the automation rules: empty is false, numbers are true when not 0, texts
    // "T", "True" and numbers other than 0 are true.
    bool ToBool() const {
        switch (type_) {
        case Type::Empty:
        case Type::Object:
            return false;
        case Type::Bool:
        case Type::Int:
            return int_ != 0;
        case Type::Double:
            return real_ != 0;
        case Type::String: {
            std::string_view t = text_;
            while (!t.empty() && t.front() == ' ')
                t.remove_prefix(1);
            while (!t.empty() && t.back() == ' ')
                t.remove_suffix(1);
            if (t == "T" || t == "t" || t == "True" || t == "TRUE" || t == "true")
                return true;
            double v = 0;
            return ParseNumber(t, &v) && v != 0;
        }
        }
        return false;
    }

    static std::string RealText(double v) {
        if (v == 0)
            return "0";
        char buffer[40];
        std::to_chars_result r{};
        for (int digits = 15; digits <= 17; ++digits) {
            r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general,
                              digits);
            double back = 0;
            std::from_chars(buffer, r.ptr, back);
            if (back == v)
                break;
        }
        return std::string(buffer, r.ptr);
    }

    // A whole text that is a decimal number with "." (optional sign and exponent).
    static bool ParseNumber(std::string_view t, double *v) {
        while (!t.empty() && t.front() == ' ')
            t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ')
            t.remove_suffix(1);
        if (!t.empty() && t.front() == '+')
            t.remove_prefix(1);
        if (t.empty())
            return false;
        auto r = std::from_chars(t.data(), t.data() + t.size(), *v);
        return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(*v);
    }

private:
    Type type_ = Type::Empty;
    int64_t int_ = 0;
    double real_ = 0;
    std::string text_;
    AutomationObject *object_ = nullptr;
};

} // namespace ovhost
