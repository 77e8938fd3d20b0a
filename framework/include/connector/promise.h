#pragma once

// Promise<T> lives with the rest of the future family.

#include "connector/future.h"
