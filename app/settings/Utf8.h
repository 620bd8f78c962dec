#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace korven::utf8 {

// Length in bytes of the well-formed UTF-8 sequence at the start of s, or 0 when s is empty or
// does not start with one (overlong forms, surrogates and values above U+10FFFF are malformed).
std::size_t SequenceLength(std::string_view s);

// s with every malformed byte replaced by U+FFFD, so the result is always valid UTF-8.
std::string Sanitize(std::string_view s);

// Number of characters in s; a malformed byte counts as one character.
std::size_t CharCount(std::string_view s);

// Byte offset just past the first n characters of s (s.size() when s has fewer).
std::size_t Advance(std::string_view s, std::size_t n);

}  // namespace korven::utf8
