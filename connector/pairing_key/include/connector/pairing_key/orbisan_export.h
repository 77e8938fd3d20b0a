#pragma once

// The library builds with hidden visibility; what clients link against is
// marked with ORBISAN_API.
#define ORBISAN_API __attribute__((visibility("default")))
