#pragma once

#include <array>
#include <string>
#include <string_view>

namespace cuecard::userapi {

/// The providers a model configuration may name, in the order help texts
/// and error messages list them. The registry receives them upper-cased.
inline constexpr std::array<std::string_view, 9> modelConfigProviders = {
    "anthropic", "openai", "google", "mistral", "deepseek", "xai", "groq", "together", "quillon"};

/// modelConfigProviders joined by ", ", as help texts and messages show it.
const std::string& modelConfigProviderList();

/// Whether `provider` is one of modelConfigProviders, ignoring ASCII case.
bool isValidModelConfigProvider(std::string_view provider);

}  // namespace cuecard::userapi
