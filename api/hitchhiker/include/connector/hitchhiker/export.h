#pragma once

// The library is built with hidden visibility; what it exports carries this.
#define BRACKWHISTLE_EXPORT __attribute__((visibility("default")))
