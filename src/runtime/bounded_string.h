#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ctecka {

// A text of at most 255 bytes: the string type of every name, target and number text.
// Joining keeps the first 255 bytes of the result; appending to a full string drops the byte.
class BoundedString {
  public:
    static constexpr std::size_t kCapacity = 255;

    BoundedString() = default;
    BoundedString(
        std::string_view text)  // NOLINT(google-explicit-constructor): a literal is a name
        : text_(text.substr(0, kCapacity)) {}
    BoundedString(const char* text) : BoundedString(std::string_view(text)) {}         // NOLINT
    BoundedString(const std::string& text) : BoundedString(std::string_view(text)) {}  // NOLINT

    void Append(char byte) {
        if (text_.size() < kCapacity) text_.push_back(byte);
    }
    void Clear() { text_.clear(); }

    [[nodiscard]] std::string_view View() const { return text_; }
    [[nodiscard]] std::size_t Size() const { return text_.size(); }
    [[nodiscard]] bool Empty() const { return text_.empty(); }

    friend bool operator==(const BoundedString&, const BoundedString&) = default;

  private:
    std::string text_;
};

// `a` followed by `b`, cut to the first 255 bytes.
BoundedString Join(const BoundedString& a, const BoundedString& b);

}  // namespace ctecka
