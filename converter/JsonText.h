// JSON text as the migration's report writes it, without a JSON library:
// strings escaped as the common JSON writers escape them (control
// characters as \u00xx, everything else as it is; bytes that are not UTF-8
// replaced by U+FFFD, so that a path in another encoding never fails the
// report), numbers in their shortest form that reads back the same, and
// objects built key by key, written compact or one key a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mwjson {

// `s` as a JSON string, quotes included.
void AppendString(std::string& out, std::string_view s);
std::string Quoted(std::string_view s);
// A double as JSON writes it: "1.5", "100.0", "1e+20"; not finite: "null".
std::string Number(double v);

// An object's keys and their values (encoded JSON), in the order given.
class Object {
public:
    Object& Str(std::string_view key, std::string_view value) { return Raw(key, Quoted(value)); }
    Object& Int(std::string_view key, int64_t value) { return Raw(key, std::to_string(value)); }
    Object& UInt(std::string_view key, uint64_t value) { return Raw(key, std::to_string(value)); }
    Object& Bool(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
    Object& Null(std::string_view key) { return Raw(key, "null"); }
    Object& Double(std::string_view key, double value) { return Raw(key, Number(value)); }
    Object& Strings(std::string_view key, const std::vector<std::string>& values);
    // A value that is JSON text already (an object or array built before).
    Object& Raw(std::string_view key, std::string value);

    bool Empty() const { return m_items.empty(); }
    // {"a":1,"b":"x"}
    std::string Compact() const;
    // Each key on a line of its own at `pad`, `"a": 1`, values compact; a
    // comma after each but the last, and after the last too when `more`
    // keys follow.
    std::string Lines(const std::string& pad, bool more) const;

private:
    std::vector<std::pair<std::string, std::string>> m_items;  // quoted key, value
};

// [a,b] of values that are JSON text.
std::string Array(const std::vector<std::string>& values);

}  // namespace mwjson
