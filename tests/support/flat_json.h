#pragma once

#include <map>
#include <optional>
#include <string>

namespace ctecka::testing {

// A JSON value of a flat object: a string, a whole number, or null.
struct JsonValue {
    bool isNull      = false;
    bool isNumber    = false;
    long long number = 0;
    std::string text;
};

// Reads a JSON object whose values are strings, whole numbers or null; nullopt when malformed.
std::optional<std::map<std::string, JsonValue>> ParseFlatJson(const std::string& json);

}  // namespace ctecka::testing
