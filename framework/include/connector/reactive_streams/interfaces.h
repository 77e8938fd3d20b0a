#pragma once

// The stream interfaces alone, for code that implements or passes streams
// without the stock templates.

#include "connector/reactive_streams/processor.h"
#include "connector/reactive_streams/publisher.h"
#include "connector/reactive_streams/subscriber.h"
#include "connector/reactive_streams/subscription.h"
