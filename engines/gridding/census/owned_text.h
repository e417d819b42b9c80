// A text in storage of its own: a part's name, a class label. Empty when made from null.
#pragma once
#include <cstring>
#include <memory>

namespace census {

// Null storage stands for the empty text, and c_str() then gives a static "", so callers never see
// a null pointer. A pointer from c_str() dies with the next Assign, Append or Release that
// replaces the storage.
class OwnedText {
public:
    OwnedText() = default;
    explicit OwnedText(const char *text) { Assign(text); }
    OwnedText(const OwnedText &other) { Assign(other.c_str()); }
    OwnedText &operator=(const OwnedText &other) {
        if (this != &other)
            Assign(other.c_str());
        return *this;
    }
    OwnedText(OwnedText &&) noexcept = default;
    OwnedText &operator=(OwnedText &&) noexcept = default;

    void Assign(const char *text) {
        if (!text || !*text) {
            Release();
            return;
        }
        // The copy is complete before the old storage goes, so text may point into this object's
        // own text, and a failed allocation leaves the old text unchanged.
        const size_t n = std::strlen(text);
        std::unique_ptr<char[]> copy(new char[n + 1]);
        std::memcpy(copy.get(), text, n + 1);
        text_ = std::move(copy);
    }
    void Append(const char *more) {
        const size_t a = size(), b = more ? std::strlen(more) : 0;
        std::unique_ptr<char[]> joined(new char[a + b + 1]);
        std::memcpy(joined.get(), c_str(), a);
        std::memcpy(joined.get() + a, more ? more : "", b);
        // Only the characters were copied, so the terminator is set here.
        joined[a + b] = '\0';
        text_ = std::move(joined);
    }
    void Release() { text_.reset(); }

    const char *c_str() const { return text_ ? text_.get() : ""; }
    size_t size() const { return text_ ? std::strlen(text_.get()) : 0; }

private:
    std::unique_ptr<char[]> text_;
};

} // namespace census
