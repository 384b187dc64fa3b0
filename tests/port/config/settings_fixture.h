// Shipped configuration documents for the port's tests: the resource
// folder's config.yaml and scene defaults, read from the source tree.
#pragma once
#include <memory>
#include <string>

#include "port/config/settings.h"
#include "support/config_fixture.h"

namespace vantis_test {

std::string ReadSourceFile(const std::string& relative);

// RESOURCE/config.yaml as shipped.
ConfigDoc ShippedDefaults();
// The scene renderer's shipped defaults.
KsSceneDefaults ShippedSceneDefaults();

std::unique_ptr<KsSettings> NewSettings();

// Overlays user YAML text (tagged USER/config.yaml) on the shipped defaults
// and parses the result; returns 1/0 with the message.
int ParseUserText(const std::string& user_text, KsSettings* out, std::string* message);

}  // namespace vantis_test
