/*
 * Sets the process-wide settings store's registry key and profile name from the product constants.
 */
#include "app/SettingsProfile.h"

#include "base/Product.h"
#include "platform/SettingsStore.h"

void SelectSettingsProfile() {
  auto& store = platform::SettingsStore::Instance();
  store.SetRegistryKey(product::kRegistryKey);
  store.SetProfileName(product::kProfileName);
}
