#pragma once
// Promise<T> lives with the rest of the future family (Part 1.102).
#include "connector/future.h"
