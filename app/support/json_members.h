#pragma once
#include <string>

#include "support/json.h"

// Adds a key the caller knows the object does not hold yet, at its end, in constant time
// (`object[key] = value` looks the key up from the front first, which makes building an object
// of n keys take n * n / 2 comparisons).
void appendNewMember(Json& object, std::string key, Json value);
