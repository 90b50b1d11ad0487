#include "vosctl/support/redaction.h"

#include "platform/variant/variant.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vosctl {

namespace {

using libconfig::Setting;
using libvariant::Variant;

constexpr std::size_t shortest_secret = 4;

std::string lower_case(std::string_view text)
{
    std::string lower(text);
    for (auto& letter : lower)
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return lower;
}

void replace_all(std::string& text, const std::string& what)
{
    const std::string_view by = redacted;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
}

/// "user:password" of scheme://user:password@host; nothing when there is none.
std::string_view credentials_of(std::string_view url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    url.remove_prefix(scheme + 3);
    url = url.substr(0, url.find_first_of("/?#"));
    const auto end = url.rfind('@');
    return end == std::string_view::npos ? std::string_view() : url.substr(0, end);
}

/// Replaces the secret members of a JSON tree; their values, as strings, go to `found`.
void redact_json(Variant& tree, std::vector<std::string>& found)
{
    for (auto& [key, value] : tree.items()) {
        if (names_a_secret(key)) {
            found.push_back(value.is_string() ? value.get<std::string>() : value.dump());
            value = redacted;
        } else if (value.is_structured()) {
            redact_json(value, found);
        }
    }
}

} // namespace

bool names_a_secret(std::string_view key)
{
    constexpr std::array words{"secret", "passw", "passphrase", "token", "credential", "private"};
    const auto name = lower_case(key);
    if (name.ends_with("_file") || name.ends_with("_path"))
        return false;
    return std::any_of(words.begin(), words.end(),
                       [&name](const char* word) { return name.find(word) != std::string::npos; });
}

void Redactor::remember(std::string secret)
{
    if (secret.size() < shortest_secret || secret == redacted)
        return;
    // The longest first: taking out a part of one would let the rest of it slip.
    const auto shorter =
        std::find_if(m_secrets.begin(), m_secrets.end(),
                     [&secret](const std::string& other) { return other.size() < secret.size(); });
    m_secrets.insert(shorter, std::move(secret));
}

void Redactor::remember_strings(const Setting& setting)
{
    if (setting.getType() == Setting::TypeString)
        remember(setting.c_str());
    for (int at = 0; setting.isAggregate() && at < setting.getLength(); ++at)
        remember_strings(setting[at]);
}

void Redactor::redact(Setting& setting)
{
    if (!setting.isAggregate()) {
        redact_string(setting);
        return;
    }
    for (int at = 0; at < setting.getLength(); ++at)
        redact_member(setting, at);
}

void Redactor::redact_member(Setting& parent, int at)
{
    auto& setting = parent[at];
    const char* name = setting.getName();
    if (name == nullptr || !names_a_secret(name)) {
        redact(setting);
        return;
    }
    remember_strings(setting);
    if (setting.getType() == Setting::TypeString) {
        setting = redacted;
        return;
    }
    // Another type changes, which libconfig allows only by making the setting anew.
    // What followed it moves up, and the new one goes to the end: look here again.
    const std::string key = name;
    parent.remove(key);
    parent.add(key, Setting::TypeString) = redacted;
    if (at < parent.getLength() - 1)
        redact_member(parent, at);
}

void Redactor::redact_string(Setting& setting)
{
    if (setting.getType() != Setting::TypeString)
        return;
    std::string value = setting.c_str();
    std::vector<std::string> found;
    if (const auto credentials = credentials_of(value); !credentials.empty())
        found.emplace_back(credentials);
    if (value.starts_with('{')) {
        auto tree = Variant::parse(value, nullptr, false);
        if (!tree.is_discarded()) {
            redact_json(tree, found);
            value = libvariant::write_json(tree);
        }
    }
    if (found.empty())
        return;
    for (auto& secret : found) {
        replace_all(value, secret);
        remember(std::move(secret));
    }
    setting = value;
}

std::string Redactor::scrub(std::string text) const
{
    for (const auto& secret : m_secrets)
        replace_all(text, secret);
    constexpr std::string_view token = "token=";
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) {
        const auto begin = at + token.size();
        const auto end = std::min(text.find_first_of("& \t\r\n\"'", begin), text.size());
        text.replace(begin, end - begin, redacted);
    }
    return text;
}

} // namespace vosctl
