#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "registry/graphql/graphql.h"
#include "registry/store/store.h"

// Collections, workspaces and provider credentials in the registry's schema.
//
// Rules the registry enforces:
// - Collection names follow the prompt-name rule and are unique per
//   workspace; new collections are private. A private collection is seen
//   only by members and keys of its workspace; others get null.
// - A collection's description holds at most kMaxCollectionDescription
//   characters and its README at most kMaxCollectionReadme bytes.
// - A prompt is in at most one collection: setting another moves it there
//   (to the end), setting none takes it out.
// - Writes need a user API key of a member of the X-Workspace workspace;
//   so do the provider credentials and the model listing.
// - availableModels answers the static catalogue of a provider the
//   workspace holds a credential for; a credential marked with a model
//   listing failure answers that failure (code PROVIDER_ERROR) instead.
namespace cuecard::registry::server {

inline constexpr std::size_t kMaxCollectionDescription = 1000;  // characters
inline constexpr std::size_t kMaxCollectionReadme = 100000;     // bytes

/// One model of the static catalogue.
struct CatalogModel {
  const char* provider;  ///< upper case, e.g. OPENAI
  const char* id;
  const char* display_name;
  std::int64_t context_window;  ///< 0 when the provider does not say
  std::int64_t max_output_tokens;
};

/// The provider identifiers of the registry: the model-configuration
/// providers upper-cased, in their order.
std::vector<std::string> LlmProviders();
/// The static model catalogue, grouped by provider.
const std::vector<CatalogModel>& ModelCatalogue();

/// The query fields `promptCollection`, `workspace`, `availableModels`.
std::vector<graphql::FieldDef> CatalogQueries();
/// The mutation fields `createPromptCollection`, `updatePromptCollection`,
/// `setPromptCollection`.
std::vector<graphql::FieldDef> CatalogMutations();
/// The types: PromptCollection, Workspace, Membership, ProviderCredential,
/// SupportedModel, LlmProvider and the input UpdatePromptCollectionArgs.
void AddCatalogTypes(graphql::Schema& schema);

/// Prompt.collection: the collection the prompt is in, or null.
base::Result<graphql::Value> ResolvePromptCollection(const graphql::ResolveParams& params);
/// User.memberships: the caller's workspaces with the role upper-cased.
base::Result<graphql::Value> ResolveMemberships(const graphql::ResolveParams& params);

}  // namespace cuecard::registry::server
