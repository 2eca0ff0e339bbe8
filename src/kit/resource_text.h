// Conversions between the JSON form of resource files and kit values
// (shared by resources and the preference file; not a public header).
#pragma once

#include <map>
#include <string>

#include "kit/image.h"
#include "kit/json.h"
#include "kit/value.h"

namespace kit::restext {

// A value of a preference or an item option. `images` resolves {"image": "Name"}.
Value toValue(const json::Node& n, const std::string& origin, const std::map<std::string, Image>* images);
Image toImage(const json::Node& n, const std::string& origin);
std::string fromValue(const Value& v, int indent);

}  // namespace kit::restext
